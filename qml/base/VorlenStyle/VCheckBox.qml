// A check box with the dialogs' type and focus ring.
import QtQuick
import QtQuick.Controls.Basic

CheckBox {
    id: control
    focusPolicy: Qt.StrongFocus
    spacing: 8
    Keys.onReturnPressed: (event) => { event.accepted = false }

    indicator: Rectangle {
        implicitWidth: 20; implicitHeight: 20
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: 4
        color: control.checked ? Theme.accent : Theme.surface
        border.width: control.visualFocus ? 2 : 1
        border.color: control.visualFocus ? Theme.focusRing
                    : control.checked ? Theme.accentPressed : Theme.border
        Text {
            anchors.centerIn: parent
            visible: control.checked
            text: "\u2713"
            color: "white"
            font.pixelSize: 14
            font.bold: true
        }
    }

    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        textFormat: Text.PlainText
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSize
        color: control.enabled ? Theme.text : Theme.disabledText
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
    }
}
