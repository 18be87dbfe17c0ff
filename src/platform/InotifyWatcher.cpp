#include "InotifyWatcher.h"

#include <QFile>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

InotifyWatcher &InotifyWatcher::instance()
{
    static InotifyWatcher watcher;
    return watcher;
}

InotifyWatcher::InotifyWatcher()
{
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0)
        return;
    m_notifier = new QSocketNotifier(m_inotify, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InotifyWatcher::handleEvents);
}

InotifyWatcher::~InotifyWatcher()
{
    if (m_inotify >= 0)
        ::close(m_inotify);
}

int InotifyWatcher::watch(const QString &path, quint32 mask, Handler handler)
{
    if (m_inotify < 0)
        return -1;
    // IN_MASK_ADD: a second watch of the same inode widens the kernel's
    // watch instead of replacing what the first one asked for.
    const int descriptor = ::inotify_add_watch(m_inotify, QFile::encodeName(path).constData(), mask | IN_MASK_ADD);
    if (descriptor < 0)
        return -1;
    m_watches.insert(++m_lastId, Watch { descriptor, std::move(handler) });
    return m_lastId;
}

void InotifyWatcher::unwatch(int watchId)
{
    const auto it = m_watches.constFind(watchId);
    if (it == m_watches.cend())
        return;
    const int descriptor = it->descriptor;
    m_watches.erase(it);
    if (descriptor < 0)
        return;
    for (const Watch &other : std::as_const(m_watches)) {
        if (other.descriptor == descriptor)
            return;
    }
    ::inotify_rm_watch(m_inotify, descriptor);
}

void InotifyWatcher::handleEvents()
{
    alignas(inotify_event) char buffer[4096];
    QHash<int, quint32> seen; // kernel watch -> its events
    bool overflow = false;
    for (;;) {
        const ssize_t length = ::read(m_inotify, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            overflow = overflow || (event->mask & IN_Q_OVERFLOW);
            seen[event->wd] |= event->mask;
            offset += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    // Events were lost: everyone looks again. A kernel watch that is gone
    // (its file removed) no longer belongs to its watches.
    QList<std::pair<int, quint32>> due;
    for (auto it = m_watches.begin(); it != m_watches.end(); ++it) {
        const quint32 events = seen.value(it->descriptor) | (overflow ? IN_Q_OVERFLOW : 0);
        if (events == 0)
            continue;
        due.append({ it.key(), events });
        if (events & IN_IGNORED)
            it->descriptor = -1;
    }
    // A handler may unwatch itself or others: look each one up anew, and
    // call a copy that outlives its removal.
    for (const auto &[id, events] : std::as_const(due)) {
        const auto it = m_watches.constFind(id);
        if (it == m_watches.cend())
            continue;
        const Handler handler = it->handler;
        handler(events);
    }
}
