import QtQuick
import QtQuick.Layouts
import "VorlenStyle"

// Changing the PIN: the current one and the new one.
FormDialog {
    id: root
    property alias oldPinCode: oldField.text
    property alias isAuto: pin.isAuto
    property alias newPinCode: pin.pinCode
    property alias newPinCodeRepeat: pin.pinCodeRepeat

    okText: "Сменить"

    fields: [
        FieldLabel { text: "Текущий PIN-код" },
        VTextField {
            id: oldField
            Layout.fillWidth: true
            focus: true
            secret: true
        },
        PinChoice {
            id: pin
            Layout.fillWidth: true
            Layout.topMargin: 6
        }
    ]
}
