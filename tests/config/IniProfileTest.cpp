/*
 * Tests IniProfile, the INI reader and writer behind the configuration file. One group checks
 * parsing: section and key names match without regard to case or surrounding blanks, line ends and
 * a byte order mark come back as they were read, and bytes that are not UTF-8 are read and
 * rewritten through the locale's code page. Another pins reading rules: integers are the leading
 * decimal number clamped to int, and texts are cut to 199 characters. Saving is checked against
 * real files in a temporary folder. Comments, unknown sections and key order must survive,
 * unreadable files must load as empty, garbage must load in bounded time, and a save must replace
 * the file whole or not at all.
 */
#include "config/IniProfile.h"
#include "support/Bytes.h"
#include "support/EnvironmentScope.h"
#include "support/Files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>

namespace {

// Returns the permission, setuid, setgid and sticky bits, or 0 when the file cannot be examined.
mode_t fileMode(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Everything in the folder, hidden files included, to catch leftovers.
QStringList folderEntries(const QString &folder)
{
    // Hidden and system entries are listed too, so a temporary file left over by a save would show
    // up in the comparison.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Cases on real files, each in a temporary folder of its own.
class IniProfileFiles : public ::testing::Test
{
protected:
    // A folder that could not be created stops the case before any path is used.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

} // namespace

TEST(IniProfile, NamesMatchCaseInsensitivelyBlanksAreIgnoredLineEndsByteOrderMarkAndCodePageBytesAreKept)
{
    // The section name has blanks inside its brackets and the key is padded with blanks and a tab.
    // All of these are trimmed, and "secret word" keeps only its inner space.
    const IniProfile profile = IniProfile::fromText(QStringLiteral(
        "[ velloca ]\r\n"
        "  numsessions   =   3  \r\n"
        "Password\t= secret word \r\n"
        "[SESSION1]\n"
        "PortNumber=4001\n"));

    EXPECT_TRUE(profile.hasSection(QStringLiteral("Velloca")));
    EXPECT_TRUE(profile.hasSection(QStringLiteral("session1")));
    EXPECT_FALSE(profile.hasSection(QStringLiteral("Session2")));
    EXPECT_EQ(profile.readInt(QStringLiteral("Velloca"), QStringLiteral("NumSessions"), 0), 3);
    EXPECT_EQ(profile.readString(QStringLiteral("VELLOCA"), QStringLiteral("PASSWORD"), QString()),
              QStringLiteral("secret word"));
    EXPECT_EQ(profile.readString(QStringLiteral("Session1"), QStringLiteral("portnumber"), QString()),
              QStringLiteral("4001"));
    // The queried key is trimmed as well, so " PortNumber " finds PortNumber.
    EXPECT_TRUE(profile.hasKey(QStringLiteral("session1"), QStringLiteral(" PortNumber ")));

    // LF and CR LF lines are read, and written back as they came, with a byte order mark.
    const IniProfile lf = IniProfile::fromText(QStringLiteral("[A]\nK=1\n[B]\nK=2"));
    const IniProfile crlf = IniProfile::fromText(QStringLiteral("[A]\r\nK=1\r\n[B]\r\nK=2\r\n"));
    for (const IniProfile *each : { &lf, &crlf }) {
        EXPECT_EQ(each->readInt(QStringLiteral("A"), QStringLiteral("K"), 0), 1);
        EXPECT_EQ(each->readInt(QStringLiteral("B"), QStringLiteral("K"), 0), 2);
    }
    EXPECT_EQ(lf.toText(), QStringLiteral("[A]\nK=1\n[B]\nK=2\n"));
    EXPECT_EQ(crlf.toText(), QStringLiteral("[A]\r\nK=1\r\n[B]\r\nK=2\r\n"));

    // The byte order mark is not part of the first section name, and it is written back in front
    // of the text.
    const IniProfile bom = IniProfile::fromText(QStringLiteral("\uFEFF[A]\nK=1\n"));
    EXPECT_EQ(bom.readInt(QStringLiteral("A"), QStringLiteral("K"), 0), 1);
    EXPECT_EQ(bom.toText(), QStringLiteral("\uFEFF[A]\nK=1\n"));

    // Bytes that are not UTF-8 show in the code page and stay as they were.
    EnvironmentScope environment;
    // The locale chooses the code page used for bytes that are not valid UTF-8.
    environment.set("LC_ALL", "de_DE.UTF-8");
    const QByteArray latin1 = "[A]\r\nName=S\xFC" "d\r\nUtf8=S\xC3\xBC" "d\r\n";
    IniProfile bytes = IniProfile::fromBytes(latin1);
    // The Name line is not valid UTF-8 and is read through the code page, while the Utf8 line is
    // valid UTF-8. Both read as the same text.
    EXPECT_EQ(bytes.readString(QStringLiteral("A"), QStringLiteral("Name"), QString()), QStringLiteral("Süd"));
    EXPECT_EQ(bytes.readString(QStringLiteral("A"), QStringLiteral("Utf8"), QString()), QStringLiteral("Süd"));
    bytes.writeString(QStringLiteral("A"), QStringLiteral("Name"), QStringLiteral("Süd"));
    // Writing back the text a value already has leaves its original bytes untouched.
    EXPECT_EQ(bytes.toBytes(), latin1) << "an unchanged value keeps its bytes";
    bytes.writeString(QStringLiteral("A"), QStringLiteral("Name"), QStringLiteral("Nord-Süd"));
    // A changed value is still encoded in the code page its line came in.
    EXPECT_TRUE(bytes.toBytes().contains("Name=Nord-S\xFC" "d\r\n")) << "an edit stays in the code page";
    bytes.writeString(QStringLiteral("A"), QStringLiteral("Name"), QStringLiteral("東"));
    // A character the code page cannot hold makes the value fall back to UTF-8.
    EXPECT_TRUE(bytes.toBytes().contains("Name=\xE6\x9D\xB1\r\n")) << "what the code page cannot hold is UTF-8";

    // Under a Japanese locale, the bytes read as the Japanese text expected here and are written
    // back byte for byte.
    environment.set("LC_ALL", "ja_JP.UTF-8");
    const QByteArray shiftJis = "[A]\nName=\x83\x56\x83\x8a\x83\x41\x83\x8b\n";
    bytes = IniProfile::fromBytes(shiftJis);
    EXPECT_EQ(bytes.readString(QStringLiteral("A"), QStringLiteral("Name"), QString()), QStringLiteral("シリアル"));
    EXPECT_EQ(bytes.toBytes(), shiftJis);
}

TEST(IniProfile, NumbersReadAsTheirLeadingDecimalNumberAndTextsAreCutTo199Characters)
{
    // No leading number reads as 0, not as the default; an empty value is the default.
    const std::pair<const char *, int> rows[] = {
        { "150", 150 }, { "200xyz", 200 }, { "  -7 ", -7 }, { "+5", 5 }, { "7000.5", 7000 }, { "abc", 0 },
        { "0x10", 0 }, { "", 42 }, { "99999999999999999999999", INT_MAX }, { "-99999999999", INT_MIN },
        { "2147483647", INT_MAX }, { "-2147483648", INT_MIN },
    };
    for (const auto &[text, expected] : rows) {
        const IniProfile profile = IniProfile::fromText(QStringLiteral("[S]\nK=") + QString::fromLatin1(text));
        EXPECT_EQ(profile.readInt(QStringLiteral("S"), QStringLiteral("K"), 42), expected) << text;
        // A missing key or section gives the default, whatever the value of the row.
        EXPECT_EQ(profile.readInt(QStringLiteral("S"), QStringLiteral("Missing"), 42), 42);
        EXPECT_EQ(profile.readInt(QStringLiteral("NoSuchSection"), QStringLiteral("K"), -3), -3);
    }

    // Texts are cut to 199 characters.
    const QString longText(250, QLatin1Char('d'));
    QString withNul = QStringLiteral("before");
    // An embedded NUL ends the value, and only "before" is read back.
    withNul += QChar(0);
    withNul += QStringLiteral("after");
    IniProfile profile;
    profile.writeString(QStringLiteral("S"), QStringLiteral("Long"), longText);
    profile.writeString(QStringLiteral("S"), QStringLiteral("Nul"), withNul);
    // A surrogate pair straddling the limit must not be split.
    profile.writeString(QStringLiteral("S"), QStringLiteral("Emoji"),
                        QString(198, QLatin1Char('e')) + QStringLiteral("\U0001F600"));
    const IniProfile reloaded = IniProfile::fromText(profile.toText());

    EXPECT_EQ(reloaded.readString(QStringLiteral("S"), QStringLiteral("Long"), QString()),
              longText.left(199));
    // A default returned for a missing key is also cut to 199 characters.
    EXPECT_EQ(reloaded.readString(QStringLiteral("S"), QStringLiteral("Missing"), longText),
              longText.left(199));
    EXPECT_EQ(reloaded.readString(QStringLiteral("S"), QStringLiteral("Nul"), QString()),
              QStringLiteral("before"));
    EXPECT_EQ(reloaded.readString(QStringLiteral("S"), QStringLiteral("Emoji"), QString()),
              QString(198, QLatin1Char('e')));
}

TEST_F(IniProfileFiles, SaveKeepsCommentsUnknownSectionsAndOrder)
{
    const QString path = this->path("kept.vlk");
    // The file holds lines outside any section, a comment, a key given twice, a line with no '=',
    // an unknown section, and a second section that matches Velloca in other case.
    const QByteArray handWritten = "; written by hand\n"
                                   "stray line before any section\n"
                                   "\n"
                                   "[Velloca]\n"
                                   "  numSessions = 1  \n"
                                   "; the password is below\n"
                                   "Custom=keep me\n"
                                   "Custom=second copy\n"
                                   "no equals sign here\n"
                                   "\n"
                                   "; about the next section\n"
                                   "[Extra]\n"
                                   "Anything = goes\n"
                                   "[velloca]\n"
                                   "NumSessions=99\n";
    writeFile(path, handWritten);

    IniProfile profile = IniProfile::load(path);
    // The existing line is rewritten in place. It keeps the key's spelling from the file, loses
    // its blanks and becomes "numSessions=2".
    profile.writeInt(QStringLiteral("VELLOCA"), QStringLiteral("NumSessions"), 2);
    profile.writeString(QStringLiteral("Velloca"), QStringLiteral("custom"), QStringLiteral("changed"));
    // Password is new, so it goes after the last key line of the first Velloca section. That is
    // after "Custom=second copy", and before the line with no '=' and the trailing comment.
    profile.writeString(QStringLiteral("Velloca"), QStringLiteral("Password"), QStringLiteral("pw"));
    profile.writeString(QStringLiteral("Session1"), QStringLiteral("Connector"), QStringLiteral("3"));
    // The CR LF inside the value becomes one space, so the text stays on one line.
    profile.writeString(QStringLiteral("Session1"), QStringLiteral("Text"),
                        QStringLiteral("two\r\nlines"));
    QString error;
    ASSERT_TRUE(profile.save(path, &error)) << qPrintable(error);

    // Only the written lines change; a new key follows the last one of its
    // section, a new section the file; the file's own line ends (LF) are kept.
    QByteArray expected = handWritten;
    expected.replace("  numSessions = 1  \n", "numSessions=2\n")
        .replace("Custom=keep me\n", "Custom=changed\n")
        .replace("second copy\n", "second copy\nPassword=pw\n");
    // The new Session1 section is added at the end after a blank line, with LF line ends because
    // the file used them.
    EXPECT_EQ(fileBytes(path), expected + "\n[Session1]\nConnector=3\nText=two lines\n");

    const IniProfile reloaded = IniProfile::load(path);
    // The second [velloca] section with 99 is neither read nor written.
    EXPECT_EQ(reloaded.readInt(QStringLiteral("Velloca"), QStringLiteral("NumSessions"), 0), 2)
        << "the first of two equal sections is the one read";
    // Keys are listed once each, spelled as in the file. The duplicate Custom and the line with no
    // '=' are not listed.
    EXPECT_EQ(reloaded.keys(QStringLiteral("velloca")),
              QStringList({ "numSessions", "Custom", "Password" }));
}

TEST_F(IniProfileFiles, UnreadableFilesLoadEmptyAndGarbageLoadsInBoundedTime)
{
    QString error;
    const IniProfile missing = IniProfile::load(path("none.vlk"), &error);
    // A missing file loads empty and leaves no error text.
    EXPECT_TRUE(error.isEmpty()) << "a missing file is the normal first start";
    EXPECT_EQ(missing.toText(), QString());

    // A folder, a FIFO with no writer (which must not block the load), and
    // a file of too many lines.
    const QString fifo = path("fifo.vlk");
    // A FIFO with no writer would make a blocking open wait forever, so the load must refuse it
    // instead.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString tooManyLines = path("lines.vlk");
    // kMaxLineCount blank lines on top of two real ones pass the limit, so the whole file is
    // refused, including its Velloca section.
    writeFile(tooManyLines, "[Velloca]\nNumSessions=1\n" + QByteArray(IniProfile::kMaxLineCount, '\n'));
    for (const QString &unreadable : { dir.path(), fifo, tooManyLines }) {
        error.clear();
        EXPECT_FALSE(IniProfile::load(unreadable, &error).hasSection(QStringLiteral("Velloca")));
        // Each refusal names the path that could not be read.
        EXPECT_TRUE(error.contains(unreadable)) << qPrintable(error);
    }

    // A fixed seed makes the half megabyte of random bytes the same on every run. The splice swaps
    // 8 bytes for 9 with NULs around bracket and equals bytes, so the content grows by one byte.
    QByteArray garbage = randomBytes(512 * 1024, 20240607);
    garbage.replace(1000, 8, QByteArray("\0\0[\0]\0=\0", 9));
    const QByteArray longLine = "[Velloca]\r\nPassword=" + QByteArray(1024 * 1024, 'p') + "\r\nLogErrors=1\r\n";
    QElapsedTimer timer;
    timer.start();
    for (const QByteArray &contents : { garbage, longLine, garbage + longLine + garbage }) {
        const QString garbagePath = path("garbage.vlk");
        writeFile(garbagePath, contents);
        const IniProfile profile = IniProfile::load(garbagePath);
        // A second round through the file changes nothing more.
        ASSERT_TRUE(profile.save(garbagePath));
        const IniProfile again = IniProfile::load(garbagePath);
        EXPECT_EQ(again.toText(), profile.toText());
    }
    // The one-megabyte value is cut to 199 characters, and the key after it is still read.
    const IniProfile profile = IniProfile::fromText(QString::fromUtf8(longLine));
    EXPECT_EQ(profile.readString(QStringLiteral("Velloca"), QStringLiteral("Password"), QString()),
              QString(199, QLatin1Char('p')));
    EXPECT_EQ(profile.readInt(QStringLiteral("Velloca"), QStringLiteral("LogErrors"), 0), 1);
    EXPECT_LT(timer.elapsed(), 20000);
}

TEST_F(IniProfileFiles, SaveIsAtomicKeepsTheModeReplacesOnlyWritableRegularFilesAndKeepsTheOldFileOnFailure)
{
    const QString file = path("default.vlk");
    IniProfile profile;
    profile.writeString(QStringLiteral("Velloca"), QStringLiteral("Password"), QStringLiteral("secret"));

    // The mode of a file that is replaced, and a read-only file left alone,
    // are checked against the running program in StoredFilesE2e.
    QString error;
    ASSERT_TRUE(profile.save(file, &error)) << qPrintable(error);
    // A new file gets mode 0600, readable and writable only by its owner, since it may hold a
    // password.
    EXPECT_EQ(fileMode(file), mode_t(0600)) << "new file";
    ASSERT_TRUE(profile.save(file, &error)) << qPrintable(error);
    // A profile made from nothing is written with CR LF line ends.
    EXPECT_EQ(fileBytes(file), QByteArray("[Velloca]\r\nPassword=secret\r\n"));
    // The folder holds only the saved file, with no temporary file left behind after the replace.
    EXPECT_EQ(folderEntries(dir.path()), QStringList({ "default.vlk" }));

    // A link to the configuration stays a link; its target is replaced.
    const QString link = path("link.vlk");
    ASSERT_TRUE(QFile::link(file, link));
    profile.writeInt(QStringLiteral("Velloca"), QStringLiteral("LogErrors"), 1);
    // Saving through the link rewrites the file it points to, and the link itself stays a link.
    ASSERT_TRUE(profile.save(link, &error)) << qPrintable(error);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(IniProfile::load(file).readInt(QStringLiteral("Velloca"), QStringLiteral("LogErrors"), 0), 1);

    // A FIFO behind a link is refused and left as it is.
    const QString fifo = path("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString fifoLink = path("fifo.vlk");
    ASSERT_TRUE(QFile::link(fifo, fifoLink));
    // A path that resolves to a FIFO is refused as not a regular file. Both the link and the FIFO
    // are left as they were.
    EXPECT_FALSE(profile.save(fifoLink, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("not a regular file"))) << qPrintable(error);
    EXPECT_TRUE(QFileInfo(fifoLink).isSymLink());
    struct stat fifoInfo {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &fifoInfo), 0);
    EXPECT_TRUE(S_ISFIFO(fifoInfo.st_mode));

    // No folder, or a file where the folder should be.
    const QString plainFile = path("plain");
    writeFile(plainFile, "not a folder");
    // A missing folder, or a file standing where the folder should be, makes the save fail. The
    // error names that folder, and the file in its place is not touched.
    for (const QString &folder : { path("missing"), plainFile }) {
        error.clear();
        EXPECT_FALSE(profile.save(folder + QStringLiteral("/default.vlk"), &error));
        EXPECT_TRUE(error.contains(folder)) << qPrintable(error);
    }
    EXPECT_EQ(fileBytes(plainFile), QByteArray("not a folder"));

    // A write that fails part-way (file size limit; root is not exempt).
    const QString big = path("big.vlk");
    const QByteArray old = "[Velloca]\r\nPassword=old\r\n";
    writeFile(big, old);
    profile.writeString(QStringLiteral("Velloca"), QStringLiteral("Big"), QString(100000, QLatin1Char('b')));
    error.clear();
    {
        // The limit holds only inside this block and makes the 100000-character value fail
        // part-way through the write. The old file bytes stay, the error names the folder, and the
        // entry list shows no temporary file left behind.
        const FileSizeLimit limit(4096);
        EXPECT_FALSE(profile.save(big, &error));
    }
    EXPECT_TRUE(error.contains(dir.path())) << qPrintable(error);
    EXPECT_EQ(fileBytes(big), old);
    EXPECT_EQ(folderEntries(dir.path()),
              QStringList({ "big.vlk", "default.vlk", "fifo", "fifo.vlk", "link.vlk", "plain" }));
}
