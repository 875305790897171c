#include "LogViewItem.h"

#include <QRegularExpression>

namespace Vorlen::Shared::Gui2 {

namespace {

// The record layout written by the program log. The dot matches line breaks too, so a
// record handed over whole (a message with line breaks) is still recognised.
const QRegularExpression &recordPattern()
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(
            QStringLiteral("[0-9]{2}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} "
                           "\\[(INFO|ERROR|TRACE|DEBUG|WARN|FATAL)\\] - .*")),
        QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

// Two ASCII digits at position pos (the pattern has made sure they are digits).
int twoDigits(const QString &s, int pos)
{
    return (s.at(pos).unicode() - '0') * 10 + (s.at(pos + 1).unicode() - '0');
}

// "dd/MM/yy hh:mm:ss.zzz" at the start of a matched line. The two-digit year is a year of
// this century; a day, month or time that does not exist gives an invalid value.
QDateTime parseStamp(const QString &line)
{
    const QDate date(2000 + twoDigits(line, 6), twoDigits(line, 3), twoDigits(line, 0));
    const int ms = twoDigits(line, 18) * 10 + (line.at(20).unicode() - '0');
    const QTime time(twoDigits(line, 9), twoDigits(line, 12), twoDigits(line, 15), ms);
    if (!date.isValid() || !time.isValid())
        return {};
    // Converting a local time asks the system's time zone rules, which costs microseconds
    // per record; a log holds runs of records within one hour, which share one offset from
    // UTC (zones change their offset on the hour). The value is the same local date and
    // time, fixed to the offset that applied.
    struct HourOffset {
        QDate date;
        int hour = -1;
        int offset = 0;
        bool valid = false;
    };
    thread_local HourOffset cache;
    if (cache.date != date || cache.hour != time.hour()) {
        const QDateTime hourStart(date, QTime(time.hour(), 0));
        cache = {date, time.hour(), hourStart.offsetFromUtc(), hourStart.isValid()};
    }
    if (!cache.valid) // inside a skipped hour: let the time zone rules decide
        return QDateTime(date, time);
    return QDateTime(date, time, Qt::OffsetFromUTC, cache.offset);
}

} // namespace

bool isLogRecordLine(const QString &line)
{
    return !line.isEmpty() && recordPattern().match(line).hasMatch();
}

bool parseLogRecordLine(const QString &line, LogViewRecord *out)
{
    if (!isLogRecordLine(line))
        return false;

    // The head ends at the first " - "; the message may itself contain " - ".
    const qsizetype sep = line.indexOf(QLatin1String(" - "));
    const qsizetype open = line.indexOf(QLatin1Char('['));
    QString type = line.mid(open, sep - open);

    QString color = QStringLiteral("#000000");
    if (type.contains(QLatin1String("info"), Qt::CaseInsensitive)
        || type.contains(QLatin1String("trace"), Qt::CaseInsensitive)
        || type.contains(QLatin1String("debug"), Qt::CaseInsensitive))
        type = QStringLiteral("Сообщение");
    if (type.contains(QLatin1String("error"), Qt::CaseInsensitive)) {
        color = QStringLiteral("#ff0000");
        type = QStringLiteral("Ошибка");
    }
    if (type.contains(QLatin1String("warn"), Qt::CaseInsensitive)) {
        color = QStringLiteral("#808000");
        type = QStringLiteral("Предупреждение");
    }

    out->dateTime = parseStamp(line);
    out->type = type;
    out->message = line.mid(sep + 3);
    out->color = color;
    return true;
}

LogViewItem::LogViewItem(const QString &line, QObject *parent)
    : QObject(parent)
{
    parseLogRecordLine(line, &record_);
}

} // namespace Vorlen::Shared::Gui2
