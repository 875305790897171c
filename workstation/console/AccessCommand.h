// The access operation: asks for the device's PIN (when it has one), runs the access
// worker and reports the outcome. Blocking after too many wrong PINs is found by reading
// the device again after a failure.
#pragma once

#include "BaseCommand.h"

class AccessCommand : public BaseCommand {
    Q_OBJECT
public:
    // Builds the PIN dialog (for a device with a PIN) and connects deviceDisconnect and
    // showMessage to the main window. Throws std::logic_error when the dialog's QML file is
    // missing.
    AccessCommand(const VorlenDeviceList::Info &info, QObject *parent);

    // Texts of the operation.
    static QString titleText();       // "Доступ к Ворлену"

public slots:
    // Without a PIN: runs the operation at once. With a PIN: shows the dialog if hidden.
    void showDialog() override;
    void execute();

signals:
    // Success: the device is handed to the user; the main window drops its commands.
    void deviceDisconnect(const VorlenDevicePath &path);
    // A tray message (success of a device without PIN).
    void showMessage(const QString &title, const QString &text);

protected:
    void doCreate() override;

private:
    void run();
};
