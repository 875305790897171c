// Registers a device on this computer. A device registered nowhere gets its first
// registration: name and PIN choice, then the registration code and PIN are shown for
// printing and the user must type the code back; cancelling that confirmation undoes the
// registration on the device. A device registered elsewhere is added to this computer with
// its registration code.
#pragma once

#include "BaseCommand.h"
#include "PendingOperation.h"

class RegistrationCommand : public BaseCommand {
    Q_OBJECT
public:
    // Builds the dialog the device's state calls for (none for a device that can take no
    // registration). Throws std::logic_error when the dialog's QML file is missing.
    RegistrationCommand(const VorlenDeviceList::Info &info, QObject *parent);

    static QString titleText();             // "Регистрация Ворлена"
    static QString confirmationTitleText(); // "Подтверждение кода регистрации"

    // Brings the user back to a primary registration that stopped before its end (found
    // open at start or plug-in): shows the code and PIN again for confirmation, or finishes
    // the rollback the user asked for. Emits erase when done.
    void resume(const Vorlen::Core::AuthenticationServer::PendingOperation &pending);

public slots:
    void execute();

protected:
    void doCreate() override;

private:
    // Which registration the command's record calls for.
    enum class Kind { None, Primary, Secondary };
    Kind kind() const;

    void runPrimary();
    void runSecondary();

    // The printout and confirmation loop after a successful primary registration; true
    // when the user typed the code back correctly, false when the confirmation was cancelled.
    bool confirmRegistration(const VorlenDeviceList::Info &device, const QString &code, const QString &pin);
    // From a registered device on: printout and confirmation; a cancelled confirmation
    // rolls the registration back. The pending record is settled either way.
    void confirmOrRollBack(const VorlenDeviceList::Info &device, QString &code, QString &pin);
    // Cancels the registration just made, with its code. A failure is reported: the device
    // and the database keep the registration and the rollback stays pending. True when
    // the registration was undone.
    bool rollBack(const VorlenDeviceList::Info &device, const QString &code);
};
