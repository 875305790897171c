/*
 * Carries out the six device subcommands on one chosen device. runDeviceCommand builds a
 * DeviceCommand, which records the serial and path in the output and dispatches on the command
 * name. Each handler checks the device record where needed and reads its secrets through the
 * context's SecretSource. It then runs the core operation inside runOnDevice with the context's
 * channel opener, writes log records and maps any failure to an exit code. Secret text is wiped
 * after it is turned into a PIN block or shown. Primary registration adds a confirmation step; if
 * it fails, the registration is reset on the device.
 */
#include "CtlOperations.h"

#include "AuthServerManager.h"
#include "CommandInput.h"
#include "ILog.h"
#include "OperationLogTexts.h"
#include "OperationRun.h"
#include "OperationTexts.h"
#include "PinCodeText.h"
#include "SettingsControl.h"
#include "VorlenDevice.h"

#include <QJsonValue>

#include <algorithm>
#include <functional>

namespace Vorlen::Ctl {

using namespace Core::AuthenticationServer;
namespace Texts = OperationLogTexts;

namespace {

// How many times the person may retype the code's last digits before the registration is
// rolled back.
constexpr int kConfirmTries = 3;
// The confirmation compares this many trailing characters of the registration code.
constexpr qsizetype kConfirmDigits = 4;

// The exit code of a failed operation.
ExitCode exitOf(const OperationFailure &failure, const std::string &path)
{
    // A device that failed to open is told apart by isDeviceHeld on its path: held by another
    // program gives ExitBusy, otherwise ExitNoDevice. Codes not listed give ExitFailed.
    switch (failure.code) {
    case ErrorCode::None:
        return ExitSuccess;
    case ErrorCode::DeviceOpen:
        return isDeviceHeld(path) ? ExitBusy : ExitNoDevice;
    case ErrorCode::NoDevice:
        return ExitNoDevice;
    case ErrorCode::DeviceSend:
    case ErrorCode::DeviceReceive:
        return ExitDeviceIo;
    case ErrorCode::Database:
        return ExitDatabase;
    default:
        return ExitFailed;
    }
}

// The reason shown beside the worker's text when the device could not be used.
QString exitReason(ExitCode exit)
{
    // Only busy and absent devices get an extra reason. Any other exit gives an empty string,
    // which failed() takes to mean no suffix.
    switch (exit) {
    case ExitBusy:
        return QStringLiteral("Ворлен занят другой программой (агентом?)");
    case ExitNoDevice:
        return QStringLiteral("Ворлен не подключен");
    default:
        return QString();
    }
}

class DeviceCommand {
public:
    // The device record is copied, so later rereads leave info_ as it was before the operation.
    // Name and serial text are computed once for messages and log records. Serial and path go into
    // the output before any handler runs, so failures report them too.
    DeviceCommand(CtlContext &context, const ConnectedDevice &device)
        : c_(context)
        , out_(*context.output)
        , info_(device.info)
        , name_(info_.nameText())
        , serial_(info_.serialNumberText())
    {
        // The serial number is stored as a JSON double.
        out_.set(QStringLiteral("serial"), static_cast<double>(info_.serialNumber));
        out_.set(QStringLiteral("path"), QString::fromStdString(info_.path));
    }

    ExitCode run()
    {
        // The name was already checked against kDeviceCommands. An unmatched name returns
        // ExitUsage without touching the device.
        const QString &command = c_.options.command;
        if (command == QLatin1String("open"))
            return open();
        if (command == QLatin1String("register"))
            return registerPrimary();
        if (command == QLatin1String("add-computer"))
            return provedByCode(false);
        if (command == QLatin1String("cancel"))
            return provedByCode(true);
        if (command == QLatin1String("change-pin"))
            return changePin(false);
        if (command == QLatin1String("unlock"))
            return changePin(true);
        return ExitUsage;
    }

private:
    template <typename Output, typename Run>
    Outcome<Output> onDevice(Run &&run)
    {
        // The channel is opened to this device's path through the context's opener and the
        // operation runs on it. Output is the operation's result type; NoOutput is used where
        // there is none.
        return runOnDevice<Output>(c_.openChannel, info_.path, std::forward<Run>(run));
    }

    // Reads one secret into a PIN block after `problemOf` accepts its text; the text is
    // wiped on every path.
    bool readSecret(const QString &prompt, const std::function<QString(const QString &)> &problemOf, PinBlock &block)
    {
        SecretBytes bytes;
        QString error;
        // When the read fails, the source's error is reported and block is left unchanged.
        if (!c_.secrets->read(prompt, bytes, error)) {
            out_.error(error);
            return false;
        }
        QString text = secretText(bytes);
        const QString problem = problemOf(text);
        // The block is filled only when problemOf returned an empty string. wipeText runs before
        // either return, so the text is wiped whether or not it was accepted.
        if (problem.isEmpty())
            block = pinBlockFromText(text);
        wipeText(text);
        if (!problem.isEmpty()) {
            out_.error(problem);
            return false;
        }
        return true;
    }

    // A new PIN: typed twice on the terminal, once from a descriptor.
    bool readNewPin(PinBlock &block)
    {
        if (!readSecret(QStringLiteral("Новый PIN-код"), CommandInput::pinProblem, block))
            return false;
        // A descriptor source yields the PIN once; only a terminal gets the second prompt.
        if (!c_.secrets->fromTerminal())
            return true;
        PinBlock again;
        if (!readSecret(QStringLiteral("Новый PIN-код еще раз"), CommandInput::pinProblem, again))
            return false;
        // The two blocks are compared element by element. A mismatch fails before the device is
        // touched.
        if (!std::ranges::equal(again, block)) {
            out_.error(QStringLiteral("PIN-коды не совпадают"));
            return false;
        }
        return true;
    }

    bool readCode(PinBlock &block)
    {
        return readSecret(QStringLiteral("Код регистрации"), CommandInput::registrationCodeProblem, block);
    }

    // Reports a failed run: the worker's text (its own debug line is logged by it) and the
    // exit code; a device that could not be opened says whether it is busy or gone.
    ExitCode failed(const OperationFailure &failure, const QString &workerText)
    {
        // For example, a DeviceOpen failure on a path that is still held gives ExitBusy, and the
        // message becomes the worker text, ": " and the busy reason.
        const ExitCode exit = exitOf(failure, info_.path);
        const QString reason = exitReason(exit);
        out_.error(reason.isEmpty() ? workerText : workerText + QStringLiteral(": ") + reason);
        return exit;
    }

    // After a failed PIN entry: the device may have blocked itself.
    void reportIfBlocked()
    {
        // The device is read again because info_ holds the state from before the operation. If the
        // device no longer answers, reread returns the old record and its old blocked flag is
        // reported. "blocked" is written to the output in both cases.
        const VorlenDeviceList::Info fresh = reread(info_);
        out_.set(QStringLiteral("blocked"), fresh.isBlocked());
        if (!fresh.isBlocked())
            return;
        logRecord(LogWarn, Texts::kBlocked.arg(fresh.nameText(), fresh.serialNumberText()));
        out_.error(QStringLiteral("Превышено допустимое количество ошибок при вводе PIN-кода. Ворлен заблокирован."));
    }

    ExitCode open()
    {
        AccessParams params;
        params.deviceId = info_.serialNumber;
        // The PIN block is cleared first and filled from input only when the device uses a
        // password.
        params.pin.fill(0);
        if (info_.usePassword()
            && !readSecret(QStringLiteral("PIN-код"), CommandInput::currentPinProblem, params.pin))
            return ExitFailed;
        logRecord(LogInfo, Texts::kAccessStart.arg(name_, serial_));
        // The access operation is given the database file path, not the manager.
        const std::string dbPath = c_.manager->databasePath();
        const auto outcome = onDevice<NoOutput>([&](DeviceChannel &channel) { return runAccess(dbPath, channel, params); });
        if (outcome.ok()) {
            logRecord(LogInfo, Texts::kAccessSuccess.arg(name_, serial_));
            out_.line(QStringLiteral("Доступ к Ворлену [Имя: %1] получен").arg(name_));
            return ExitSuccess;
        }
        const QString errorText = accessErrorText(outcome.failure, name_);
        logRecord(LogError, Texts::kAccessFailure.arg(name_, serial_, errorText));
        const ExitCode exit = failed(outcome.failure, errorText);
        // Only a refused access can have counted against the PIN, so only then is the device
        // checked for a block.
        if (outcome.failure.code == ErrorCode::AccessRefused)
            reportIfBlocked();
        return exit;
    }

    ExitCode registerPrimary()
    {
        // Registration proceeds only in state 2 and only when the device is not blocked. State 4
        // gets a message pointing to add-computer; any other state gets a generic refusal.
        if (info_.state() != 2 || info_.isBlocked()) {
            out_.error(info_.state() == 4 ? QStringLiteral("Ворлен уже зарегистрирован; на другом компьютере: "
                                                           "vorlenctl add-computer")
                                          : QStringLiteral("Ворлен не может быть зарегистрирован"));
            return ExitFailed;
        }
        const PinChoice choice = c_.options.pin;
        RegistrationParams params;
        params.deviceId = info_.serialNumber;
        // With --pin the new PIN is read, twice on a terminal. Otherwise the block comes from
        // devicePinField, whose first argument is false only for --no-pin.
        if (choice == PinChoice::Ask) {
            if (!readNewPin(params.devicePin))
                return ExitFailed;
        } else {
            params.devicePin = CommandInput::devicePinField(choice != PinChoice::None, true, QString());
        }
        params.serverPin = CommandInput::defaultServerPinBlock();
        params.description = CommandInput::deviceNameField(c_.options.name);
        params.time = RegistrationTime::now();
        // The output carries the registration code and a device PIN block; the PIN block is shown
        // only for --generate-pin.
        const auto outcome = onDevice<RegistrationOutput>(
            [&](DeviceChannel &channel) { return c_.manager->primaryRegistration(channel, params); });
        if (!outcome.ok()) {
            const QString text = workerErrorText(outcome.failure, info_.path, Texts::kRegistrationFailureText);
            logRecord(LogError, Texts::kRegistrationFailure.arg(serial_));
            return failed(outcome.failure, text);
        }

        // The reread record supplies the name that is reported and logged, while info_ keeps the
        // pre-registration record.
        const VorlenDeviceList::Info fresh = reread(info_);
        QString code = CommandInput::textOfPinBlock(outcome.output.registrationCode);
        out_.set(QStringLiteral("name"), fresh.nameText());
        out_.set(QStringLiteral("code"), code);
        out_.line(QStringLiteral("Код регистрации: %1").arg(code));
        if (choice == PinChoice::Generate) {
            QString pin = CommandInput::textOfPinBlock(outcome.output.devicePin);
            out_.set(QStringLiteral("pin"), pin);
            out_.line(QStringLiteral("PIN-код: %1").arg(pin));
            wipeText(pin);
        }
        out_.line(QStringLiteral("Запишите код регистрации: он нужен для регистрации на других компьютерах, "
                                 "разблокирования и аннулирования."));

        // --no-confirm counts as confirmed without reading anything.
        const bool confirmed = c_.options.noConfirm || confirm(code);
        if (confirmed) {
            wipeText(code);
            // The user has the code: the database no longer keeps it for a resumed run.
            c_.manager->confirmPending(info_.serialNumber);
            logRecord(LogInfo, Texts::kRegistrationSuccess.arg(fresh.nameText(), fresh.serialNumberText()));
            out_.set(QStringLiteral("confirmed"), true);
            out_.line(QStringLiteral("Регистрация Ворлена выполнена успешно"));
            return ExitSuccess;
        }

        // Without confirmation the code may be lost: the registration is undone with it, also
        // by the agent at the next plug-in should this run not get that far.
        out_.set(QStringLiteral("confirmed"), false);
        // When the database holds no pending operation for this serial, nothing is marked and only
        // the device reset below runs.
        if (const auto pending = c_.manager->pendingOperation(info_.serialNumber))
            c_.manager->markRollback(*pending);
        CodeParams reset;
        reset.deviceId = info_.serialNumber;
        reset.serverPin = params.serverPin;
        // The reset is proved with the code just issued and the same server PIN block used to
        // register.
        reset.registrationCode = pinBlockFromText(code);
        reset.time = RegistrationTime::now();
        const auto rollback =
            onDevice<NoOutput>([&](DeviceChannel &channel) { return c_.manager->resetRegistration(channel, reset); });
        logRecord(LogError, Texts::kRegistrationFailure.arg(fresh.serialNumberText()));
        out_.set(QStringLiteral("rolledBack"), rollback.ok());
        // The code is wiped on every branch; on a failed rollback, only after the error message
        // has been written.
        if (rollback.ok()) {
            wipeText(code);
            out_.error(QStringLiteral("Код регистрации не подтвержден: регистрация аннулирована"));
            return ExitFailed;
        }
        const QString text = workerErrorText(rollback.failure, info_.path, Texts::kCancelFailureText);
        logRecord(LogError, Texts::kCancelFailure.arg(fresh.nameText(), fresh.serialNumberText()));
        out_.error(QStringLiteral("Код регистрации не подтвержден, но аннулировать регистрацию не удалось (%1). "
                                  "Ворлен остается зарегистрированным: сохраните выведенный код и выполните "
                                  "vorlenctl cancel %2")
                       .arg(text, serial_));
        wipeText(code);
        // A failed rollback returns the rollback's own exit code, e.g. ExitBusy if another program
        // took the device in the meantime.
        const ExitCode exit = exitOf(rollback.failure, info_.path);
        return exit == ExitFailed ? ExitFailed : exit;
    }

    // Asks for the code's last digits (read as a line from the confirmation stream); true
    // when they match within the allowed tries.
    bool confirm(const QString &code)
    {
        // For code 123456789012 the person must type 9012. Surrounding spaces are trimmed before
        // the comparison.
        const QString expected = code.right(kConfirmDigits);
        for (int attempt = 0; attempt < kConfirmTries; ++attempt) {
            out_.notice(QStringLiteral("Подтвердите, что код записан: введите его последние %1 цифры")
                            .arg(kConfirmDigits));
            QString entered;
            QString error;
            // A missing confirmation source or a failed read ends at once as unconfirmed, without
            // using the remaining tries.
            if (!c_.confirmation || !c_.confirmation->readPlain(QString(), entered, error))
                return false; // end of input: no confirmation
            const bool equal = entered.trimmed() == expected;
            wipeText(entered);
            if (equal)
                return true;
            out_.notice(QStringLiteral("Цифры не совпадают с кодом."));
        }
        return false;
    }

    // Re-registration (add-computer) or cancellation, both proved by the code.
    ExitCode provedByCode(bool cancel)
    {
        // Only add-computer checks the record first: it needs state 4 and a server list that is
        // not closed. cancel goes to the device in any state.
        if (!cancel && (info_.state() != 4 || info_.isServerListClosed())) {
            out_.error(QStringLiteral("Ворлен не может быть зарегистрирован на этом компьютере"));
            return ExitFailed;
        }
        CodeParams params;
        params.deviceId = info_.serialNumber;
        if (!readCode(params.registrationCode))
            return ExitFailed;
        params.serverPin = CommandInput::defaultServerPinBlock();
        params.time = RegistrationTime::now();
        // Both operations take the same CodeParams; only the manager call differs.
        const auto outcome = onDevice<NoOutput>([&](DeviceChannel &channel) {
            return cancel ? c_.manager->resetRegistration(channel, params) : c_.manager->reregistration(channel, params);
        });
        if (outcome.ok()) {
            logRecord(LogInfo, (cancel ? Texts::kCancelSuccess : Texts::kRegistrationSuccess).arg(name_, serial_));
            out_.line(cancel ? QStringLiteral("Аннулирование регистрации Ворлена выполнено успешно")
                             : QStringLiteral("Регистрация Ворлена выполнена успешно"));
            return ExitSuccess;
        }
        const QString text = workerErrorText(outcome.failure, info_.path,
                                             cancel ? Texts::kCancelFailureText : Texts::kRegistrationFailureText);
        logRecord(LogError, cancel ? Texts::kCancelFailure.arg(name_, serial_) : Texts::kRegistrationFailure.arg(serial_));
        return failed(outcome.failure, text);
    }

    // A PIN change (proved by the current PIN) or an unlock (proved by the code).
    ExitCode changePin(bool unlock)
    {
        PinChangeParams params;
        params.deviceId = info_.serialNumber;
        // params.x carries the proof: the registration code for unlock, the current PIN for
        // change-pin.
        const bool ok = unlock ? readCode(params.x)
                               : readSecret(QStringLiteral("Текущий PIN-код"), CommandInput::currentPinProblem, params.x);
        if (!ok)
            return ExitFailed;
        const bool generate = c_.options.pin == PinChoice::Generate;
        // With --generate-pin no new PIN is read. The block is filled with 0xFF bytes, and the PIN
        // block the operation returns is shown instead.
        if (generate)
            params.newPin.fill(0xFF);
        else if (!readNewPin(params.newPin))
            return ExitFailed;
        params.serverPin = CommandInput::defaultServerPinBlock();
        params.time = RegistrationTime::now();
        const auto outcome =
            onDevice<PinBlock>([&](DeviceChannel &channel) { return c_.manager->changePin(channel, params); });
        if (outcome.ok()) {
            // The new PIN reaches the user right here: the database no longer keeps it.
            c_.manager->confirmPendingPin(info_.serialNumber);
            logRecord(LogInfo, (unlock ? Texts::kUnlockSuccess : Texts::kPinChangeSuccess).arg(name_, serial_));
            if (generate) {
                QString pin = CommandInput::textOfPinBlock(outcome.output);
                out_.set(QStringLiteral("pin"), pin);
                out_.line(QStringLiteral("PIN-код: %1").arg(pin));
                wipeText(pin);
            }
            out_.line(unlock ? QStringLiteral("Разблокирование Ворлена выполнено успешно")
                             : QStringLiteral("Смена PIN-кода Ворлена выполнена успешно"));
            return ExitSuccess;
        }
        // The worker text is logged as a record of its own. For unlock the user sees the fixed
        // unlock failure text instead.
        const QString text = workerErrorText(outcome.failure, info_.path, Texts::kPinChangeFailureText);
        logRecord(LogError, (unlock ? Texts::kUnlockFailure : Texts::kPinChangeFailure).arg(name_, serial_));
        logRecord(LogError, text);
        const ExitCode exit = failed(outcome.failure, unlock ? Texts::kUnlockFailureText : text);
        // Only a failed change-pin ending in ExitFailed rechecks for a block; busy, absent and
        // device I/O failures do not.
        if (!unlock && exit == ExitFailed)
            reportIfBlocked();
        return exit;
    }

    CtlContext &c_;
    CtlOutput &out_;
    VorlenDeviceList::Info info_;
    QString name_;
    QString serial_;
};

} // namespace

ExitCode runDeviceCommand(CtlContext &context, const ConnectedDevice &device)
{
    // The command holds references to the context and its output, so both must outlive it; here it
    // lives only for this call.
    DeviceCommand command(context, device);
    return command.run();
}

} // namespace Vorlen::Ctl
