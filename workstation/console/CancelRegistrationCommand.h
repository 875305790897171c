// Cancels a device's registration on this computer with its registration code.
#pragma once

#include "BaseCommand.h"

class CancelRegistrationCommand : public BaseCommand {
    Q_OBJECT
public:
    // Builds the registration code dialog. Throws std::logic_error when its QML file is
    // missing.
    CancelRegistrationCommand(const VorlenDeviceList::Info &info, QObject *parent);

    static QString titleText(); // "Аннулирование регистрации Ворлена"

public slots:
    void execute();

protected:
    void doCreate() override;

private:
    void run();
};
