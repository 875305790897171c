import QtQuick
import QtQuick.Layouts
import "VorlenStyle"

// The user types back the registration code that was just shown.
FormDialog {
    id: root
    property string idVorlen: ""
    property string nameVorlen: ""
    property alias code: codeField.text
    signal viewButtonClicked()

    okText: "Подтвердить"
    extraButtons: [
        VButton {
            text: "Показать код"
            onClicked: root.viewButtonClicked()
        }
    ]

    fields: [
        DeviceCard {
            Layout.fillWidth: true
            Layout.bottomMargin: 10
            deviceName: root.nameVorlen
            serialNumber: root.idVorlen
        },
        Text {
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            text: "Введите код регистрации, который был показан, чтобы подтвердить, что он сохранён."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSize
            color: Theme.text
        },
        FieldLabel { text: "Код регистрации (16 цифр)" },
        VTextField {
            id: codeField
            Layout.fillWidth: true
            focus: true
            digitsOnly: true
            placeholderText: "0000000000000000"
        }
    ]
}
