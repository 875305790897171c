// Feeds arbitrary text (UTF-8, as read from the log file) to the viewer's record parser.
#include "LogViewItem.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    Vorlen::Shared::Gui2::LogViewRecord record;
    const bool parsed = Vorlen::Shared::Gui2::parseLogRecordLine(line, &record);
    if (parsed != Vorlen::Shared::Gui2::isLogRecordLine(line))
        std::abort();
    if (parsed && record.type.isEmpty())
        std::abort();
    return 0;
}
