// Log records in compact form: the rows of the event log viewer, and the batches a loader
// thread prepares for it.
//
// A record takes 24 bytes plus its message as UTF-8 in one shared buffer: the time as
// milliseconds since the epoch with its offset from UTC, the type and colour as an index
// into a small table (a log has a handful of distinct levels), the message as a slice of
// the buffer. The strings the view asks for are built when it asks.
#pragma once

#include "LogViewItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>

namespace Vorlen::Shared::Gui2 {

class LogViewRows {
public:
    // Adds a record at the end; false (nothing added) when the message buffer is full (4 GiB)
    // or the record's type and colour would be the 256th distinct pair.
    bool append(const LogViewRecord &record);
    // Adds all of `other`'s records at the end, in their order; false when they do not fit.
    bool append(const LogViewRows &other);
    // Whether append(other) succeeds.
    bool canAppend(const LogViewRows &other) const;
    void clear();
    // Frees spare capacity (after the last batch of a load).
    void squeeze();

    qsizetype size() const { return rows_.size(); }
    bool isEmpty() const { return rows_.isEmpty(); }

    // Values of record i (0 <= i < size()).
    QDateTime dateTime(qsizetype i) const;
    QString type(qsizetype i) const { return kinds_.at(rows_.at(i).kind).type; }
    QString color(qsizetype i) const { return kinds_.at(rows_.at(i).kind).color; }
    QString message(qsizetype i) const;

    // Orderings of records i and j without building strings, the same as comparing their
    // values: date-times (an invalid one before every valid one), types and messages as
    // QString does (by UTF-16 code units).
    bool timeLess(qsizetype i, qsizetype j) const { return rows_.at(i).msecs < rows_.at(j).msecs; }
    bool typeLess(qsizetype i, qsizetype j) const { return type(i) < type(j); }
    bool messageLess(qsizetype i, qsizetype j) const;

private:
    static constexpr qint64 InvalidTime = INT64_MIN;

    struct Row {
        qint64 msecs;          // since the epoch, UTC; InvalidTime for an invalid date-time
        std::int32_t offset;   // seconds east of UTC the record's local time had
        std::uint32_t message; // start of the message in text_
        std::uint32_t length;  // its UTF-8 length
        std::uint8_t kind;     // index into kinds_
    };
    struct Kind {
        QString type, color;
    };

    int kindOf(const QString &type, const QString &color);

    QList<Row> rows_;
    QByteArray text_;
    QList<Kind> kinds_;
};

} // namespace Vorlen::Shared::Gui2
