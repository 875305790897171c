// Registers a device on this computer. A device registered nowhere gets its first
// registration: name and PIN choice, then the registration code and PIN are shown for
// printing and the user must type the code back; cancelling that confirmation undoes the
// registration on the device. A device registered elsewhere is added to this computer with
// its registration code.
#pragma once

#include "BaseCommand.h"

class RegistrationCommand : public BaseCommand {
    Q_OBJECT
public:
    // Builds the dialog the device's state calls for (none for a device that can take no
    // registration). Throws std::logic_error when the dialog's QML file is missing.
    RegistrationCommand(const VorlenDeviceList::Info &info, QObject *parent);

    static QString titleText();             // "Регистрация Ворлена"
    static QString confirmationTitleText(); // "Подтверждение кода регистрации"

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
    // Cancels the registration just made, with its code (the outcome is not examined).
    void rollBack(const VorlenDeviceList::Info &device, const QString &code);
};
