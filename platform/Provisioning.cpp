/*
 * Supplies the shared keys and server PIN. loadProvisioning starts from the built-in defaults and
 * reads group provisioning of an INI file, and readKey and the PIN check replace only the entries
 * that pass validation. A missing file, a missing entry or a malformed value therefore keeps its
 * default, so a caller always gets a complete set. provisioning reads the file again on every
 * call, so changes to the file are picked up without a restart.
 */
#include "Provisioning.h"

#include <QByteArray>
#include <QFileInfo>
#include <QSettings>

#include <cstdlib>

namespace Vorlen::Platform {

namespace {

constexpr Key32 kWrappingKey = {
    0x5a, 0x1f, 0x93, 0xc4, 0x27, 0x8e, 0x61, 0xb0, 0x3d, 0xe2, 0x75, 0x0c, 0x9b, 0x46, 0xd8, 0x21,
    0xf7, 0x6a, 0x14, 0xc9, 0x82, 0x3b, 0xe5, 0x50, 0x0e, 0xa7, 0x39, 0xdc, 0x68, 0x13, 0xbf, 0x94};
constexpr Key32 kRegistrationMasterA = {
    0x3c, 0x91, 0x07, 0xfe, 0x52, 0xa8, 0x1d, 0x64, 0xe9, 0x30, 0x8b, 0x47, 0xc2, 0x15, 0x7a, 0xd3,
    0x6e, 0x09, 0xb4, 0x58, 0x23, 0xcf, 0x96, 0x41, 0xfa, 0x0d, 0x72, 0xa5, 0x1b, 0xe8, 0x34, 0x8f};
constexpr Key32 kRegistrationMasterB = {
    0xa1, 0x4e, 0xd7, 0x28, 0x95, 0x6c, 0x03, 0xba, 0x5f, 0xe0, 0x37, 0x89, 0x12, 0xc6, 0x7d, 0x2a,
    0xb3, 0x58, 0xef, 0x04, 0x61, 0x9d, 0x2c, 0xf5, 0x86, 0x3a, 0xd1, 0x0b, 0x74, 0xc8, 0x19, 0x6d};
constexpr Key32 kServerIdKey = {
    0x71, 0xc3, 0x2e, 0x95, 0x08, 0xbd, 0x64, 0xf1, 0x4a, 0x17, 0xe6, 0x83, 0x3f, 0xd0, 0x59, 0xac,
    0x26, 0x9b, 0x70, 0x0d, 0xe4, 0x52, 0xcb, 0x38, 0x87, 0x1e, 0xfa, 0x63, 0xb9, 0x05, 0xd6, 0x4c};
constexpr const char *kDefaultServerPin = "491725";

void readKey(const QSettings &ini, const char *name, Key32 &key)
{
    const QString text = ini.value(QLatin1String(name)).toString().trimmed();
    // After trimming, the text must be exactly 64 characters; anything else leaves key at its
    // default.
    if (text.size() != 64)
        return;
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    // fromHex skips characters that are not hex, so the decoded bytes are encoded again and
    // compared with the lowercased text to reject any stray character. For example, two letters z
    // followed by 62 hex digits decode to 31 bytes and are rejected.
    if (bytes.size() != 32 || bytes.toHex() != text.toLower().toLatin1())
        return; // not all hex digits
    // The key is overwritten only after the whole text has been checked, so a rejected value never
    // leaves a half-written key.
    for (int i = 0; i < 32; ++i)
        key[static_cast<size_t>(i)] = static_cast<std::uint8_t>(bytes[i]);
}

} // namespace

void ProvisioningValues::wipe()
{
    // The bytes are written through volatile pointers so that the zeroing is not dropped as a dead
    // store. The PIN characters are handled the same way before the string is emptied.
    for (Key32 *k : {&wrappingKey, &registrationMasterA, &registrationMasterB, &serverIdKey}) {
        volatile std::uint8_t *p = k->data();
        for (size_t i = 0; i < k->size(); ++i)
            p[i] = 0;
    }
    for (char &c : defaultServerPin)
        *static_cast<volatile char *>(&c) = 0;
    defaultServerPin.clear();
}

ProvisioningValues defaultProvisioning()
{
    ProvisioningValues v;
    v.wrappingKey = kWrappingKey;
    v.registrationMasterA = kRegistrationMasterA;
    v.registrationMasterB = kRegistrationMasterB;
    v.serverIdKey = kServerIdKey;
    v.defaultServerPin = kDefaultServerPin;
    return v;
}

std::string provisioningFilePath()
{
    const char *env = std::getenv("VORLEN_PROVISIONING");
    if (env && *env)
        return env;
    return "/etc/vorlen/provisioning.ini";
}

ProvisioningValues loadProvisioning(const std::string &path)
{
    ProvisioningValues v = defaultProvisioning();
    const QString file = QString::fromStdString(path);
    // A missing path, or one that names something other than a regular file, returns the defaults
    // without opening QSettings.
    if (!QFileInfo(file).isFile())
        return v;
    QSettings ini(file, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("provisioning"));
    readKey(ini, "wrapping_key", v.wrappingKey);
    readKey(ini, "registration_master_a", v.registrationMasterA);
    readKey(ini, "registration_master_b", v.registrationMasterB);
    readKey(ini, "server_id_key", v.serverIdKey);
    const QString pin = ini.value(QStringLiteral("default_server_pin")).toString().trimmed();
    // The PIN must be six ASCII digits. isDigit alone would also accept digits from other scripts,
    // so the code point must also be below 128.
    bool digits = pin.size() == 6;
    for (QChar c : pin)
        digits = digits && c.isDigit() && c.unicode() < 128;
    if (digits)
        v.defaultServerPin = pin.toStdString();
    ini.endGroup();
    return v;
}

ProvisioningValues provisioning()
{
    return loadProvisioning(provisioningFilePath());
}

} // namespace Vorlen::Platform
