// An icon beside a message text, shown as plain text with its line breaks.
import QtQuick
import QtQuick.Layouts

RowLayout {
    property alias text: message.text
    property alias tone: badge.tone
    property alias glyph: badge.glyph
    spacing: 16

    StatusBadge {
        id: badge
        Layout.alignment: Qt.AlignTop
    }
    Text {
        id: message
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSize
        lineHeight: 1.15
        color: Theme.text
    }
}
