/*
 * Stores log records compactly and compares them without building strings. Each append adds the
 * message's UTF-8 bytes to one shared buffer, plus a fixed-size row. The row holds the message's
 * offset and length, the time as UTC milliseconds with its offset, and an index that kindOf finds
 * in a table of distinct type and colour pairs. Merging another store remaps its kind indices into
 * this table and shifts its message offsets by this buffer's size. The accessors rebuild QDateTime
 * and QString on each call.
 */
#include "LogViewRows.h"

#include <algorithm>
#include <limits>

namespace Vorlen::Shared::Gui2 {

namespace {
// Offsets and lengths in Row are 32-bit, so the buffer may not grow past their range.
constexpr qsizetype MaxText = std::numeric_limits<std::uint32_t>::max();
// Row::kind is one byte, so indices 0..255 give 256 pairs at most.
constexpr qsizetype MaxKinds = 256;
// The code point starting at p (valid UTF-8: it was encoded from a QString).
char32_t decodeAt(const unsigned char *p)
{
    // Lead byte below 0x80 is one byte, below 0xE0 two, below 0xF0 three, else four; for example
    // D1 8F gives (0x11 << 6) | 0x0F = U+044F.
    if (p[0] < 0x80)
        return p[0];
    if (p[0] < 0xE0)
        return (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
    if (p[0] < 0xF0)
        return (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    return (p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
}

// The first UTF-16 code unit of a code point.
char32_t firstUnit(char32_t c)
{
    // A code point above U+FFFF yields its high surrogate; U+1F600 gives 0xD800 + (0xF600 >> 10) =
    // 0xD83D.
    return c >= 0x10000 ? 0xD800 + ((c - 0x10000) >> 10) : c;
}

} // namespace

int LogViewRows::kindOf(const QString &type, const QString &color)
{
    for (qsizetype k = 0; k < kinds_.size(); ++k) {
        if (kinds_.at(k).type == type && kinds_.at(k).color == color)
            return static_cast<int>(k);
    }
    // -1 tells the caller the table is full and the record must be refused.
    if (kinds_.size() == MaxKinds)
        return -1;
    kinds_.append({type, color});
    return static_cast<int>(kinds_.size() - 1);
}

bool LogViewRows::append(const LogViewRecord &record)
{
    const QByteArray message = record.message.toUtf8();
    // Both checks run before anything changes, and the size check runs first, so a refused message
    // also leaves the kind table as it was.
    if (text_.size() + message.size() > MaxText)
        return false;
    const int kind = kindOf(record.type, record.color);
    if (kind < 0)
        return false;
    // The row starts as InvalidTime, the smallest qint64, so timeLess puts an invalid date-time
    // before every valid one.
    Row row{InvalidTime, 0, static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(message.size()),
            static_cast<std::uint8_t>(kind)};
    if (record.dateTime.isValid()) {
        row.msecs = record.dateTime.toMSecsSinceEpoch();
        row.offset = record.dateTime.offsetFromUtc();
    }
    text_.append(message);
    rows_.append(row);
    return true;
}

bool LogViewRows::canAppend(const LogViewRows &other) const
{
    if (text_.size() + other.text_.size() > MaxText)
        return false;
    // If both tables together hold at most 256 pairs, they fit even if none is shared. Otherwise
    // the other's pairs not yet known are counted; for example 250 held plus 10 others, 7 of them
    // known, gives 253, which fits.
    if (kinds_.size() + other.kinds_.size() <= MaxKinds)
        return true;
    qsizetype added = 0;
    for (const Kind &k : other.kinds_) {
        bool known = false;
        for (const Kind &mine : kinds_)
            known = known || (mine.type == k.type && mine.color == k.color);
        added += known ? 0 : 1;
    }
    return kinds_.size() + added <= MaxKinds;
}

bool LogViewRows::append(const LogViewRows &other)
{
    if (!canAppend(other))
        return false;
    // Translates the other store's kind index to this one's; canAppend has just ensured that
    // kindOf finds or adds every pair.
    std::uint8_t map[MaxKinds];
    for (qsizetype k = 0; k < other.kinds_.size(); ++k) {
        const int kind = kindOf(other.kinds_.at(k).type, other.kinds_.at(k).color);
        if (kind < 0)
            return false;
        map[k] = static_cast<std::uint8_t>(kind);
    }
    // Taken before text_ grows: a merged row at offset 5 becomes 105 when 100 bytes were already
    // held.
    const auto base = static_cast<std::uint32_t>(text_.size());
    text_.append(other.text_);
    rows_.reserve(rows_.size() + other.rows_.size());
    for (Row row : other.rows_) {
        row.message += base;
        row.kind = map[row.kind];
        rows_.append(row);
    }
    return true;
}

void LogViewRows::clear()
{
    rows_.clear();
    text_.clear();
    kinds_.clear();
}

void LogViewRows::squeeze()
{
    rows_.squeeze();
    text_.squeeze();
}

QDateTime LogViewRows::dateTime(qsizetype i) const
{
    const Row &row = rows_.at(i);
    if (row.msecs == InvalidTime)
        return {};
    // Rebuilt with the stored offset, so it shows the same local time the record was parsed with.
    return QDateTime::fromMSecsSinceEpoch(row.msecs, Qt::OffsetFromUTC, row.offset);
}

QString LogViewRows::message(qsizetype i) const
{
    const Row &row = rows_.at(i);
    return QString::fromUtf8(text_.constData() + row.message, row.length);
}

bool LogViewRows::messageLess(qsizetype i, qsizetype j) const
{
    const Row &a = rows_.at(i), &b = rows_.at(j);
    const auto *pa = reinterpret_cast<const unsigned char *>(text_.constData()) + a.message;
    const auto *pb = reinterpret_cast<const unsigned char *>(text_.constData()) + b.message;
    const std::uint32_t common = std::min(a.length, b.length);
    std::uint32_t p = 0;
    while (p < common && pa[p] == pb[p])
        ++p;
    // One message is a prefix of the other (or both are equal): the shorter one comes first.
    if (p == common)
        return a.length < b.length;
    // UTF-8 byte order is code point order; UTF-16 differs from it only where a code point
    // above U+FFFF (a surrogate pair) meets one in U+E000..U+FFFF. Compare the differing
    // code points as their first UTF-16 units, then (same high surrogate) as code points.
    while (p > 0 && (pa[p] & 0xC0) == 0x80)
        --p;
    const char32_t ca = decodeAt(pa + p), cb = decodeAt(pb + p);
    const char32_t ua = firstUnit(ca), ub = firstUnit(cb);
    // U+1F600 against U+FF01: the UTF-8 order puts U+1F600 after, but its first unit 0xD83D is
    // below 0xFF01, so it comes first, as QString orders them.
    return ua != ub ? ua < ub : ca < cb;
}

} // namespace Vorlen::Shared::Gui2
