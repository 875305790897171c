import QtQuick
import QtQuick.Layouts
import "VorlenStyle"

DialogFrame {
    id: root
    property string productName: ""
    property string moduleName: ""
    property string moduleVersion: ""
    property int actualWidth: 440
    property int actualHeight: frameHeight + column.implicitHeight

    signal okButtonClicked()

    captionText: "О программе"
    width: actualWidth
    height: actualHeight
    onAcceptPressed: okButtonClicked()
    onEscapePressed: okButtonClicked()

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 18

        RowLayout {
            Layout.fillWidth: true
            spacing: 18
            Rectangle {
                Layout.alignment: Qt.AlignTop
                width: 56; height: 56; radius: 12
                color: Theme.accent
                Rectangle {
                    anchors.centerIn: parent
                    width: 20; height: 20; radius: 3
                    color: "white"
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    Layout.fillWidth: true
                    text: root.productName
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.headingFontSize
                    font.bold: true
                    color: Theme.text
                }
                Text {
                    Layout.fillWidth: true
                    text: root.moduleName
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSize
                    color: Theme.text
                }
                Text {
                    Layout.fillWidth: true
                    text: "Версия " + root.moduleVersion
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.smallFontSize
                    color: Theme.secondaryText
                }
            }
        }

        ButtonRow {
            VButton {
                text: "ОК"
                primary: true
                focus: true
                onClicked: root.okButtonClicked()
            }
        }
    }
}
