import QtQuick
import QtQuick.Layouts
import "VorlenStyle"

// The name under which this computer registers as authentication server.
FormDialog {
    id: root
    property string titleText: ""
    property alias enteredText: nameField.text

    okText: "Зарегистрировать"
    okEnabled: nameField.text.length > 0

    fields: [
        Text {
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            text: "Компьютер регистрируется как сервер аутентификации Ворленов. Проверьте или измените имя, под которым он будет известен Ворленам."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSize
            color: Theme.text
        },
        FieldLabel { text: root.titleText },
        VTextField {
            id: nameField
            Layout.fillWidth: true
            focus: true
        }
    ]
}
