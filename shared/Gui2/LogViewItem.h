// One line of the program log, parsed for the event log viewer.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

namespace Vorlen::Shared::Gui2 {

// The values shown for one log record: local time to the millisecond, the level as the
// viewer names it, the message and the colour of the row text (#rrggbb).
struct LogViewRecord {
    QDateTime dateTime;
    QString type;
    QString message;
    QString color;
};

// True when the line is a log record the viewer shows: "dd/MM/yy hh:mm:ss.zzz [LEVEL] - text"
// with one of the six level names, matched as a whole and case-sensitively.
bool isLogRecordLine(const QString &line);

// Parses a log record line into its values; false (and out untouched) for a line that is
// empty or not a log record. A date or time that does not exist leaves dateTime invalid.
bool parseLogRecordLine(const QString &line, LogViewRecord *out);

class LogViewItem : public QObject {
    Q_OBJECT
public:
    // Parses the line; a line that is not a record leaves every value empty.
    explicit LogViewItem(const QString &line, QObject *parent = nullptr);

    const QDateTime &dateTime() const { return record_.dateTime; }
    const QString &type() const { return record_.type; }
    const QString &message() const { return record_.message; }
    const QString &color() const { return record_.color; }
    const LogViewRecord &record() const { return record_; }

signals:
    void dataChanged();

private:
    LogViewRecord record_;
};

} // namespace Vorlen::Shared::Gui2
