// The caption above an input field.
import QtQuick

Text {
    textFormat: Text.PlainText
    font.family: Theme.fontFamily
    font.pixelSize: Theme.smallFontSize
    font.bold: true
    color: Theme.secondaryText
    wrapMode: Text.WordWrap
}
