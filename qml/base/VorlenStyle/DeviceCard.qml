// The device a dialog is about: its name and serial number, as plain text.
import QtQuick
import QtQuick.Layouts

Rectangle {
    property string deviceName: ""
    property string serialNumber: ""

    implicitHeight: rows.implicitHeight + 20
    radius: Theme.radius
    color: Theme.surface
    border.color: Theme.border

    ColumnLayout {
        id: rows
        anchors.fill: parent
        anchors.margins: 10
        anchors.leftMargin: 14
        spacing: 4
        InfoRow {
            Layout.fillWidth: true
            label: "Имя Ворлена"
            value: deviceName.length > 0 ? deviceName : "—"
        }
        InfoRow {
            Layout.fillWidth: true
            label: "Серийный номер"
            value: serialNumber
        }
    }
}
