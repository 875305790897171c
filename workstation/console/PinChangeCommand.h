// The part shared by the two commands that set a device's PIN through ChangePINThread:
// unlocking (proved by the registration code) and changing the PIN (proved by the old PIN).
#pragma once

#include "BaseCommand.h"

#include <QString>

class PinChangeCommand : public BaseCommand {
    Q_OBJECT
public:
    using BaseCommand::BaseCommand;

protected:
    struct Outcome {
        QString errorText; // empty on success
        QString newPin;    // the PIN now in force, on success only
    };

    // Checks the entries before any device exchange: secretProblem (the code's or the old
    // PIN's), then the new PIN unless it is empty (empty = have one generated). On a problem
    // both entries are wiped, the user is warned and the dialog comes back; returns false.
    bool acceptEntries(QDialog *dialog, const QString &secretProblem, QString &secret, QString &newPin);

    // Runs ChangePINThread behind the wait dialog with the command's title. Both entries are
    // wiped before the worker starts.
    Outcome runPinChange(CommandHost *window, QString &secret, QString &newPin, const QString &waitText);

    // The command's title, used for every box and for the wait dialog.
    virtual QString title() const = 0;
};
