// Desktop notifications (org.freedesktop.Notifications on the session bus): where no
// notification area shows the tray icon, the balloons are shown this way.
#pragma once

#include <QString>
#include <QSystemTrayIcon>

namespace Vorlen::Console {

// Queues the notification without waiting for the desktop's answer, so a slow or absent
// notification service never holds up the agent. False when there is no session bus or the
// message could not be queued.
bool sendDesktopNotification(const QString &title, const QString &text,
                             QSystemTrayIcon::MessageIcon icon, int timeoutMs);

} // namespace Vorlen::Console
