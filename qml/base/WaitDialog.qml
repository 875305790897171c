import QtQuick
import QtQuick.Layouts
import "VorlenStyle"

// Shown while an operation runs; it offers no way to close or move it.
DialogFrame {
    id: root
    property string messageText: ""
    property int actualWidth: 420
    property int actualHeight: frameHeight + column.implicitHeight

    closable: false
    titleBarVisible: false
    width: actualWidth
    height: actualHeight

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            spacing: 16

            Item {
                id: spinner
                Layout.alignment: Qt.AlignTop
                implicitWidth: 36; implicitHeight: 36
                Repeater {
                    model: 8
                    Rectangle {
                        required property int index
                        width: 6; height: 6; radius: 3
                        color: Theme.accent
                        opacity: 0.25 + 0.75 * ((index + spinner.phase) % 8) / 7
                        x: spinner.width / 2 - 3 + 14 * Math.cos(index * Math.PI / 4)
                        y: spinner.height / 2 - 3 + 14 * Math.sin(index * Math.PI / 4)
                    }
                }
                property int phase: 0
                Timer {
                    interval: 110; running: root.visible; repeat: true
                    onTriggered: spinner.phase = (spinner.phase + 1) % 8
                }
            }

            Text {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                text: root.messageText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSize
                color: Theme.text
            }
        }
    }
}
