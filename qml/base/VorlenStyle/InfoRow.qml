// One "label: value" line of device data; the value is always plain text.
import QtQuick
import QtQuick.Layouts

RowLayout {
    property string label: ""
    property string value: ""
    property bool emphasized: false
    spacing: 10

    Text {
        Layout.preferredWidth: 150
        Layout.alignment: parent.emphasized ? Qt.AlignVCenter : Qt.AlignTop
        text: parent.label
        textFormat: Text.PlainText
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSize
        color: Theme.secondaryText
        wrapMode: Text.WordWrap
    }
    Text {
        Layout.fillWidth: true
        text: parent.value
        textFormat: Text.PlainText
        font.family: parent.emphasized ? "DejaVu Sans Mono" : Theme.fontFamily
        font.pixelSize: parent.emphasized ? Theme.codeFontSize : Theme.fontSize
        font.bold: parent.emphasized
        color: Theme.text
        wrapMode: Text.WrapAnywhere
    }
}
