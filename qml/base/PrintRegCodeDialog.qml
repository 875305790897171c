import QtQuick
import QtQuick.Layouts
import "VorlenStyle"

// Shows the new registration's code and PIN once, with the offer to print them.
DialogFrame {
    id: root
    property string idVorlen: ""
    property string nameVorlen: ""
    property string regCodeVorlen: ""
    property string pinCodeVorlen: ""
    property int actualWidth: 520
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
            text: "Ворлен зарегистрирован. Запишите или распечатайте код регистрации и PIN-код: "
                  + "они показываются только один раз. Код регистрации нужен для разблокирования "
                  + "Ворлена и отмены его регистрации."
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
                InfoRow { Layout.fillWidth: true; label: "Код регистрации"; value: root.regCodeVorlen; emphasized: true }
                InfoRow { Layout.fillWidth: true; label: "PIN-код"; value: root.pinCodeVorlen; emphasized: true }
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
