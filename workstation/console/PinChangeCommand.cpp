/*
 * Shared steps of the PIN-setting commands. acceptEntries validates the entries before any device
 * exchange, then runPinChange hands them to ChangePINThread and turns the worker's result into an
 * Outcome.
 */
#include "PinChangeCommand.h"

#include "ChangePINThread.h"
#include "CommandInput.h"
#include "CommandHost.h"
#include "PinCodeText.h"

#include <memory>

bool PinChangeCommand::acceptEntries(QDialog *dialog, const QString &secretProblem, QString &secret, QString &newPin)
{
    QString problem = secretProblem;
    // The new PIN is checked only once the secret has passed, so the user sees one problem at a
    // time.
    if (problem.isEmpty() && !newPin.isEmpty())
        problem = CommandInput::pinProblem(newPin);
    if (problem.isEmpty())
        return true;
    wipeText(secret);
    wipeText(newPin);
    CommandInput::refuseEntry(dialog, title(), problem);
    return false;
}

PinChangeCommand::Outcome PinChangeCommand::runPinChange(CommandHost *window, QString &secret, QString &newPin,
                                                         const QString &waitText)
{
    Outcome outcome;
    // The parameters are built before the texts are wiped, so the worker still receives both
    // values.
    const ChangePINThread::Parameters parameters = CommandInput::pinChangeParameters(info(), newPin, secret);
    wipeText(secret);
    wipeText(newPin);
    auto thread = std::make_unique<ChangePINThread>(this, window->authServerManager(), parameters,
                                                    window->workerEnvironment());
    runWorker(thread.get(), title(), waitText);
    outcome.errorText = thread->errorText();
    if (outcome.errorText.isEmpty()) {
        outcome.newPin = CommandInput::textOfPinBlock(thread->pinBlock());
    }
    return outcome;
}
