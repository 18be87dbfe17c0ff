#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

// Tells when a device node may have appeared at a path: an adapter plugged
// in again, a board whose USB port came back. It watches the folder of the
// path and, for a symbolic link such as /dev/serial/by-id/..., the folders
// its target chain leads to (the nearest existing folder where one is still
// missing). The watches cost nothing while nothing changes. A slow check
// every two seconds stands in where a folder cannot be watched, and while
// a node is there that has not been opened (it may still be settling, or
// busy).
class DeviceNodeWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFallbackIntervalMs = 2000;

    explicit DeviceNodeWatcher(QObject *parent = nullptr);
    ~DeviceNodeWatcher() override;

    void start(const QString &path);
    void stop();
    bool isWatching() const { return !m_path.isEmpty(); }
    // The folders watched now, for tests.
    QStringList watchedFolders() const { return m_folders; }
    bool isPolling() const { return m_fallback.isActive(); }

Q_SIGNALS:
    // Something changed where the node lives: try to open it. Raised at
    // most once per pass of the event loop, however many changes came.
    void mayHaveAppeared();

private:
    void arm();
    void disarm();
    void handleChange();

    QString m_path;
    QStringList m_folders;
    QList<int> m_watchIds;
    QTimer m_fallback;
    QTimer m_coalesce;
};
