// A rounded round icon with a glyph, in the colour of a state or a message kind.
import QtQuick

Rectangle {
    property color tone: Theme.info
    property string glyph: "i"
    property int size: 40
    width: size; height: size; radius: size / 2
    color: tone
    Text {
        anchors.centerIn: parent
        text: parent.glyph
        color: "white"
        font.family: Theme.fontFamily
        font.pixelSize: parent.size * 0.55
        font.bold: true
    }
}
