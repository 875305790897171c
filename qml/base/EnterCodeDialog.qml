import QtQuick
import QtQuick.Layouts
import "VorlenStyle"

// Asks for the PIN of a device, or for its registration code when isRegCode is set.
FormDialog {
    id: root
    property string idVorlen: ""
    property string nameVorlen: ""
    property bool isRegCode: false
    property alias code: codeField.text

    fields: [
        DeviceCard {
            Layout.fillWidth: true
            Layout.bottomMargin: 10
            deviceName: root.nameVorlen
            serialNumber: root.idVorlen
        },
        FieldLabel {
            text: root.isRegCode ? "Код регистрации (16 цифр)" : "PIN-код"
        },
        VTextField {
            id: codeField
            Layout.fillWidth: true
            focus: true
            secret: !root.isRegCode
            digitsOnly: root.isRegCode
            placeholderText: root.isRegCode ? "0000000000000000" : ""
        }
    ]
}
