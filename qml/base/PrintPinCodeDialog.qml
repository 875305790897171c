import QtQuick
import QtQuick.Layouts
import "VorlenStyle"

// Shows a device's new PIN once (after an unlock or a PIN change), with the offer to print.
DialogFrame {
    id: root
    property string idVorlen: ""
    property string nameVorlen: ""
    property string pinCodeVorlen: ""
    property bool isUnlock: false
    property int actualWidth: 500
    property int actualHeight: frameHeight + column.implicitHeight

    signal printButtonClicked()

    width: actualWidth
    height: actualHeight
    onAcceptPressed: printButtonClicked()
    onEscapePressed: closeClicked()

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 16

        MessageBody {
            Layout.fillWidth: true
            tone: Theme.success
            glyph: "\u2713"
            text: (root.isUnlock ? "Ворлен разблокирован." : "PIN-код Ворлена изменён.")
                  + " Запишите или распечатайте новый PIN-код: он показывается только один раз."
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: rows.implicitHeight + 24
            radius: Theme.radius
            color: Theme.surface
            border.color: Theme.border
            ColumnLayout {
                id: rows
                anchors.fill: parent
                anchors.margins: 12
                anchors.leftMargin: 16
                spacing: 6
                InfoRow { Layout.fillWidth: true; label: "Имя Ворлена"; value: root.nameVorlen.length > 0 ? root.nameVorlen : "—" }
                InfoRow { Layout.fillWidth: true; label: "Серийный номер"; value: root.idVorlen }
                InfoRow { Layout.fillWidth: true; label: "Новый PIN-код"; value: root.pinCodeVorlen; emphasized: true }
            }
        }

        ButtonRow {
            VButton {
                text: "Распечатать…"
                primary: true
                focus: true
                onClicked: root.printButtonClicked()
            }
            VButton {
                text: "Закрыть"
                onClicked: root.closeClicked()
            }
        }
    }
}
