/*
 * Locates the USB filter helper and its udev rule, and runs the helper as root through pkexec.
 * Each way the run can end maps to Done, Refused or Failed, and every outcome other than Done
 * writes a log record. The helper path and the rule name are fixed when the program is built.
 */
#include "UsbFilterHelperRun.h"

#include "ILog.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {

// pkexec's own exit codes: the user dismissed the authentication, or was not authorized.
constexpr int kPkexecDismissed = 126;
// A helper that itself exits with one of these codes is also read as a refusal.
constexpr int kPkexecNotAuthorized = 127;

} // namespace

QString UsbFilterHelperRun::helperPath()
{
    return QStringLiteral(VORLEN_USB_FILTER_HELPER);
}

bool UsbFilterHelperRun::ruleInstalled()
{
    const QString name = QStringLiteral(VORLEN_USB_FILTER_RULE_NAME);
    // A file of the same name under /etc takes the place of the packaged one; a link to
    // /dev/null there switches the rule off.
    const QFileInfo local(QStringLiteral("/etc/udev/rules.d/") + name);
    // isSymLink also catches a link whose target is missing. Such a link, a link to /dev/null, or
    // an empty file makes the rule count as not installed, and the packaged folders are then not
    // consulted.
    if (local.exists() || local.isSymLink())
        return local.canonicalFilePath() != QStringLiteral("/dev/null") && local.size() > 0;
    // Either packaged location is enough; the file's content is not checked there.
    for (const QString &dir : {QStringLiteral("/usr/lib/udev/rules.d/"), QStringLiteral("/lib/udev/rules.d/")}) {
        if (QFileInfo::exists(dir + name))
            return true;
    }
    return false;
}

UsbFilterWrite UsbFilterHelperRun::run(bool on, int timeoutMs)
{
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty()) {
        logRecord(LogError, QStringLiteral("USB фильтр: программа pkexec не найдена"));
        return UsbFilterWrite::Failed;
    }
    QProcess process;
    // The child's output goes straight to this process's stdout and stderr, so the helper's
    // messages are not read here.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(pkexec, {helperPath(), on ? QStringLiteral("on") : QStringLiteral("off")});
    if (!process.waitForStarted()) {
        logRecord(LogError, QStringLiteral("USB фильтр: не удалось запустить pkexec: %1").arg(process.errorString()));
        return UsbFilterWrite::Failed;
    }
    // The timeout covers the password prompt as well as the helper's work; the default is five
    // minutes.
    if (!process.waitForFinished(timeoutMs)) {
        // After the kill, waiting again lets pkexec end before the QProcess goes out of scope.
        process.kill();
        process.waitForFinished();
        logRecord(LogError, QStringLiteral("USB фильтр: нет ответа от pkexec, запуск прерван"));
        return UsbFilterWrite::Failed;
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        logRecord(LogError, QStringLiteral("USB фильтр: программа переключения завершилась аварийно"));
        return UsbFilterWrite::Failed;
    }
    const int code = process.exitCode();
    if (code == kPkexecDismissed || code == kPkexecNotAuthorized) {
        logRecord(LogWarn, QStringLiteral("USB фильтр: права администратора не подтверждены"));
        return UsbFilterWrite::Refused;
    }
    // Any other non-zero code, including the helper's own exit codes, counts as Failed.
    if (code != 0) {
        logRecord(LogError, QStringLiteral("USB фильтр: программа переключения вернула код %1").arg(code));
        return UsbFilterWrite::Failed;
    }
    return UsbFilterWrite::Done;
}
