// A button in the dark title bar: flat, light text, reached with Tab like any other button
// (a ring shows the keyboard focus), run with Space, Enter or a click.
import QtQuick
import QtQuick.Controls.Basic

Button {
    id: control

    property color hoverColor: Qt.lighter(Theme.titleBar, 1.6)
    property int textSize: Theme.fontSize

    height: parent ? parent.height : Theme.titleBarHeight
    implicitWidth: contentItem.implicitWidth + 24
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        color: Theme.titleText
        font.family: Theme.fontFamily
        font.pixelSize: control.textSize
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        color: control.down || control.hovered ? control.hoverColor : "transparent"
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.focusRing
    }
}
