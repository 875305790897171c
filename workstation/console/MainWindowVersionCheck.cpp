// MainWindow: the registration database check made while the window is built, with the
// conversion of an old database and the computer's registration on a first start.
#include "MainWindow.h"

#include "QmlFileError.h"
#include "SecretBytes.h"

#include "AuthServerManager.h"
#include "GostWipe.h"
#include "ILog.h"
#include "MsgBox.h"
#include "Provisioning.h"
#include "RegAgentDialog.h"
#include "ServerIdentity.h"
#include "SettingsControl.h"
#include "SoftRandom.h"

#include <QFile>
#include <QHostInfo>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

using namespace Vorlen::Shared::Gui2;
using namespace Vorlen::Core::AuthenticationServer;

namespace {

const QString kAppTitle = QStringLiteral("Revuvidov Avuzu");

// The pair 255.255 read from the database is taken as no version at all. isAccepted lets it
// through, and checkVersionUnprotected then either stamps the program's version (no server
// registered yet) or converts the database (server already registered).
bool isMissing(const DbVersion &version)
{
    return version.major == 255 && version.minor == 255;
}

// None, 0.x, 1.0 and 1.1 are understood; every other pair is a format this program
// does not know.
bool isAccepted(const DbVersion &version)
{
    // Example, for a program version of 1.1: a database of 0.9 or 1.0 passes, while 1.2 and 2.0
    // fail. Any 0.x passes whatever its minor number.
    if (isMissing(version) || version.major == 0)
        return true;
    return version.major == MainWindow::kVersionMajor && version.minor <= MainWindow::kVersionMinor;
}

} // namespace

// Returns true when the database may be used, and false when the check refused it or the user
// cancelled registration. The logic_errors thrown inside (unknown version, refused conversion,
// failed backup) come after their own box and end here as a debug log line and false.
bool MainWindow::checkVersion()
{
    try {
        return checkVersionUnprotected();
    } catch (const Vorlen::Shared::Gui2::QmlFileError &) {
        throw; // a dialog of the check is missing: reported as such by the caller
    } catch (const std::exception &error) {
        logRecord(LogDebug, QString::fromUtf8(error.what()));
        return false;
    }
}

bool MainWindow::checkVersionUnprotected()
{
    SMDBManager &db = authServerManager_->database();
    const DbVersion version = db.readVersion();

    if (!isAccepted(version)) {
        logRecord(LogError, QStringLiteral("Неизвестная версия [%1.%2] базы Ворленов").arg(version.major).arg(version.minor));
        showCritical(this, kAppTitle,
                     QStringLiteral("Обнаружена база Ворленов, версия которой\nнесовместима с версией Ворленного Агента.\n"
                                    "Версия базы %1.%2\nВерсия Ворленного Агента %3.%4")
                         .arg(version.major)
                         .arg(version.minor)
                         .arg(kVersionMajor)
                         .arg(kVersionMinor));
        throw std::logic_error(QStringLiteral("sm.db version (%1.%2) is failed.")
                                   .arg(version.major)
                                   .arg(version.minor)
                                   .toStdString());
    }

    // With no server registered yet, a versionless database first gets the program's version and
    // keeps its description text. A database that already carries an accepted version goes
    // straight to registration.
    if (!authServerManager_->isAuthServerRegistered()) {
        if (isMissing(version)) {
            logRecord(LogWarn, QStringLiteral("База Ворленов не имеет версии"));
            DbVersion current;
            current.major = kVersionMajor;
            current.minor = kVersionMinor;
            current.description = version.description;
            db.setVersion(current);
            logRecord(LogInfo, QStringLiteral("Установлена версия базы Ворленов. Версия [%1.%2]")
                                   .arg(kVersionMajor)
                                   .arg(kVersionMinor));
        }
        // A cancelled registration dialog makes checkVersion return false.
        if (!registerComputer())
            return false;
    } else if (isMissing(version)) {
        // A database of an older program: its registrations cannot be used any more.
        std::vector<RegisteredDevice> devices;
        // The list is read before asking because an empty one needs no consent. In that case the
        // backup and cleanup run without a question.
        db.registeredDevices(devices);
        if (!devices.empty()) {
            const int answer = showQuestion(
                this, kAppTitle,
                QStringLiteral("Обнаружена устаревшая версия базы Ворленов.\nДальнейшая работа с зарегистрированными \n"
                               "в ней Ворленами невозможна.\nБудет создана резервная копия старой базы.\nПродолжить?"),
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            // Only an explicit Yes continues. No, Cancel or closing the box abort the check
            // through the exception handler.
            if (answer != QMessageBox::Yes) {
                logRecord(LogInfo, QStringLiteral("Запрос на обновление базы Ворленов был отклонен"));
                throw std::logic_error("update DB is not allowed");
            }
        }

        // The copy never overwrites: an earlier backup stays. Without any backup nothing
        // is deleted, since the user was promised one.
        const QString path = settings_->dbPath();
        const QString backup = path + QStringLiteral(".bak");
        if (!QFile::copy(path, backup) && !QFile::exists(backup)) {
            showCritical(this, kAppTitle,
                         QStringLiteral("Не удалось создать резервную копию базы Ворленов.\n%1").arg(backup));
            throw std::logic_error("sm.db backup is failed.");
        }

        // The devices are forgotten and the server record deleted only after a backup exists, so
        // the old registrations survive in the .bak file.
        for (const RegisteredDevice &device : devices)
            db.forgetDevice(device.id);
        db.deleteAuthServer();
        // Starts over on the changed database. The version still reads as missing, so the
        // registration state now decides the branch again.
        return checkVersionUnprotected();
    }

    logRecord(LogDebug, QStringLiteral("Here %1,%2").arg(QStringLiteral("MainWindow::checkVersion")).arg(490));
    return true;
}

bool MainWindow::registerComputer()
{
    // The record is zero-initialised so every byte not set below is defined. WipeOnExit clears it
    // on every return, including the cancelled dialog.
    AuthServerRecord record{};
    WipeOnExit wipe(record);

    SoftRandom random;
    // Each random buffer is wiped as soon as its bytes are in the record, so only the record keeps
    // the key and the random state.
    std::vector<std::uint8_t> bytes = random.generate(sizeof record.key);
    std::copy(bytes.begin(), bytes.end(), record.key);
    gostWipe(bytes.data(), bytes.size());

    Vorlen::Platform::ProvisioningValues provisioning = Vorlen::Platform::provisioning();
    // Local guard that wipes the provisioning values, which hold the default server PIN and the
    // key for the server id, whichever way the function leaves.
    struct ProvisioningWipe {
        Vorlen::Platform::ProvisioningValues &values;
        ~ProvisioningWipe() { values.wipe(); }
    } provisioningWipe{provisioning};
    // The PIN field is filled with 0xFF first, so a default PIN shorter than the field leaves 0xFF
    // after its last byte. A longer one is cut to the field's size.
    std::memset(record.pin, 0xFF, sizeof record.pin);
    const std::size_t pinLength = std::min(provisioning.defaultServerPin.size(), sizeof record.pin);
    std::memcpy(record.pin, provisioning.defaultServerPin.data(), pinLength);

    bytes = random.generate(sizeof record.rnd_state);
    std::copy(bytes.begin(), bytes.end(), record.rnd_state);
    gostWipe(bytes.data(), bytes.size());

    // The description starts as 32 spaces and 32 zero bytes. A copy of this blank goes to
    // drawServerIdentity, whose result replaces it.
    std::memset(record.description, ' ', 32);
    std::memset(record.description + 32, 0, 32);

    RegAgentDialog dialog(QStringLiteral("%1. Регистрация").arg(kAppTitle), QStringLiteral("Имя компьютера"),
                          QHostInfo::localHostName(), this);
    // Anything but acceptance returns false before any id is drawn or anything is written to the
    // database.
    if (dialog.exec() != 1)
        return false;
    const QString name = dialog.getHostName();

    std::array<std::uint8_t, sizeof record.description> blank;
    std::memcpy(blank.data(), record.description, blank.size());
    // The callback tells drawServerIdentity whether a candidate id is taken. It returns true when
    // any authentication server listed on any known device has that id, and false when there is no
    // device list.
    const ServerIdentity identity = drawServerIdentity(
        name, blank, provisioning.serverIdKey.data(), systemRandomSuffix, [this](std::uint32_t id) {
            if (!deviceList_)
                return false;
            for (const VorlenDeviceList::Info &info : deviceList_->devices())
                for (const AuthServerEntry &entry : info.authServers)
                    if (entry.id == id)
                        return true;
            return false;
        });
    std::memcpy(record.description, identity.description.data(), sizeof record.description);
    record.id = identity.id;

    authServerManager_->registerAuthServer(record);
    logRecord(LogInfo, QStringLiteral("Сервер Аутентификации [Имя: %1] зарегистрирован").arg(name));
    showInformation(this, kAppTitle, QStringLiteral("Регистрация компьютера в Ворленном Агенте\nвыполнена успешно."));
    return true;
}
