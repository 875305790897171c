// A push button: primary (filled) or secondary (outlined), with a visible focus ring.
import QtQuick
import QtQuick.Controls.Basic

Button {
    id: control
    property bool primary: false

    implicitHeight: Theme.controlHeight
    implicitWidth: Math.max(104, contentItem.implicitWidth + 32)
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSize
        font.bold: control.primary
        color: !control.enabled ? Theme.disabledText
                                : control.primary ? "white" : Theme.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: Theme.radius
        color: !control.enabled ? Theme.window
             : control.primary ? (control.down ? Theme.accentPressed : Theme.accent)
             : (control.down ? Theme.accentSoft : Theme.surface)
        border.width: control.visualFocus ? 2 : 1
        border.color: control.visualFocus ? Theme.focusRing
                    : control.primary ? Theme.accentPressed : Theme.border
    }
}
