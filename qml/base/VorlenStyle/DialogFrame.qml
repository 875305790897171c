// The frame of every dialog: a dark title bar that drags the frameless window, a close
// button (reached with Tab like the other controls) and the content area. A dialog file
// uses it as its root object, so the common root contract (captionText, positionChanged,
// closeClicked) lives here.
import QtQuick

FocusScope {
    id: frame

    property string captionText: ""
    property bool closable: true
    // A dialog without a caption of its own (the wait dialog) shows a thin strip instead.
    property bool titleBarVisible: true
    readonly property int titleBarHeight: titleBarVisible ? Theme.titleBarHeight : 4
    default property alias content: body.data
    // Controls a dialog puts into its title bar, right of the caption (TitleButton).
    property alias titleBarItems: titleBarRow.data
    // Height of the content placed in the body, for files that size themselves to it.
    readonly property int frameHeight: titleBarHeight + 2 * Theme.padding + 2

    // Set by the program when the window system took over a title-bar drag; the frame
    // then reports no drag offsets of its own.
    property bool systemMoving: false

    signal dragStarted()
    signal positionChanged(int dx, int dy)
    signal closeClicked()
    // Enter and Escape pressed anywhere in the dialog.
    signal acceptPressed()
    signal escapePressed()

    focus: true
    Keys.onReturnPressed: acceptPressed()
    Keys.onEnterPressed: acceptPressed()
    Keys.onEscapePressed: escapePressed()

    Rectangle {
        anchors.fill: parent
        color: Theme.window
        border.color: Theme.frameBorder
        border.width: 1
    }

    Rectangle {
        id: titleBar
        x: 1; y: 1
        width: parent.width - 2
        height: frame.titleBarHeight
        color: frame.titleBarVisible ? Theme.titleBar : Theme.accent

        MouseArea {
            anchors.fill: parent
            property point pressPoint
            acceptedButtons: Qt.LeftButton
            onPressed: (mouse) => {
                pressPoint = Qt.point(mouse.x, mouse.y)
                frame.systemMoving = false
                frame.dragStarted()
            }
            onReleased: frame.systemMoving = false
            // The window moves under the pointer, so each report is the step since the last.
            onPositionChanged: (mouse) => {
                if (!frame.systemMoving)
                    frame.positionChanged(mouse.x - pressPoint.x, mouse.y - pressPoint.y)
            }
        }

        Rectangle {
            id: logo
            visible: frame.titleBarVisible
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 16; height: 16; radius: 4
            color: Theme.accent
            Rectangle {
                anchors.centerIn: parent
                width: 6; height: 6; radius: 1
                color: Theme.titleBar
            }
        }

        Text {
            anchors.left: logo.right
            anchors.leftMargin: 10
            anchors.right: titleBarRow.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: frame.captionText
            visible: frame.titleBarVisible
            textFormat: Text.PlainText
            color: Theme.titleText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSize
            font.bold: true
            elide: Text.ElideRight
        }

        Row {
            id: titleBarRow
            visible: frame.titleBarVisible
            anchors.right: closeButton.visible ? closeButton.left : parent.right
            anchors.top: parent.top
            height: parent.height
        }

        TitleButton {
            id: closeButton
            objectName: "closeButton"
            visible: frame.closable && frame.titleBarVisible
            anchors.right: parent.right
            anchors.top: parent.top
            width: 44
            text: "\u2715"
            textSize: 14
            hoverColor: Theme.titleButtonHover
            Accessible.name: "Закрыть окно"
            onClicked: frame.closeClicked()
        }
    }

    Item {
        id: body
        anchors.fill: parent
        anchors.topMargin: frame.titleBarHeight + 1 + Theme.padding
        anchors.leftMargin: Theme.padding + 1
        anchors.rightMargin: Theme.padding + 1
        anchors.bottomMargin: Theme.padding + 1
    }
}
