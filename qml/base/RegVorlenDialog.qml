import QtQuick
import QtQuick.Layouts
import "VorlenStyle"

// First registration of a device: its name and whether and how it gets a PIN.
FormDialog {
    id: root
    property alias nameVorlen: nameField.text
    property alias isUsePassword: useBox.checked
    property alias isAuto: pin.isAuto
    property alias pinCode: pin.pinCode
    property alias pinCodeRepeat: pin.pinCodeRepeat

    okText: "Зарегистрировать"

    // The device keeps at most 64 bytes of UTF-8 for its name.
    function utf8Length(text) {
        var bytes = 0
        for (var i = 0; i < text.length; ++i) {
            var c = text.charCodeAt(i)
            if (c < 0x80) bytes += 1
            else if (c < 0x800) bytes += 2
            else if (c >= 0xd800 && c < 0xdc00) { bytes += 4; ++i }
            else bytes += 3
        }
        return bytes
    }

    fields: [
        FieldLabel { text: "Имя Ворлена" },
        VTextField {
            id: nameField
            Layout.fillWidth: true
            focus: true
            placeholderText: "Например: Рабочий"
            onTextEdited: {
                var t = text
                while (root.utf8Length(t) > 64)
                    t = t.slice(0, -1)
                if (t !== text)
                    text = t
            }
        },
        VCheckBox {
            id: useBox
            Layout.fillWidth: true
            Layout.topMargin: 8
            checked: true
            text: "Защитить Ворлен PIN-кодом"
        },
        PinChoice {
            id: pin
            Layout.fillWidth: true
            Layout.leftMargin: 28
            enabled: useBox.checked
            opacity: useBox.checked ? 1.0 : 0.45
            pinLabel: "PIN-код"
        }
    ]
}
