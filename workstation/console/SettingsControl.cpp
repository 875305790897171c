#include "SettingsControl.h"

#include "RegistryTree.h"
#include "UsbFilterValue.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <utility>

namespace {

using Vorlen::Platform::RegistryRoot;

// Key of the USB storage filter below HKEY_USERS, and its value.
const std::string &kFilterKey = Vorlen::Protection::UsbFilterValue::kKey;
const std::string &kFilterValue = Vorlen::Protection::UsbFilterValue::kValueName;
constexpr std::uint8_t kFilterOn = Vorlen::Protection::UsbFilterValue::kOn;
constexpr std::uint8_t kFilterOff = Vorlen::Protection::UsbFilterValue::kOff;

// The text of a value as written in the file. The INI reader turns an unquoted value with
// commas into a list (dropping blanks around the commas); it is joined back with commas so
// that a path holding a comma still works. A value the reader decoded into some other type
// (an "@Variant(...)" blob) counts as missing.
QString textValue(const QSettings &ini, const QString &key, const QString &fallback)
{
    const QVariant v = ini.value(key);
    if (!v.isValid())
        return fallback;
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::QStringList:
        return v.toStringList().join(QLatin1Char(','));
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.canConvert<QString>() ? v.toString() : fallback;
    }
}

// Unsigned decimal number; a text that is not one, or is out of range, gives 0.
std::uint32_t unsignedValue(const QString &text)
{
    return text.toUInt();
}

// True unless the text, lower-cased, is empty, "0" or "false".
bool boolValue(const QString &text)
{
    return QVariant(text).toBool();
}

} // namespace

SettingsControl::SettingsControl(const QString &folder)
    : SettingsControlBase(folder),
      folderWithSeparator_(endsWithSeparator(folder) ? folder : folder + QLatin1Char('/'))
{
    read();
}

SettingsControl::~SettingsControl() = default;

bool SettingsControl::isExternallyManaged() const
{
    return false;
}

void SettingsControl::beforeReload() {}

void SettingsControl::afterReload() {}

void SettingsControl::read()
{
    // The INI reader keeps a current group, so it is used by one thread at a time; the
    // values change together under the same lock, so no reader sees a mix of old and new.
    std::lock_guard lock(mutex_);
    QSettings &ini = *settings_;
    ini.beginGroup(QStringLiteral("MAIN"));
    db_ = textValue(ini, QStringLiteral("db"), folderWithSeparator_ + QStringLiteral("sm.db"));
    systrayTimeout_ = unsignedValue(textValue(ini, QStringLiteral("systray_timeout"), QStringLiteral("10000")));
    guiDebug_ = boolValue(textValue(ini, QStringLiteral("gui_debug"), QStringLiteral("false")));
    qmlSubfolder_ = textValue(ini, QStringLiteral("qml_subfolder"), QStringLiteral("qml/base"));
    ini.endGroup();
    ini.beginGroup(QStringLiteral("log"));
    logLevel_ = textValue(ini, QStringLiteral("log_level"), QStringLiteral("info"));
    ini.endGroup();
}

void SettingsControl::reload()
{
    beforeReload();
    std::shared_ptr<QSettings> fresh = openSettings();
    std::shared_ptr<QSettings> old;
    {
        std::lock_guard lock(mutex_);
        old = std::exchange(settings_, fresh);
    }
    old.reset(); // released outside the lock
    read();
    afterReload();
}

bool SettingsControl::hasGroup(const QString &name) const
{
    std::lock_guard lock(mutex_);
    return settings_->childGroups().contains(name, Qt::CaseSensitive);
}

QString SettingsControl::dbPath() const
{
    std::lock_guard lock(mutex_);
    return db_;
}

QString SettingsControl::logLevel() const
{
    std::lock_guard lock(mutex_);
    return logLevel_;
}

std::uint32_t SettingsControl::systrayTimeout() const
{
    std::lock_guard lock(mutex_);
    return systrayTimeout_;
}

bool SettingsControl::guiDebug() const
{
    std::lock_guard lock(mutex_);
    return guiDebug_;
}

QString SettingsControl::qmlSubfolder() const
{
    std::lock_guard lock(mutex_);
    return qmlSubfolder_;
}

QString SettingsControl::folderWithSeparator() const
{
    return folderWithSeparator_;
}

bool SettingsControl::usbFilterInstalled() const
{
    return Vorlen::Platform::regKeyExists(RegistryRoot::Users, kFilterKey);
}

bool SettingsControl::usbFilterEnabled() const
{
    using namespace Vorlen::Platform;
    if (regKeyExists(RegistryRoot::Users, kFilterKey)) {
        std::uint8_t value = kFilterOff;
        if (regReadByte(RegistryRoot::Users, kFilterKey, kFilterValue, value))
            return value == kFilterOn;
        regWriteByte(RegistryRoot::Users, kFilterKey, kFilterValue, kFilterOff);
        return false;
    }
    if (regCreateKeyPath(RegistryRoot::Users, kFilterKey))
        regWriteByte(RegistryRoot::Users, kFilterKey, kFilterValue, kFilterOff);
    return false;
}

void SettingsControl::setUsbFilterEnabled(bool on) const
{
    Vorlen::Platform::regWriteByte(RegistryRoot::Users, kFilterKey, kFilterValue, on ? kFilterOn : kFilterOff);
}
