// The frame shared by the message boxes: an icon, the message as plain text and a row of
// buttons. buttonModel lists the buttons ({ text, role, primary }); a press emits
// buttonPressed(role). Enter presses the primary button, Escape the escape role.
import QtQuick
import QtQuick.Layouts

DialogFrame {
    id: box

    property string messageText: ""
    property color tone: Theme.info
    property string glyph: "i"
    property var buttonModel: [{ text: "OK", role: "ok", primary: true }]
    property string escapeRole: "ok"

    property int actualWidth: 480
    property int actualHeight: frameHeight + column.implicitHeight

    signal buttonPressed(string role)

    width: actualWidth
    height: actualHeight

    onAcceptPressed: {
        for (var i = 0; i < buttonModel.length; ++i) {
            if (buttonModel[i].primary) {
                buttonPressed(buttonModel[i].role)
                return
            }
        }
    }
    onEscapePressed: buttonPressed(escapeRole)

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 22

        MessageBody {
            Layout.fillWidth: true
            text: box.messageText
            tone: box.tone
            glyph: box.glyph
        }

        ButtonRow {
            Repeater {
                model: box.buttonModel
                VButton {
                    text: modelData.text
                    primary: modelData.primary === true
                    focus: primary
                    onClicked: box.buttonPressed(modelData.role)
                }
            }
        }
    }
}
