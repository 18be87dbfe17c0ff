#pragma once

#include <QObject>
#include <QTimer>

class QSocketNotifier;

// Tells when the machine's interface addresses may have changed: an
// address added or removed, an interface going up or down. It listens on a
// netlink socket, so it costs nothing while nothing changes; where netlink
// cannot be opened it checks every two seconds instead. Receivers look the
// addresses up again themselves.
class AddressWatch : public QObject
{
    Q_OBJECT
public:
    explicit AddressWatch(QObject *parent = nullptr);
    ~AddressWatch() override;

Q_SIGNALS:
    // Raised once for a burst of changes, from the event loop.
    void changed();

private:
    void readNotifications();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_settle;
};
