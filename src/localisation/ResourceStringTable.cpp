/*
 * Holds every localised text of the program in one compile-time array. Each row is an id with an
 * English and a Japanese text, kept sorted by id. findResourceString finds a row by id with a
 * binary search and returns a pointer into the array, or null when the id has no row;
 * resourceStringTable hands out the whole array as a read-only span. A compile-time check refuses
 * to build when the ids are not strictly ascending. Ids come in groups by the window or use they
 * serve, with gaps between the groups.
 */
#include "ResourceStringTable.h"

#include <algorithm>
#include <array>

namespace {

// English texts are the program's own words; Japanese texts follow the usage
// of Japanese Windows utilities: accelerators as "(&X)" behind the word, "..."
// kept, technical names (COM, TCP/IP, Xon/Xoff) unchanged, and a trailing
// blank wherever the code appends a detail directly.
constexpr std::array kTable = std::to_array<ResourceStringEntry>({
    // Font of localised forms: family name, character set as decimal text.
    { 20, "Ms Sans Serif", "Noto Sans CJK JP" },
    { 21, "0", "128" },

    // Shared buttons
    { 1204, "Browse...", "参照..." },
    { 1207, "&OK", "&OK" },
    { 1208, "&Cancel", "キャンセル(&C)" },
    { 1301, "ASCII Chart", "ASCII コード表" },
    { 1604, "Continue...", "続行..." },
    { 1605, "Cancel", "キャンセル" },

    // Main window menus
    { 2101, "&Close", "閉じる(&C)" },
    { 2102, "&File", "ファイル(&F)" },
    { 2103, "&New", "新規作成(&N)" },
    { 2104, "&Open", "開く(&O)" },
    { 2105, "&Save", "上書き保存(&S)" },
    { 2106, "Save &As...", "名前を付けて保存(&A)..." },
    { 2107, "E&xit", "終了(&X)" },
    { 2108, "Options...", "オプション..." },
    { 2109, "Password...", "パスワード..." },
    { 2110, "&Window", "ウィンドウ(&W)" },
    { 2111, "&Cascade", "重ねて表示(&C)" },
    { 2112, "Tile &Horizontal", "上下に並べて表示(&H)" },
    { 2113, "Tile &Vertical", "左右に並べて表示(&V)" },
    { 2114, "&Arrange All", "アイコンの整列(&A)" },
    { 2120, "&Preferences...", "環境設定(&P)..." },
    { 2121, "&Activate", "有効化(&A)" },
    { 2122, "&Tools", "ツール(&T)" },
    { 2123, "&Ping IP Address...", "IP アドレスへの Ping(&P)..." },
    { 2124, "&Resolve IP Address from Host Name...", "ホスト名から IP アドレスを解決(&R)..." },
    { 2125, "&Help", "ヘルプ(&H)" },
    { 2126, "&Contents", "目次(&C)" },
    { 2127, "Velloca &Web Site", "Velloca の Web サイト(&W)" },
    { 2128, "&About...", "バージョン情報(&A)..." },
    { 2129, "&Search For Help On...", "ヘルプの検索(&S)..." },
    { 2130, "&Open Velloca", "Velloca を開く(&O)" },
    { 2131, "&Hide Velloca", "Velloca を隠す(&H)" },
    { 2132, "E&xit Velloca", "Velloca を終了(&X)" },

    // Serial settings captions and list entries
    { 2202, "&Connector", "コネクタ(&C)" },
    { 2203, "&Baud Rate", "ボーレート(&B)" },
    { 2204, "&Parity", "パリティ(&P)" },
    { 2205, "None", "なし" },
    { 2206, "Odd", "奇数" },
    { 2207, "Even", "偶数" },
    { 2208, "Mark", "マーク" },
    { 2209, "Space", "スペース" },
    { 2210, "&Data Bits", "データ ビット(&D)" },
    { 2211, "&Stop Bits", "ストップ ビット(&S)" },
    { 2212, "&Flow Control", "フロー制御(&F)" },
    { 2213, "None", "なし" },
    { 2214, "Xon/Xoff", "Xon/Xoff" },
    { 2215, "Hardware", "ハードウェア" },
    { 2216, "Opto-RS", "Opto-RS" },
    { 2217, "Buffer Size:", "バッファ サイズ:" },
    { 2218, "Output Buffer Size:", "出力バッファ サイズ:" },
    { 2219, "&OK", "&OK" },
    { 2220, "&Cancel", "キャンセル(&C)" },

    // Device and file messages
    { 4006, "Buffer Size Must Be Between 128 and 131072", "バッファ サイズは 128 から 131072 の範囲で指定してください" },
    { 4023, "Invalid or unsupported id", "ID が無効か、サポートされていません" },
    { 4024, "Device Not Open", "デバイスが開かれていません" },
    { 4025, "Unknown Device Error!", "不明なデバイス エラーです!" },
    { 4026, "Device Error#", "デバイス エラー#" },
    { 4030, "Device Not Available.", "デバイスを使用できません。" },
    { 4031, "Device Error", "デバイス エラー" },
    { 4032, "File is not a valid configuration file.", "このファイルは有効な構成ファイルではありません。" },

    // Session window captions
    { 5000, "Serial Port", "シリアル ポート" },
    { 5001, "TCP/IP Port", "TCP/IP ポート" },
    { 5002, "Create Virtual COM port", "仮想 COM ポートを作成する" },
    { 5003, "Buffer data if TCP/IP port closed", "TCP/IP ポートが閉じているときはデータをバッファに保持する" },
    { 5004, "Wait for timeout before transmit", "送信前にタイムアウトまで待つ" },
    { 5005, "Timeout value (ms):", "タイムアウト値 (ms):" },
    { 5006, "This PC will act as TCP Client", "この PC を TCP クライアントとして動作させる" },
    { 5007, "This PC will act as TCP Server", "この PC を TCP サーバーとして動作させる" },
    { 5008, "I/O Options...", "I/O オプション..." },
    { 5009, "Activate", "有効化" },

    // Password dialogs
    { 5010, "Velloca Password", "Velloca パスワード" },
    { 5011, "Enter Password:", "パスワードを入力:" },
    { 5012, "Confirm Password", "パスワードの確認" },

    // I/O options dialogs
    { 5013, "Client I/O Options", "クライアント I/O オプション" },
    { 5014, "2-Way I/O options:", "双方向 I/O オプション:" },
    { 5015, "Allow complete 2-way I/O.", "完全な双方向 I/O を許可する。" },
    { 5016, "Disable output to serial port.", "シリアル ポートへの出力を無効にする。" },
    { 5017, "Disable output to TCP/IP port.", "TCP/IP ポートへの出力を無効にする。" },
    { 5018, "Open TCP/IP port only when Virtual COM Port is open", "仮想 COM ポートが開いているときだけ TCP/IP ポートを開く" },
    { 5019, "Server I/O Options", "サーバー I/O オプション" },
    { 5020, "Allow multiple client connections", "複数のクライアント接続を許可する" },
    { 5021, "Inbound TCP/IP data options", "TCP/IP 受信データのオプション" },
    { 5022, "Transmit inbound TCP/IP data from all clients out serial port", "すべてのクライアントから受信した TCP/IP データをシリアル ポートへ送信する" },
    { 5023, "Ignore inbound TCP/IP data from all clients", "すべてのクライアントから受信した TCP/IP データを無視する" },
    { 5024, "Transmit inbound TCP/IP data from first connected client only", "最初に接続したクライアントから受信した TCP/IP データだけを送信する" },
    { 5025, "Inbound serial data options", "シリアル受信データのオプション" },
    { 5026, "Send inbound serial data to all TCP/IP clients", "シリアル受信データをすべての TCP/IP クライアントへ送信する" },
    { 5027, "Ignore inbound serial data", "シリアル受信データを無視する" },
    { 5028, "Send inbound serial data to first connected client only", "シリアル受信データを最初に接続したクライアントだけへ送信する" },

    // Global options dialog
    { 5029, "Velloca Options", "Velloca オプション" },
    { 5030, "Max bytes per TCP/IP packet:", "TCP/IP パケットあたりの最大バイト数:" },
    { 5031, "Load Velloca at login", "ログイン時に Velloca を起動する" },
    { 5032, "Log all errors to file: ErrorLog.txt", "すべてのエラーをファイルに記録する: ErrorLog.txt" },
    { 5033, "Run external program when errors occur:", "エラー発生時に外部プログラムを実行する:" },
    { 5034, "Command Line:", "コマンド ライン:" },
    { 5035, "Browse...", "参照..." },
    { 5036, "Ping remote IP Addresses to detect failed connections:", "リモート IP アドレスに Ping を送信して切断を検出する:" },
    { 5037, "Enable remote pings", "リモート Ping を有効にする" },
    { 5038, "Ping frequency (secs):", "Ping の間隔 (秒):" },
    { 5039, "Ping Timeout (ms):", "Ping のタイムアウト (ms):" },

    // Ping and resolve dialogs
    { 5040, "Ping IP Address", "IP アドレスへの Ping" },
    { 5041, "IP Address:", "IP アドレス:" },
    { 5042, "Echo Data:", "エコー データ:" },
    { 5043, "Ping Results:", "Ping の結果:" },
    { 5044, "Return Status:", "応答ステータス:" },
    { 5045, "Address (dec):", "アドレス (10 進):" },
    { 5046, "Round Trip Time:", "往復時間:" },
    { 5047, "Data Packet Size:", "データ パケット サイズ:" },
    { 5048, "Data Returned:", "応答データ:" },
    { 5049, "&Ping", "Ping(&P)" },
    { 5050, "&Cancel", "キャンセル(&C)" },
    { 5051, "Resolve IP Address from Host Name:", "ホスト名から IP アドレスを解決:" },
    { 5052, "Host Name:", "ホスト名:" },
    { 5053, "IP Address:", "IP アドレス:" },
    { 5054, "Help...", "ヘルプ..." },
    { 5055, "Resolve IP Address", "IP アドレスを解決" },
    { 5056, "Cancel", "キャンセル" },

    // About box
    { 5057, "About Velloca", "Velloca のバージョン情報" },
    { 5058, "RS232 to TCP/IP Converter", "RS232/TCP/IP コンバーター" },
    { 5059, "Version 4.0", "バージョン 4.0" },

    // Service messages
    { 5061, "service installed successfully.", "サービスは正常にインストールされました。" },
    { 5062, "service did not install successfully.", "サービスをインストールできませんでした。" },
    { 5063, "service uninstalled successfully.", "サービスは正常にアンインストールされました。" },
    { 5064, "service did not uninstall successfully.", "サービスをアンインストールできませんでした。" },

    { 5065, "Invalid password", "パスワードが正しくありません" },
    { 5073, "System Information Is Unavailable At This Time", "現在システム情報を利用できません" },

    // Session status texts and messages; several are joined with a
    // connector name or a detail behind them.
    { 5082, "COM Status: Error - ", "COM 状態: エラー - " },
    { 5083, "TCP/IP Status: Error - ", "TCP/IP 状態: エラー - " },
    { 5084, "Virtual port not closed", "仮想ポートは閉じられていません" },
    { 5085, "Virtual port closed", "仮想ポートは閉じられました" },
    { 5086, "TCP/IP Status: Closed", "TCP/IP 状態: クローズ" },
    { 5087, "Activate", "有効化" },
    { 5088, "Error - Invalid IP Address", "エラー - IP アドレスが無効です" },
    { 5089, "Error - Invalid Port Number", "エラー - ポート番号が無効です" },
    { 5090, "COM Status:", "COM 状態:" },
    { 5091, "TCP/IP Status:", "TCP/IP 状態:" },
    // Followed by " COMn": "Cannot create virtual COM5".
    { 5092, "Cannot create virtual", "仮想ポートを作成できません:" },
    // 5093 " COMn " 5094: "Virtual Port COM5 created".
    { 5093, "Virtual Port", "仮想ポート" },
    { 5094, "created", "を作成しました" },
    { 5095, "Error - Port not available", "エラー - ポートを使用できません" },
    { 5096, "Open", "オープン" },
    { 5097, "Connecting...", "接続中..." },
    { 5098, "Listening...", "待ち受け中..." },
    { 5099, "Error -", "エラー -" },
    { 5100, "Closed", "クローズ" },
    { 5101, "Connected Clients:", "接続中のクライアント:" },
    { 5102, "Port numbers must range between 0 and 65535", "ポート番号は 0 から 65535 の範囲で指定してください" },
    { 5103, "Error", "エラー" },
    { 5104, "Remote Host IP Address", "リモート ホストの IP アドレス" },
    { 5105, "Remote Port", "リモート ポート" },
    { 5106, "Local IP Address", "ローカル IP アドレス" },
    { 5107, "Local Port", "ローカル ポート" },
    { 5108, "Ping Failed - Ping Result =", "Ping 失敗 - Ping の結果 =" },
    { 5109, "Connected", "接続済み" },
    { 5110, "Your confirming password does not match your password. Please re-enter.", "確認用のパスワードがパスワードと一致しません。もう一度入力してください。" },

    // Network tool messages and tooltips
    { 5111, "Windows Sockets error occurred in Cleanup.", "Windows Sockets のクリーンアップ中にエラーが発生しました。" },
    { 5112, "Please enter an IP Address or host name for the computer or device that you want to ping.", "Ping を送信するコンピューターまたはデバイスの IP アドレスかホスト名を入力してください。" },
    { 5113, "Ping Error - Missing or invalid IP Address", "Ping エラー - IP アドレスが指定されていないか無効です" },
    { 5114, "Windows Sockets for 32 bit Windows environments is not successfully responding.", "32 ビット Windows 環境用の Windows Sockets が正常に応答していません。" },
    { 5115, "Cannot resolve the IP Address for host name:", "次のホスト名の IP アドレスを解決できません:" },

    { 5118, "De-Activate", "無効化" },
    { 5119, "New", "新規" },
    { 5120, "RS232 to TCP/IP", "RS232/TCP/IP 変換" },

    { 5122, "Enter the IP Address of the computer that you want to ping.", "Ping を送信するコンピューターの IP アドレスを入力してください。" },
    { 5123, "Enter the data string that you want to ping the computer with.", "Ping でコンピューターに送信するデータ文字列を入力してください。" },
    { 5124, "Enter the Workstation Name or the URL for the computer that you want to find the IP Address of", "IP アドレスを調べたいコンピューターのワークステーション名または URL を入力してください" },

    // Configuration files: messages that name the file and the cause after them
    { 5201, "The configuration file cannot be loaded:", "構成ファイルを読み込めません:" },
    { 5202, "Velloca starts with a new configuration and does not save it when it ends.", "Velloca は新しい構成で起動し、終了時に保存しません。" },
    { 5203, "Another copy of Velloca is using this configuration file; this copy does not save it when it ends:", "別の Velloca がこの構成ファイルを使用中です。このコピーは終了時に保存しません:" },
    { 5204, "The configuration was not saved:", "構成は保存されませんでした:" },
    { 5205, "Velloca opens at most 256 sessions. Close a session before you add another.", "Velloca が開けるセッションは 256 までです。追加する前にセッションを閉じてください。" },
    // Traffic of a session and of the program: counts filled in for %1, %2, %3
    { 5210, "Serial to network: %1 bytes   Network to serial: %2 bytes   Clients: %3", "シリアル→ネットワーク: %1 バイト   ネットワーク→シリアル: %2 バイト   クライアント: %3" },
    { 5211, "Velloca: %1 active, %2 connected", "Velloca: 有効 %1、接続中 %2" },
    // A serial device that comes and goes
    { 5301, "Waiting for device", "デバイス待ち" },
    { 5302, "Open the serial device again when it comes back", "シリアル デバイスが戻ったら再度開く" },
    // The network side's waiting and the wildcard entries of the local address list.
    { 5310, "Waiting for address", "アドレス待ち" },
    { 5311, "All interfaces (IPv4 and IPv6)", "すべてのインターフェイス (IPv4 と IPv6)" },
    { 5312, "All IPv4 interfaces", "すべての IPv4 インターフェイス" },
    // The far end controls the serial line (Telnet COM-PORT-OPTION).
    { 5320, "Let the far end control the serial line (RFC 2217)", "リモート側にシリアル回線の設定を任せる (RFC 2217)" },
    { 5321, "Error - RFC 2217 needs TCP, not UDP", "エラー - RFC 2217 には UDP ではなく TCP が必要です" },
    { 5322, "Write a trace of the traffic", "通信のトレースを書き込む" },
    // The traffic monitor
    { 5340, "Traffic monitor - %1", "トラフィック モニター - %1" },
    { 5341, "Pause", "一時停止" },
    { 5342, "Hex", "16 進" },
    { 5343, "Both directions", "両方向" },
    { 5344, "Clear", "クリア" },
    { 5345, "%1 records not shown: the view could not keep up", "%1 件のレコードを表示できませんでした (表示が追いつきません)" },
    { 5346, "Traffic Monitor...", "トラフィック モニター..." },
    // Serial devices and the connectors they are mapped to
    { 5400, "Serial Devices", "シリアル デバイス" },
    { 5401, "Device", "デバイス" },
    { 5402, "Maker", "製造元" },
    { 5403, "Product", "製品" },
    { 5404, "Serial Number", "シリアル番号" },
    { 5405, "Connector", "コネクタ" },
    { 5406, "&Map", "割り当て(&M)" },
    { 5407, "&Unmap", "割り当て解除(&U)" },
    { 5408, "Not mapped", "割り当てなし" },
    { 5409, "No serial device was found.", "シリアル デバイスが見つかりません。" },
    { 5410, "The connectors are saved with the configuration.", "コネクタの割り当ては構成と共に保存されます。" },
    { 5411, "&Serial Devices...", "シリアル デバイス(&S)..." },
    // Session window texts
    { 5413, "Use UDP instead of TCP/IP", "TCP/IP の代わりに UDP を使用する" },
    { 5414, "Set Window Name...", "ウィンドウ名の設定..." },
    { 5415, "Set Window Name", "ウィンドウ名の設定" },
    { 5416, "Enter an optional name or description for this session window. The name that you enter will appear in the title bar of the current session window and in the Window list on the Velloca main menu.", "このセッション ウィンドウの名前または説明を入力してください (省略可)。入力した名前は、このセッション ウィンドウのタイトル バーと Velloca のメイン メニューのウィンドウ一覧に表示されます。" },
    // Help and system information
    { 5417, "The manual is not installed. Velloca looks for it here:", "マニュアルがインストールされていません。Velloca は次の場所を探します:" },
    { 5418, "No program on this desktop opens the manual. The manual is here:", "このデスクトップにはマニュアルを開くプログラムがありません。マニュアルの場所:" },
    { 5419, "System Information", "システム情報" },
    { 5420, "Version", "バージョン" },
    { 5421, "Qt version", "Qt バージョン" },
    { 5422, "Kernel", "カーネル" },
    { 5423, "Serial devices", "シリアル デバイス" },
    { 5424, "Network addresses", "ネットワーク アドレス" },
    { 5425, "none", "なし" },
    // List entries of the global options
    { 5426, "%1 Second", "%1 秒" },
    { 5427, "%1 Seconds", "%1 秒" },
    // About box
    { 5428, "Velloca is an open serial-to-network bridge. It joins serial ports, or virtual serial ports it creates for local applications, with TCP clients, TCP servers and UDP endpoints, and carries every byte unchanged in both directions.", "Velloca はオープンなシリアル/ネットワーク ブリッジです。シリアル ポート、またはローカル アプリケーション用に作成する仮想シリアル ポートを TCP クライアント、TCP サーバー、UDP エンドポイントと結び、すべてのバイトを変更せずに双方向に転送します。" },
    { 5429, "Warning: this program is provided \"as is\", without warranty of any kind, express or implied. You use it at your own risk; its authors are not liable for any damage, loss of data or interruption of service that arises from its use.", "警告: このプログラムは「現状のまま」提供され、明示または黙示を問わず一切の保証はありません。ご使用は自己責任でお願いします。作者は、その使用から生じるいかなる損害、データの損失、サービスの中断についても責任を負いません。" },
    { 5430, "&System Info...", "システム情報(&S)..." },
    { 5431, "%1  Version %2", "%1  バージョン %2" },
    // The window menu of a session window
    { 5432, "&Restore", "元のサイズに戻す(&R)" },
    { 5433, "&Move", "移動(&M)" },
    { 5434, "&Size", "サイズ変更(&S)" },
    { 5435, "Mi&nimize", "最小化(&N)" },
    { 5436, "Ma&ximize", "最大化(&X)" },
    { 5437, "Stay on &Top", "常に手前に表示(&T)" },
    // Client login options
    { 5438, "Client Login Options", "クライアント ログイン オプション" },
    { 5439, "Username Prompt:", "ユーザー名の要求:" },
    { 5440, "Username Prompt Response:", "ユーザー名の要求への応答:" },
    { 5441, "Password Prompt:", "パスワードの要求:" },
    { 5442, "Password Prompt Response:", "パスワードの要求への応答:" },

    // Ping status names; logs and the command channel keep the English
    { 5450, "IP Success", "IP 成功" },
    { 5451, "Bad IP Format", "IP 形式が不正" },
    { 5452, "IP Buffer too_small", "IP バッファー不足" },
    { 5453, "IP Dest Net Unreachable", "IP 宛先ネットワークに到達できません" },
    { 5454, "IP Dest Host Unreachable", "IP 宛先ホストに到達できません" },
    { 5455, "IP Dest Prot Unreachable", "IP 宛先プロトコルに到達できません" },
    { 5456, "IP Dest Port Unreachable", "IP 宛先ポートに到達できません" },
    { 5457, "IP No Resources", "IP リソース不足" },
    { 5458, "IP Bad Option", "IP 不正なオプション" },
    { 5459, "IP Hardware Error", "IP ハードウェア エラー" },
    { 5460, "IP Packet Too Big", "IP パケットが大きすぎます" },
    { 5461, "IP Request Timed Out", "IP 要求がタイムアウトしました" },
    { 5462, "IP Bad Request", "IP 不正な要求" },
    { 5463, "IP Bad Route", "IP 不正な経路" },
    { 5464, "IP TTL Expired Transit", "IP 転送中に TTL が切れました" },
    { 5465, "IP TTL Expired Reassembly", "IP 再構成中に TTL が切れました" },
    { 5466, "IP Parameter Problem", "IP パラメーターの問題" },
    { 5467, "IP Source Quench", "IP ソース クエンチ" },
    { 5468, "IP Option Too Big", "IP オプションが大きすぎます" },
    { 5469, "IP Bad Destination", "IP 不正な宛先" },
    { 5470, "IP Address Deleted", "IP アドレス削除" },
    { 5471, "IP Spec MTU Change", "IP MTU 変更指定" },
    { 5472, "IP MTU Changed", "IP MTU 変更済み" },
    { 5473, "IP Unload", "IP アンロード" },
    { 5474, "IP Address Added", "IP アドレス追加" },
    { 5475, "IP General Failure", "IP 一般エラー" },
    { 5476, "IP Pending", "IP 保留中" },
    { 5477, "Ping Timeout", "Ping タイムアウト" },
    { 5478, "Unknown Message Returned", "不明なメッセージが返されました" },
    { 5479, "%1 bytes", "%1 バイト" },
});

// Runs at compile time over the whole table. adjacent_find looks for the first neighbouring pair
// whose ids do not rise, so reaching end() means every id is larger than the one before it. Rows
// 5424, 5426, 5425 fail at the pair 5426, 5425, and rows 5425, 5425 fail at that repeated pair.
constexpr bool strictlyAscending()
{
    return std::adjacent_find(kTable.begin(), kTable.end(),
                              [](const ResourceStringEntry &a, const ResourceStringEntry &b) {
                                  // Using ">=" rather than ">" makes a repeated id fail just as a
                                  // falling one does, so each id ends up with exactly one row.
                                  return a.id >= b.id;
                              })
        == kTable.end();
}

// Lookup is a binary search, so a row out of order or twice would hide texts.
static_assert(strictlyAscending(), "string table rows must be ascending and unique by id");

} // namespace

// The span views the static array itself, so it stays valid for the whole run and gives the rows
// in ascending id order.
std::span<const ResourceStringEntry> resourceStringTable()
{
    return kTable;
}

// Returns null rather than a fallback text, so the caller decides what to show for an unknown id.
// Texts come back unformatted: placeholders such as %1 in rows 5426 and 5427 are filled by the
// caller, as with QString::arg.
const ResourceStringEntry *findResourceString(int id)
{
    // lower_bound finds the first row whose id is not below the wanted one, in about log2 of the
    // row count comparisons. This is correct only because the table is sorted, which the
    // static_assert guarantees.
    const auto it = std::lower_bound(kTable.begin(), kTable.end(), id,
                                     [](const ResourceStringEntry &entry, int wanted) {
                                         // The row comes first and the wanted id second, the
                                         // argument order lower_bound passes to its comparison;
                                         // only ids are ever compared, never texts.
                                         return entry.id < wanted;
                                     });
    // For a missing id, lower_bound lands on the next higher row, so the id must be compared
    // again. Asking for 5060 lands on 5061 and gives null, and an id above the last row lands on
    // end() and also gives null. The pointer is into static storage, so it needs no freeing and
    // never dangles.
    return it != kTable.end() && it->id == id ? &*it : nullptr;
}
