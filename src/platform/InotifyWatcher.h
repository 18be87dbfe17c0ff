#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

// One inotify instance for the whole program: the kernel grants only a few
// instances per user (128 by default), far fewer than the ports and
// devices a program may watch. Several watches of one file or folder share
// the kernel's watch and each gets its events.
class InotifyWatcher : public QObject
{
    Q_OBJECT
public:
    // Called with the inotify event bits seen since the last call.
    using Handler = std::function<void(quint32 events)>;

    static InotifyWatcher &instance();

    // Watches the file or folder for the inotify events in `mask`; returns a
    // watch id, or -1 when it cannot be watched (the caller then polls).
    int watch(const QString &path, quint32 mask, Handler handler);
    void unwatch(int watchId);

private:
    struct Watch
    {
        int descriptor;
        Handler handler;
    };

    InotifyWatcher();
    ~InotifyWatcher() override;
    void handleEvents();

    int m_inotify = -1;
    QSocketNotifier *m_notifier = nullptr;
    QHash<int, Watch> m_watches;
    int m_lastId = 0;
};
