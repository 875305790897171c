/*
 * Runs one vorlenctl invocation from the argument list to an exit code, stopping as soon as the
 * subcommand needs nothing more. Parsing and help come first, then the data folder, settings and a
 * file logger published for the run. log and integrity return before the registration database is
 * opened, and list and info return before this computer must be registered. The remaining device
 * subcommands get a CtlContext bundling options, settings, manager, channel opener, secret sources
 * and output, and are dispatched through runDeviceCommand. Every path except printed help ends in
 * output.finish.
 */
#include "CtlMain.h"

#include "AuthServerManager.h"
#include "CtlDevices.h"
#include "CtlOperations.h"
#include "CtlRecords.h"
#include "FileLogger.h"
#include "ILog.h"
#include "SettingsControl.h"
#include "Startup.h"
#include "VorlenDeviceChannel.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <memory>

#include <unistd.h>

namespace Vorlen::Ctl {

namespace {

using Core::AuthenticationServer::AuthServerManager;
using Core::AuthenticationServer::OperationError;

// The subcommands still possible once list and info have returned; the assertion before dispatch
// checks the command against this list.
const QStringList kDeviceCommands = {QStringLiteral("open"),       QStringLiteral("register"),
                                     QStringLiteral("add-computer"), QStringLiteral("cancel"),
                                     QStringLiteral("change-pin"), QStringLiteral("unlock")};

// Publishes the logger for the run and takes it back on every path.
class LogScope {
public:
    explicit LogScope(ILog *log) { globalLog.store(log); }
    // The destructor clears the pointer on any return from runCtl. The scope is declared after the
    // FileLogger, so it is destroyed first and the published pointer never outlives the logger.
    ~LogScope() { globalLog.store(nullptr); }
    LogScope(const LogScope &) = delete;
    LogScope &operator=(const LogScope &) = delete;
};

// JSON entries and human lines are built in one pass, so both follow the order of
// connectedDevices. Server records are left out. No devices still sets "devices" to an empty
// array.
ExitCode runList(const QList<ConnectedDevice> &devices, const RegisteredHere &registered, CtlOutput &output)
{
    QJsonArray array;
    for (const ConnectedDevice &device : devices) {
        array.append(deviceJson(device, registered, false));
        output.line(deviceLine(device, registered));
    }
    if (devices.isEmpty())
        output.line(QStringLiteral("Ворлены не подключены."));
    output.set(QStringLiteral("devices"), array);
    return ExitSuccess;
}

ExitCode runInfo(const ConnectedDevice &device, const RegisteredHere &registered, CtlOutput &output)
{
    // Every field of the device's JSON, server records included, is copied into the output, so
    // --json carries the same object the lines below are read from.
    const QJsonObject object = deviceJson(device, registered, true);
    for (auto it = object.begin(); it != object.end(); ++it)
        output.set(it.key(), it.value());
    const VorlenDeviceList::Info &info = device.info;
    output.line(QStringLiteral("Серийный номер: %1").arg(info.serialNumberText()));
    output.line(QStringLiteral("Имя:            %1").arg(info.nameText()));
    output.line(QStringLiteral("Тип:            %1").arg(info.type));
    output.line(QStringLiteral("Состояние:      %1").arg(stateName(device, registered)));
    output.line(QStringLiteral("PIN-код:        %1").arg(info.usePassword() ? QStringLiteral("да") : QStringLiteral("нет")));
    output.line(QStringLiteral("Путь:           %1").arg(QString::fromStdString(device.path)));
    for (const QJsonValue &server : object.value(QStringLiteral("servers")).toArray()) {
        const QJsonObject entry = server.toObject();
        // Server ids come back as JSON doubles and are printed as ten hexadecimal digits padded
        // with zeros; an id of 255 prints as 00000000ff.
        output.line(QStringLiteral("Сервер:         %1  %2")
                        .arg(static_cast<qulonglong>(entry.value(QStringLiteral("id")).toDouble()), 10, 16, QLatin1Char('0'))
                        .arg(entry.value(QStringLiteral("name")).toString()));
    }
    return ExitSuccess;
}

} // namespace

int runCtl(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    const Options &options = parsed.options;
    CtlOutput output(options.json, out, err);
    // A parse error wins over --help. The hint names the command when one was read, e.g.
    // "vorlenctl register --help".
    if (!parsed.error.isEmpty()) {
        output.error(parsed.error);
        output.notice(QStringLiteral("Справка: vorlenctl%1 --help")
                          .arg(options.command.isEmpty() ? QString() : QLatin1Char(' ') + options.command));
        return output.finish(ExitUsage);
    }
    if (options.help) {
        out << helpText(options.command) << '\n';
        return ExitSuccess;
    }
    // With --json the code appears only when the output finishes, after the confirmation prompt
    // would already have asked for its last digits, so register --json is refused unless
    // --no-confirm is given.
    if (options.command == QLatin1String("register") && options.json && !options.noConfirm) {
        output.error(QStringLiteral("register --json выводит код только в конце: добавьте --no-confirm"));
        return output.finish(ExitUsage);
    }

    // The agent's data folder, settings and program log.
    const QString dataFolder = Console::dataFolderPath();
    QString folderError;
    // Only the message text of a folder failure is kept; the callback's first argument is ignored.
    if (!Console::ensureDataFolder(dataFolder, [&folderError](const QString &, const QString &text) { folderError = text; })) {
        output.error(folderError);
        return output.finish(ExitDatabase);
    }
    auto settings = std::make_shared<SettingsControl>(dataFolder);
    FileLogger logger(Console::workstationLogPath(dataFolder).toStdString(), logLevelFromName(settings->logLevel()),
                      nullptr);
    LogScope logScope(&logger);

    // log and integrity need neither the registration database nor a device.
    if (options.command == QLatin1String("log"))
        return output.finish(runLog(options, Console::workstationLogPath(dataFolder), output));
    if (options.command == QLatin1String("integrity"))
        return output.finish(runIntegrity(*settings, QCoreApplication::applicationDirPath(), output));

    // A database that cannot be opened ends the run with ExitDatabase before any device is
    // enumerated.
    std::shared_ptr<AuthServerManager> manager;
    try {
        manager = std::make_shared<AuthServerManager>(settings->dbPath().toStdString());
    } catch (const OperationError &error) {
        output.error(QStringLiteral("база данных регистрации: %1").arg(QString::fromUtf8(error.detail())));
        return output.finish(ExitDatabase);
    }
    // The lambda captures manager by reference and is valid only while this function runs.
    const RegisteredHere registered = [&manager](std::uint32_t serial) { return manager->isDeviceRegistered(serial); };

    const QList<ConnectedDevice> devices = connectedDevices();
    if (options.command == QLatin1String("list"))
        return output.finish(runList(devices, registered, output));

    // Every command that reaches this point takes DEVICE, so parseCommandLine has already made
    // options.device non-empty.
    const DeviceChoice choice = chooseDevice(options.device, devices);
    if (choice.exit != ExitSuccess) {
        output.error(choice.error);
        return output.finish(choice.exit);
    }
    if (options.command == QLatin1String("info"))
        return output.finish(runInfo(choice.device, registered, output));

    // The device subcommands need this computer's own registration; info works without it.
    if (!manager->isAuthServerRegistered()) {
        output.error(QStringLiteral("компьютер не зарегистрирован: запустите агент один раз"));
        return output.finish(ExitDatabase);
    }
    SecretSource secrets(options.secretFd);
    // The confirmation of a registration code always comes from standard input, even when secrets
    // come from --secret-fd.
    SecretSource confirmation(STDIN_FILENO);
    CtlContext context;
    context.options = options;
    context.settings = settings;
    context.manager = manager;
    context.openChannel = VorlenDeviceChannel::opener();
    context.secrets = &secrets;
    context.confirmation = &confirmation;
    context.output = &output;
    Q_ASSERT(kDeviceCommands.contains(options.command));
    return output.finish(runDeviceCommand(context, choice.device));
}

} // namespace Vorlen::Ctl
