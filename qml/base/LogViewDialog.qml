// The event log viewer: filters, sortable column headers and the list of records.
// Context property "proxyModel": the sorted and filtered rows.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Rectangle {
    id: root

    property string captionText: ""
    // Current sort as the view shows it: logical column (0 date, 1 type, 2 message) and
    // order (0 ascending, 1 descending). The viewer starts with the newest record first.
    property int sortColumn: 0
    property int sortOrder: 1

    signal positionChanged(int dx, int dy)
    signal closeClicked()
    signal sortByColumnSignal(int column, int order)
    signal filterSignal(string text, string type)

    // Very long messages are cut for display; the row keeps the whole text.
    readonly property int maxShownMessage: 1000
    readonly property var typeChoices: [
        { label: "Все", value: "" },
        { label: "Сообщение", value: "Сообщение" },
        { label: "Предупреждение", value: "Предупреждение" },
        { label: "Ошибка", value: "Ошибка" },
        { label: "[FATAL]", value: "[FATAL]" }
    ]

    width: 900
    height: 500
    color: "#f0f0f0"
    border.color: "#505050"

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
        return sortOrder === 0 ? " ▲" : " ▼"
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 1
        spacing: 0

        // Title area: dragging it moves the frameless window.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            color: "#1e1e1e"

            Text {
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: root.captionText
                color: "#e6e6e6"
                font.bold: true
            }

            MouseArea {
                property point pressPos
                anchors.fill: parent
                onPressed: function (mouse) { pressPos = Qt.point(mouse.x, mouse.y) }
                onPositionChanged: function (mouse) {
                    root.positionChanged(mouse.x - pressPos.x, mouse.y - pressPos.y)
                }
            }

            Button {
                objectName: "closeButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.rightMargin: 4
                height: 24
                text: "✕"
                flat: true
                onClicked: root.closeClicked()
            }
        }

        // Filters: text contained in the message, and the record type.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 6
            spacing: 8

            Label { text: "Поиск:" }
            TextField {
                id: filterText
                objectName: "filterText"
                Layout.fillWidth: true
                placeholderText: "Текст сообщения"
                selectByMouse: true
                onTextChanged: root.applyFilter()
            }
            Label { text: "Тип:" }
            ComboBox {
                id: typeBox
                objectName: "typeBox"
                Layout.preferredWidth: 180
                model: root.typeChoices
                textRole: "label"
                onActivated: root.applyFilter()
            }
        }

        // Column headers: a click sorts by the column, a second click reverses the order.
        Row {
            id: header
            Layout.fillWidth: true
            Layout.preferredHeight: 26

            Repeater {
                model: [
                    { title: "Дата и время", column: 0, width: 160 },
                    { title: "Тип", column: 1, width: 150 },
                    { title: "Сообщение", column: 2, width: -1 }
                ]
                delegate: Rectangle {
                    required property var modelData
                    width: modelData.width > 0 ? modelData.width
                                               : Math.max(100, header.width - 310)
                    height: header.height
                    color: headerArea.pressed ? "#c8c8c8" : "#dcdcdc"
                    border.color: "#b4b4b4"

                    Text {
                        anchors.fill: parent
                        anchors.leftMargin: 6
                        verticalAlignment: Text.AlignVCenter
                        text: modelData.title + root.sortMark(modelData.column)
                        font.bold: true
                        elide: Text.ElideRight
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
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

            delegate: Rectangle {
                required property int index
                required property string date_
                required property string type_
                required property string message_
                required property string color_
                width: list.width
                height: 22
                color: index % 2 === 0 ? "#ffffff" : "#f6f6f6"

                Row {
                    anchors.fill: parent
                    Text {
                        width: 160
                        height: parent.height
                        leftPadding: 6
                        verticalAlignment: Text.AlignVCenter
                        text: date_
                        color: color_
                    }
                    Text {
                        width: 150
                        height: parent.height
                        leftPadding: 6
                        verticalAlignment: Text.AlignVCenter
                        text: type_
                        color: color_
                        elide: Text.ElideRight
                    }
                    Text {
                        width: Math.max(100, list.width - 310)
                        height: parent.height
                        leftPadding: 6
                        verticalAlignment: Text.AlignVCenter
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        text: message_.length > root.maxShownMessage
                              ? message_.substring(0, root.maxShownMessage) + "…" : message_
                        color: color_
                    }
                }
            }
        }
    }
}
