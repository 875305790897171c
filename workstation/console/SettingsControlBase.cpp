#include "SettingsControlBase.h"

#include <QSettings>

namespace {

QString configPathFor(const QString &folder)
{
    return SettingsControlBase::endsWithSeparator(folder) ? folder + QStringLiteral("config.ini")
                                                          : folder + QStringLiteral("/config.ini");
}

} // namespace

SettingsControlBase::SettingsControlBase(const QString &folder)
    : configPath_(configPathFor(folder)), folder_(folder), settings_(openSettings())
{
}

SettingsControlBase::~SettingsControlBase() = default;

QString SettingsControlBase::configPath() const
{
    return configPath_;
}

QString SettingsControlBase::folder() const
{
    return folder_;
}

bool SettingsControlBase::endsWithSeparator(const QString &path)
{
    // Only "/" separates folders here; a trailing backslash is part of a Linux file name,
    // so a folder ending in one still gets "/" before its files.
#ifdef Q_OS_WIN
    return path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'));
#else
    return path.endsWith(QLatin1Char('/'));
#endif
}

std::shared_ptr<QSettings> SettingsControlBase::openSettings() const
{
    return std::make_shared<QSettings>(configPath_, QSettings::IniFormat);
}
