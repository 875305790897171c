import QtQuick
import QtQuick.Layouts
import "VorlenStyle"

// Unlocking a blocked device: its registration code and a new PIN.
FormDialog {
    id: root
    property alias regCode: codeField.text
    property alias isAuto: pin.isAuto
    property alias pinCode: pin.pinCode
    property alias pinCodeRepeat: pin.pinCodeRepeat

    okText: "Разблокировать"

    fields: [
        FieldLabel { text: "Код регистрации (16 цифр)" },
        VTextField {
            id: codeField
            Layout.fillWidth: true
            focus: true
            digitsOnly: true
            placeholderText: "0000000000000000"
        },
        PinChoice {
            id: pin
            Layout.fillWidth: true
            Layout.topMargin: 6
        }
    ]
}
