// vorlen-demo-prepare: sets up the registration database of a demonstration. It registers
// the computer as authentication server (version 1.1, the default server PIN) and registers
// one connected device on it with the PIN given, as a user of the agent would have done.
//
//   vorlen-demo-prepare --db FILE --computer NAME --device PATH --serial N --name TEXT [--pin PIN]
#include "AuthServerManager.h"
#include "OperationRun.h"
#include "VorlenDeviceChannel.h"
#include "DeviceRequests.h"
#include "GostMac.h"
#include "GostSboxes.h"
#include "GostWipe.h"
#include "ProgramVersion.h"
#include "Provisioning.h"
#include "RunParams.h"
#include "SMDBManager.h"
#include "SoftRandom.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

using namespace Vorlen::Core::AuthenticationServer;

namespace {

// Builds a new authentication-server record and stores it: a random key and random state, the
// default server PIN, a description built from the computer name, and an id computed as a GOST MAC
// of that description. It then sets the database version to 1.1.
void registerServer(AuthServerManager &manager, const QString &computer)
{
    AuthServerRecord record{};
    SoftRandom random;
    auto key = random.generate(32);
    std::copy(key.begin(), key.end(), record.key);
    auto state = random.generate(32);
    std::copy(state.begin(), state.end(), record.rnd_state);
    // The random vectors are wiped once they have been copied into the record, so their bytes do
    // not linger after registration.
    gostWipe(key.data(), key.size());
    gostWipe(state.data(), state.size());

    Vorlen::Platform::ProvisioningValues provisioning = Vorlen::Platform::provisioning();
    // The PIN field is filled with 0xFF first, so a default PIN shorter than the field ends in
    // 0xFF bytes; a longer one is cut to the field's size.
    std::memset(record.pin, 0xFF, sizeof record.pin);
    std::memcpy(record.pin, provisioning.defaultServerPin.data(),
                std::min(provisioning.defaultServerPin.size(), sizeof record.pin));
    std::memset(record.description, ' ', 32);
    // For the computer name "demo" the text is "demo:0000"; at most 64 bytes of it are copied into
    // the description.
    const QByteArray text = (computer + QStringLiteral(":0000")).toUtf8();
    std::memcpy(record.description, text.constData(), std::min<std::size_t>(text.size(), 64));
    record.id = gostMac(provisioning.serverIdKey.data(), ProtocolSboxes, record.description, 64);
    // The provisioning values are wiped only after the server id key has been used for the MAC.
    provisioning.wipe();

    manager.registerAuthServer(record);
    gostWipe(&record, sizeof record);

    DbVersion version;
    version.major = 1;
    version.minor = 1;
    manager.database().setVersion(version);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QString::fromLatin1(Vorlen::BuildInfo::kVersionText));
    QCommandLineParser parser;
    parser.setApplicationDescription("Prepares the registration database of a demonstration.");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {"db", "Registration database file.", "file"},
        {"computer", "Name of this computer as authentication server.", "name"},
        {"device", "Interface path of the device to register.", "path"},
        {"serial", "Serial number of that device.", "number"},
        {"name", "Device name.", "text"},
        {"pin", "PIN of the device (none: a device without PIN).", "pin"},
    });
    // Help and version on stdout with status 0; a bad command line on stderr with status 2.
    const bool parsed = parser.parse(QCoreApplication::arguments());
    // Help is checked only when parsing succeeded, so a bad option given together with --help
    // still gets the error text and status 2.
    if (parsed && parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parsed && parser.isSet("version")) {
        std::fputs(Vorlen::Util::programVersionText("vorlen-demo-prepare").c_str(), stdout);
        return 0;
    }
    // Positional arguments are refused; --computer, --name and --pin may be left out.
    if (!parsed || !parser.positionalArguments().isEmpty() || !parser.isSet("db") || !parser.isSet("device")
        || !parser.isSet("serial")) {
        const QString why = !parsed ? parser.errorText() : QStringLiteral("--db, --device and --serial are required");
        std::fprintf(stderr, "vorlen-demo-prepare: %s\n\n%s", qPrintable(why), qPrintable(parser.helpText()));
        return 2;
    }

    try {
        AuthServerManager manager(parser.value("db").toStdString());
        // A database that already has a server keeps its record; only the device registration
        // below runs again.
        if (!manager.isAuthServerRegistered())
            registerServer(manager, parser.value("computer").isEmpty() ? QStringLiteral("demo") : parser.value("computer"));

        AuthServerRecord server{};
        manager.readAuthServer(server);
        const std::string devicePath = parser.value("device").toStdString();
        RegistrationParams params;
        // toUInt gives 0 for text that is not a number, and that 0 is then used as the device id.
        params.deviceId = parser.value("serial").toUInt();
        const QByteArray pin = parser.value("pin").toLatin1();
        // Example: --pin 1234 gives the four bytes of "1234" followed by twelve 0xFF bytes;
        // without --pin the sixteen bytes are filled with 0x00 instead. A PIN longer than 16 bytes
        // is cut at 16.
        params.devicePin.fill(pin.isEmpty() ? 0x00 : 0xFF);
        std::memcpy(params.devicePin.data(), pin.constData(), std::min<std::size_t>(pin.size(), 16));
        // The server PIN comes from the stored record, so a database registered earlier uses its
        // own PIN rather than the provisioning default.
        std::memcpy(params.serverPin.data(), server.pin, 16);
        gostWipe(&server, sizeof server);
        const QByteArray name = parser.value("name").toUtf8();
        // At most 64 bytes of the UTF-8 device name are copied.
        std::memcpy(params.description.data(), name.constData(), std::min<std::size_t>(name.size(), 64));
        params.time = RegistrationTime::now();
        // The device computes its protocol keys with the calendar date: hand it over first,
        // as the agent does when a device arrives.
        sendDateTime(devicePath);
        // runOnDevice opens the device's channel through the opener and passes it to
        // primaryRegistration; a failed outcome ends with status 1 and prints its failure code.
        const auto outcome = runOnDevice<RegistrationOutput>(
            VorlenDeviceChannel::opener(), devicePath,
            [&](DeviceChannel &channel) { return manager.primaryRegistration(channel, params); });
        if (!outcome.ok()) {
            std::fprintf(stderr, "vorlen-demo-prepare: registration failed (code %d)\n",
                         static_cast<int>(outcome.failure.code));
            return 1;
        }
    } catch (const std::exception &error) {
        // Failures from the database or the device, including a failure to open the database file,
        // end with status 1 and their message.
        std::fprintf(stderr, "vorlen-demo-prepare: %s\n", error.what());
        return 1;
    }
    return 0;
}
