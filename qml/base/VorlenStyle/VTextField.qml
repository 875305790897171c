// A text field. secret hides the input; digitsOnly limits it to decimal digits.
import QtQuick
import QtQuick.Controls.Basic

TextField {
    id: control
    property bool secret: false
    property bool digitsOnly: false

    implicitHeight: Theme.controlHeight
    leftPadding: 10
    rightPadding: 10
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontSize
    color: Theme.text
    selectByMouse: true
    selectionColor: Theme.accent
    placeholderTextColor: Theme.disabledText
    echoMode: secret ? TextInput.Password : TextInput.Normal
    passwordCharacter: "\u2022"
    inputMethodHints: digitsOnly ? Qt.ImhDigitsOnly : Qt.ImhNone
    validator: RegularExpressionValidator {
        // Codes are decimal digits; PINs are printable ASCII (the device stores 8-bit
        // characters, at most 16 of them).
        regularExpression: control.digitsOnly ? /[0-9]{0,16}/ : control.secret ? /[\x21-\x7e]{0,16}/ : /.*/
    }

    background: Rectangle {
        radius: Theme.radius
        color: control.enabled ? Theme.surface : Theme.window
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? Theme.focusRing : Theme.border
    }
}
