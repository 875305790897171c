// Checks and conversions of what the user types into the registration, cancellation, unlock
// and PIN change dialogs, shared by their commands. A check runs before any device exchange,
// so a mistyped entry never costs a wrong try on the device.
#pragma once

#include "ChangePINThread.h"
#include "PinCodeText.h"

#include <QString>

#include <array>
#include <cstdint>

#include <functional>
#include <memory>

class QDialog;

namespace CommandInput {

using NameField = std::array<std::uint8_t, 64>;

// A registration code is exactly sixteen decimal digits (as the registration prints it).
bool isRegistrationCode(const QString &text);

// A PIN the user types is 1 to 16 printable ASCII characters without blanks: the device
// stores 8-bit characters, and anything else could not be typed the same way again.
bool isPinText(const QString &text);

// The warning for a code or PIN, an empty text when it is acceptable.
QString registrationCodeProblem(const QString &code);
// pin: a PIN the user chose; an empty PIN is reported as missing.
QString pinProblem(const QString &pin);
// The current PIN of a PIN change.
QString currentPinProblem(const QString &pin);

// The device name field: the UTF-8 bytes of name, cut to at most 64 bytes at a character
// boundary (a multi-byte character is never split), the rest zero.
NameField deviceNameField(const QString &name);

// The text of a PIN or registration code a worker hands back: the bytes up to the first
// 0xFF (at most 16) as the characters they encode, the inverse of pinBlockFromText. Codes
// and generated PINs are digits; a PIN the user chose may hold letters and signs, which
// must be printed as they are.
QString textOfPinBlock(const PinCodeBlock &block);

// The program's default server PIN (provisioning setting) as a PIN block.
PinCodeBlock defaultServerPinBlock();

// The PIN field of a primary registration: sixteen zero bytes for a device without PIN,
// sixteen 0xFF bytes to have a PIN generated, otherwise the PIN as a PIN block.
PinCodeBlock devicePinField(bool usePassword, bool autoPassword, const QString &pin);

// The PIN worker's parameters: the new PIN (empty: have one generated), the default server
// PIN, and x, the current PIN of a PIN change or the registration code of an unlock.
ChangePINThread::Parameters pinChangeParameters(const VorlenDeviceList::Info &info, const QString &newPin,
                                                const QString &x);

// Shows the warning under title, then brings the entry dialog back (it hid itself when the
// user pressed OK) with the user's entries.
void refuseEntry(QDialog *dialog, const QString &title, const QString &warning);

// Checks the registration code typed into dialog; a malformed code is wiped, the user is
// warned under title and the dialog comes back. Returns whether the code may be used.
bool acceptRegistrationCode(QDialog *dialog, const QString &title, QString &code);

// Builds a worker that proves the registration code (re-registration, cancellation and the
// rollback of a registration): the device record, the default server PIN and the code as a
// PIN block. The code text is wiped once it is in the parameters.
template <class Thread, class Host>
std::unique_ptr<Thread> makeCodeWorker(QObject *parent, const Host &host, const VorlenDeviceList::Info &info,
                                       QString &code)
{
    typename Thread::Parameters parameters;
    parameters.info = info;
    parameters.serverPin = defaultServerPinBlock();
    parameters.registrationCode = pinBlockFromText(code);
    wipeText(code);
    return std::make_unique<Thread>(parent, host.authServerManager(), parameters, host.workerEnvironment());
}

} // namespace CommandInput
