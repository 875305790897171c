// Unblocks a device that was blocked after too many wrong PINs: the user gives its
// registration code and a new PIN (or has one generated), and is shown the new PIN for
// printing.
#pragma once

#include "PinChangeCommand.h"

class UnlockCommand : public PinChangeCommand {
    Q_OBJECT
public:
    // Builds the unlock dialog. Throws std::logic_error when its QML file is missing.
    UnlockCommand(const VorlenDeviceList::Info &info, QObject *parent);

    static QString titleText(); // "Разблокирование Ворлена"

public slots:
    void execute();

protected:
    void doCreate() override;
    QString title() const override { return titleText(); }

private:
    void run();
};
