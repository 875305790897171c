// The event log viewer: filters, sortable column headers and the list of records.
// Context property "proxyModel": the sorted and filtered rows. No fixed size: the window
// is resizable.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "VorlenStyle"

DialogFrame {
    id: root

    // Current sort as the view shows it: logical column (0 date, 1 type, 2 message) and
    // order (0 ascending, 1 descending). The viewer starts with the newest record first.
    property int sortColumn: 0
    property int sortOrder: 1

    signal sortByColumnSignal(int column, int order)
    // Message text (matched literally, case ignored) and type ("" for every type).
    signal filterSignal(string text, string type)

    // Very long messages are cut for display; the row keeps the whole text.
    readonly property int maxShownMessage: 1000
    readonly property int dateWidth: 170
    readonly property int typeWidth: 150
    readonly property var typeChoices: [
        { label: "Все", value: "" },
        { label: "Сообщение", value: "Сообщение" },
        { label: "Предупреждение", value: "Предупреждение" },
        { label: "Ошибка", value: "Ошибка" },
        { label: "[FATAL]", value: "[FATAL]" }
    ]

    width: 900
    height: 500
    onEscapePressed: closeClicked()

    function requestSort(column) {
        var order = (column === sortColumn) ? (sortOrder === 0 ? 1 : 0)
                                            : (column === 0 ? 1 : 0)
        sortColumn = column
        sortOrder = order
        sortByColumnSignal(column, order)
    }

    function applyFilter() {
        filterSignal(filterText.text, typeChoices[typeBox.currentIndex].value)
    }

    function sortMark(column) {
        if (column !== sortColumn)
            return ""
        return sortOrder === 0 ? "  \u25B2" : "  \u25BC"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.spacing

        // Filters: text contained in the message, and the record type.
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacing

            FieldLabel { text: "Поиск" }
            VTextField {
                id: filterText
                objectName: "filterText"
                Layout.fillWidth: true
                placeholderText: "Текст сообщения"
                onTextChanged: root.applyFilter()
            }
            FieldLabel { text: "Тип" }
            ComboBox {
                id: typeBox
                objectName: "typeBox"
                Layout.preferredWidth: 190
                implicitHeight: Theme.controlHeight
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSize
                model: root.typeChoices
                textRole: "label"
                onActivated: root.applyFilter()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.surface
            border.color: Theme.border
            radius: Theme.radius
            clip: true

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 1
                spacing: 0

                // Column headers: a click sorts by the column, a second click reverses it.
                Row {
                    id: header
                    Layout.fillWidth: true
                    Layout.preferredHeight: 30

                    Repeater {
                        model: [
                            { title: "Дата и время", column: 0 },
                            { title: "Тип", column: 1 },
                            { title: "Сообщение", column: 2 }
                        ]
                        delegate: Rectangle {
                            required property var modelData
                            width: modelData.column === 0 ? root.dateWidth
                                 : modelData.column === 1 ? root.typeWidth
                                 : Math.max(100, header.width - root.dateWidth - root.typeWidth)
                            height: header.height
                            color: headerArea.pressed ? Theme.accentSoft : Theme.window

                            Text {
                                anchors.fill: parent
                                anchors.leftMargin: 8
                                verticalAlignment: Text.AlignVCenter
                                text: modelData.title + root.sortMark(modelData.column)
                                textFormat: Text.PlainText
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.smallFontSize
                                font.bold: true
                                color: Theme.secondaryText
                                elide: Text.ElideRight
                            }
                            Rectangle {
                                anchors.bottom: parent.bottom
                                width: parent.width; height: 1
                                color: Theme.border
                            }
                            MouseArea {
                                id: headerArea
                                anchors.fill: parent
                                onClicked: root.requestSort(modelData.column)
                            }
                        }
                    }
                }

                ListView {
                    id: list
                    objectName: "recordList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: proxyModel
                    reuseItems: true
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                    delegate: Rectangle {
                        required property int index
                        required property string date_
                        required property string type_
                        required property string message_
                        required property string color_
                        width: ListView.view.width
                        height: 24
                        color: index % 2 === 0 ? Theme.surface : Theme.window

                        Row {
                            anchors.fill: parent
                            Text {
                                width: root.dateWidth
                                height: parent.height
                                leftPadding: 8
                                verticalAlignment: Text.AlignVCenter
                                textFormat: Text.PlainText
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.smallFontSize
                                text: date_
                                color: color_
                            }
                            Text {
                                width: root.typeWidth
                                height: parent.height
                                leftPadding: 8
                                verticalAlignment: Text.AlignVCenter
                                textFormat: Text.PlainText
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.smallFontSize
                                elide: Text.ElideRight
                                text: type_
                                color: color_
                            }
                            Text {
                                width: Math.max(100, parent.width - root.dateWidth - root.typeWidth)
                                height: parent.height
                                leftPadding: 8
                                rightPadding: 8
                                verticalAlignment: Text.AlignVCenter
                                textFormat: Text.PlainText
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.smallFontSize
                                maximumLineCount: 1
                                elide: Text.ElideRight
                                text: message_.length > root.maxShownMessage
                                      ? message_.substring(0, root.maxShownMessage) + "\u2026" : message_
                                color: color_
                            }
                        }
                    }
                }
            }
        }
    }
}
