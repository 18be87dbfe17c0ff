#include "DeviceNodeWatcher.h"

#include "InotifyWatcher.h"

#include <QDir>
#include <QFileInfo>

#include <sys/inotify.h>

namespace {

// A node or link appears (created, or renamed into place as udev does),
// gets its final owner and mode, or a watched folder itself goes away.
constexpr quint32 kFolderEvents = IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// Links to links are followed this far; a loop ends here too.
constexpr int kMaxLinkHops = 8;

QString nearestExistingFolder(QString folder)
{
    while (!QFileInfo(folder).isDir() && folder != QDir::rootPath())
        folder = QFileInfo(folder).absolutePath();
    return folder;
}

// The folders where a change can make the path lead to a device: its own,
// and those of every link target on the way.
QStringList foldersOnTheWay(const QString &path)
{
    QStringList folders;
    QString step = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        const QFileInfo info(step);
        const QString folder = nearestExistingFolder(info.absolutePath());
        if (!folders.contains(folder))
            folders << folder;
        if (!info.isSymLink())
            break;
        step = QDir::cleanPath(info.symLinkTarget());
    }
    return folders;
}

} // namespace

DeviceNodeWatcher::DeviceNodeWatcher(QObject *parent) : QObject(parent)
{
    m_fallback.setInterval(kFallbackIntervalMs);
    connect(&m_fallback, &QTimer::timeout, this, &DeviceNodeWatcher::handleChange);
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(0);
    connect(&m_coalesce, &QTimer::timeout, this, &DeviceNodeWatcher::handleChange);
}

DeviceNodeWatcher::~DeviceNodeWatcher()
{
    disarm();
}

void DeviceNodeWatcher::start(const QString &path)
{
    m_path = path;
    arm();
}

void DeviceNodeWatcher::stop()
{
    m_path.clear();
    disarm();
}

void DeviceNodeWatcher::arm()
{
    disarm();
    m_folders = foldersOnTheWay(m_path);
    bool everyFolderWatched = true;
    for (const QString &folder : std::as_const(m_folders)) {
        const int id = InotifyWatcher::instance().watch(folder, kFolderEvents, [this](quint32) {
            m_coalesce.start();
        });
        if (id < 0)
            everyFolderWatched = false;
        else
            m_watchIds << id;
    }
    if (!everyFolderWatched || QFileInfo::exists(m_path))
        m_fallback.start();
}

void DeviceNodeWatcher::disarm()
{
    for (const int id : std::as_const(m_watchIds))
        InotifyWatcher::instance().unwatch(id);
    m_watchIds.clear();
    m_folders.clear();
    m_fallback.stop();
    m_coalesce.stop();
}

void DeviceNodeWatcher::handleChange()
{
    if (!isWatching())
        return;
    // A folder may have come or gone, a link may point elsewhere now.
    arm();
    Q_EMIT mayHaveAppeared();
}
