/*
 * Carries out the two subcommands that need no device. runIntegrity gives IntegrityControl a UI
 * with no windows whose runWait runs the hash thread to its end and captures the results and any
 * critical message, then reports one verdict per file. runLog parses the log into records, filters
 * them by --level and --since, and with --follow polls for appended whole lines until SIGINT or
 * SIGTERM.
 */
#include "CtlRecords.h"

#include "ControlHashThread.h"
#include "IntegrityControl.h"
#include "SettingsControl.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include <csignal>

namespace Vorlen::Ctl {

namespace {

QString integrityResultText(int code)
{
    switch (code) {
    case IntegrityMatch: return QStringLiteral("ok");
    case IntegrityMismatch: return QStringLiteral("mismatch");
    case IntegrityNotFound: return QStringLiteral("not-found");
    case IntegrityFolderNotFound: return QStringLiteral("folder-not-found");
    case IntegrityUnreadable: return QStringLiteral("unreadable");
    default: return QStringLiteral("unknown");
    }
}

const QStringList kLevels = {QStringLiteral("TRACE"), QStringLiteral("DEBUG"), QStringLiteral("INFO"),
                             QStringLiteral("WARN"),  QStringLiteral("ERROR"), QStringLiteral("FATAL")};

struct LogRecord {
    QDateTime time;
    QString level;
    QString message; // continuation lines included
};

// Splits the log's text into records; a line that does not start a record continues the
// one before it (records may hold line feeds).
QList<LogRecord> parseRecords(const QString &text)
{
    // A record head is a timestamp with a two-digit year and milliseconds, an upper-case level in
    // brackets, and " - " before the message; capture 1 is the time, 2 the level and 3 the
    // message.
    static const QRegularExpression head(
        QStringLiteral("^(\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}) \\[([A-Z]+)\\] - (.*)$"));
    QList<LogRecord> records;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u' '))
            line.chop(1); // the layout's space before the line end
        const QRegularExpressionMatch match = head.match(line);
        // A head whose level is not in kLevels is not a record, so it is appended to the previous
        // message like any other line.
        if (match.hasMatch() && kLevels.contains(match.captured(2))) {
            QDateTime time = QDateTime::fromString(match.captured(1), QStringLiteral("dd/MM/yy HH:mm:ss.zzz"));
            // A two-digit year yy parses as 19yy; adding 100 years moves it to 20yy.
            if (time.isValid() && time.date().year() < 1970)
                time = time.addYears(100);
            records.append({time, match.captured(2), match.captured(3)});
        } else if (!records.isEmpty() && !line.isEmpty()) {
            records.last().message += QLatin1Char('\n') + line;
        }
    }
    return records;
}

QDateTime parseSince(const QString &text)
{
    // The formats are tried in order and the first that parses wins. If none parses, the time is
    // invalid, and runLog reports that as a usage error.
    for (const char *format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd'T'HH:mm:ss", "yyyy-MM-dd"}) {
        const QDateTime time = QDateTime::fromString(text, QString::fromLatin1(format));
        if (time.isValid())
            return time;
    }
    return {};
}

// Only the signal handlers in runLog set this, and its follow loop polls it; a volatile
// sig_atomic_t is the type a handler may write.
volatile std::sig_atomic_t stopFollowing = 0;

} // namespace

ExitCode runIntegrity(const SettingsControl &settings, const QString &programFolder, CtlOutput &output)
{
    IntegrityResults results;
    QString failure;
    IntegrityControlUi ui;
    ui.critical = [&failure](const QString &text) { failure = text; };
    ui.information = [](const QString &) {};
    // start() then wait() run the check to completion before runWait returns; results are copied
    // only when the thread is a ControlHashThread.
    ui.runWait = [&results](const QString &, const QString &, QThread *thread) {
        thread->start();
        thread->wait();
        if (auto *check = qobject_cast<ControlHashThread *>(thread))
            results = check->results();
    };
    IntegrityControl control(std::move(ui));
    control.start(programFolder, settings.configPath(), settings.hasGroup(QStringLiteral("hash")));
    // The control reports (and logs) when the thread's finished() reaches it.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();

    QJsonArray files;
    // A check with no results at all counts as not intact, so it never exits with success.
    bool intact = !results.isEmpty();
    for (const IntegrityResult &result : results) {
        const QString name = QString::fromStdString(result.name);
        const QString verdict = integrityResultText(result.code);
        intact = intact && result.code == IntegrityMatch;
        // A field width of -16 left-aligns the verdict in 16 columns, so the file names line up.
        output.line(QStringLiteral("%1  %2").arg(verdict, -16).arg(name));
        files.append(QJsonObject{{QStringLiteral("file"), name}, {QStringLiteral("result"), verdict}});
    }
    output.set(QStringLiteral("files"), files);
    output.set(QStringLiteral("intact"), intact);
    if (!failure.isEmpty())
        output.error(failure);
    else if (!intact)
        output.error(QStringLiteral("нарушена целостность установленных файлов"));
    return intact ? ExitSuccess : ExitFailed;
}

ExitCode runLog(const Options &options, const QString &logPath, CtlOutput &output)
{
    // This is an index into kLevels: "warn" gives 3 and keeps WARN, ERROR and FATAL. A level not
    // in the list gives -1, which lets every record through.
    const qsizetype minimum = options.level.isEmpty() ? 0 : kLevels.indexOf(options.level.toUpper());
    QDateTime since;
    if (!options.since.isEmpty()) {
        since = parseSince(options.since);
        if (!since.isValid()) {
            output.error(QStringLiteral("--since: неверное время \"%1\"").arg(options.since));
            return ExitUsage;
        }
    }
    // Following prints lines as they arrive, but the JSON form drops lines, so the two together
    // are a usage error.
    if (options.follow && output.json()) {
        output.error(QStringLiteral("--follow и --json несовместимы"));
        return ExitUsage;
    }

    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly)) {
        // No log yet is an empty log, unless following it.
        if (!options.follow) {
            output.set(QStringLiteral("records"), QJsonArray());
            return ExitSuccess;
        }
    }
    QJsonArray records;
    QString pending;
    auto emitRecords = [&](const QString &text) {
        for (const LogRecord &record : parseRecords(text)) {
            if (kLevels.indexOf(record.level) < minimum)
                continue;
            if (since.isValid() && record.time.isValid() && record.time < since)
                continue;
            const QString stamp = record.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            output.line(QStringLiteral("%1 [%2] %3").arg(stamp, record.level, record.message));
            records.append(QJsonObject{{QStringLiteral("time"), stamp},
                                       {QStringLiteral("level"), record.level},
                                       {QStringLiteral("message"), record.message}});
        }
    };
    if (file.isOpen())
        emitRecords(QString::fromUtf8(file.readAll()));
    output.set(QStringLiteral("records"), records);
    if (!options.follow)
        return ExitSuccess;

    // The handlers only set the flag; the loop sees it within one 250 ms sleep and then returns
    // success.
    std::signal(SIGINT, [](int) { stopFollowing = 1; });
    std::signal(SIGTERM, [](int) { stopFollowing = 1; });
    while (!stopFollowing) {
        QThread::msleep(250);
        if (!file.isOpen() && !file.open(QIODevice::ReadOnly))
            continue;
        // A file now shorter than the read position was truncated or replaced, so reading starts
        // again at its beginning.
        if (file.size() < file.pos())
            file.seek(0); // the log was rolled over
        pending += QString::fromUtf8(file.readAll());
        // Only whole lines; a record still being written waits for its line end.
        const qsizetype end = pending.lastIndexOf(u'\n');
        if (end < 0)
            continue;
        emitRecords(pending.left(end + 1));
        pending.remove(0, end + 1);
    }
    return ExitSuccess;
}

} // namespace Vorlen::Ctl
