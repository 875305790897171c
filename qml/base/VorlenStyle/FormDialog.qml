// The frame of the entry dialogs: a column of fields and the OK / Cancel row. Enter is OK,
// Escape is Cancel. Fields go into the column through "fields".
import QtQuick
import QtQuick.Layouts

DialogFrame {
    id: form

    property string okText: "ОК"
    property string cancelText: "Отмена"
    property bool okEnabled: true
    property alias fields: fieldColumn.data
    property alias extraButtons: extraRow.data

    property int actualWidth: 480
    property int actualHeight: frameHeight + column.implicitHeight

    signal okButtonClicked()
    signal cancelButtonClicked()

    width: actualWidth
    height: actualHeight

    onAcceptPressed: if (okEnabled) okButtonClicked()
    onEscapePressed: cancelButtonClicked()

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 22

        ColumnLayout {
            id: fieldColumn
            Layout.fillWidth: true
            spacing: 8
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            RowLayout { id: extraRow; spacing: 10 }
            Item { Layout.fillWidth: true }
            VButton {
                text: form.okText
                primary: true
                enabled: form.okEnabled
                onClicked: form.okButtonClicked()
            }
            VButton {
                text: form.cancelText
                onClicked: form.cancelButtonClicked()
            }
        }
    }
}
