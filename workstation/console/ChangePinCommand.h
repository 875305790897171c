// Replaces the PIN of a working device: the user gives the current PIN and a new one (or
// has one generated), and is shown the new PIN for printing. Wrong current PINs count
// against the device's limit; reaching it blocks the device, which is reported.
#pragma once

#include "PinChangeCommand.h"

class ChangePinCommand : public PinChangeCommand {
    Q_OBJECT
public:
    // Builds the PIN change dialog. Throws std::logic_error when its QML file is missing.
    ChangePinCommand(const VorlenDeviceList::Info &info, QObject *parent);

    static QString titleText(); // "Смена PIN кода Ворлена"

public slots:
    void execute();

protected:
    void doCreate() override;
    QString title() const override { return titleText(); }

private:
    void run();
};
