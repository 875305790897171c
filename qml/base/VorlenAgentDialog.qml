import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import "VorlenStyle"

// The device manager: one row per connected device and the operations that make sense for
// the selected device's state.
DialogFrame {
    id: root

    property int actualWidth: 660
    property int actualHeight: 440
    property int selectedRow: -1
    // Refreshed whenever the model announces a change, so the buttons follow the row.
    property var selected: null
    // Without a notification area the program's menu (log, integrity control, USB filter,
    // about, exit) is offered here; the program pops it up at the given point.
    property bool menuOffered: false

    signal menuButtonClicked(int x, int y)
    signal selectionRowClicked(int row)
    signal accessButtonClicked(string id)
    signal regButtonClicked(string id)
    signal cancelRegButtonClicked(string id)
    signal changePinButtonClicked(string id)
    signal unblockButtonClicked(string id)

    captionText: "Управление Ворленами"
    titleBarItems: [
        TitleButton {
            id: menuButton
            objectName: "menuButton"
            visible: root.menuOffered
            text: "Меню"
            Accessible.name: "Меню программы"
            // The menu opens under the button, from its left edge.
            onClicked: {
                var point = menuButton.mapToItem(root, 0, menuButton.height)
                root.menuButtonClicked(point.x, point.y)
            }
        }
    ]
    width: actualWidth
    height: actualHeight
    onEscapePressed: closeClicked()
    onAcceptPressed: {
        var ops = operationsFor(selected)
        if (ops.length > 0)
            trigger(ops[0])
    }

    // Operations offered for a device: status byte (bits 0-2 state, 2 not registered,
    // 4 registered; bit 5 no further registrations; bit 6 PIN; bit 7 blocked) and whether
    // it is registered on this computer.
    function availableOperations(status, registered) {
        var state = status & 7
        var blocked = (status & 0x80) !== 0
        var usesPin = (status & 0x40) !== 0
        var closed = (status & 0x20) !== 0
        if (blocked)
            return registered ? ["unlock"] : []
        if (registered) {
            var ops = ["access"]
            if (usesPin)
                ops.push("changePin")
            ops.push("cancelRegistration")
            return ops
        }
        if (state === 2 || (state === 4 && !closed))
            return ["registration"]
        return []
    }

    function operationsFor(item) {
        return item ? availableOperations(item.status, item.registered) : []
    }

    function trigger(op) {
        if (!selected)
            return
        var id = selected.serialNumber
        if (op === "access") accessButtonClicked(id)
        else if (op === "registration") regButtonClicked(id)
        else if (op === "cancelRegistration") cancelRegButtonClicked(id)
        else if (op === "changePin") changePinButtonClicked(id)
        else if (op === "unlock") unblockButtonClicked(id)
    }

    function select(row) {
        selectedRow = row
        refresh()
        vorlenDeviceModel.setSelectedRow(row)
        selectionRowClicked(row)
    }

    // Counts the model's rows: a model signal can arrive before the list has taken the change.
    function refresh() {
        var count = vorlenDeviceModel.rowCount()
        if (selectedRow >= count)
            selectedRow = count - 1
        if (selectedRow < 0 && count > 0)
            selectedRow = 0
        selected = null
        selected = selectedRow >= 0 ? vorlenDeviceModel.get(selectedRow) : null
        list.currentIndex = selectedRow
    }

    // Keyboard use starts on the device list: arrows pick a device, Enter runs its main
    // operation, Tab goes on to the operation buttons.
    function focusList() {
        list.forceActiveFocus(Qt.ActiveWindowFocusReason)
    }

    function toneOf(status, registered) {
        if ((status & 0x80) !== 0) return registered ? Theme.danger : Theme.neutral
        return registered ? Theme.success : Theme.warning
    }

    function glyphOf(status, registered) {
        if ((status & 0x80) !== 0) return registered ? "!" : "?"
        return registered ? "\u2713" : "+"
    }

    Connections {
        target: vorlenDeviceModel
        function onRemovedRow(row) {
            if (row < root.selectedRow) root.selectedRow -= 1
            root.refresh()
        }
        function onUpdatedRow(row) { root.refresh() }
        function onRowsInserted() { root.refresh() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 14

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: Theme.radius
            color: Theme.surface
            border.color: Theme.border
            clip: true

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 1
                spacing: 0

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 32
                    color: Theme.window
                    radius: Theme.radius
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 56
                        anchors.rightMargin: 14
                        spacing: 12
                        Repeater {
                            model: [["Серийный номер", 130], ["Имя", -1], ["Состояние", 170]]
                            Text {
                                Layout.preferredWidth: modelData[1] > 0 ? modelData[1] : -1
                                Layout.fillWidth: modelData[1] < 0
                                text: modelData[0]
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.smallFontSize
                                font.bold: true
                                color: Theme.secondaryText
                            }
                        }
                    }
                }

                ListView {
                    id: list
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    model: vorlenDeviceModel
                    clip: true
                    focus: true
                    activeFocusOnTab: true
                    keyNavigationEnabled: true
                    Accessible.role: Accessible.List
                    Accessible.name: "Подключённые Ворлены"
                    boundsBehavior: Flickable.StopAtBounds
                    onCurrentIndexChanged: if (currentIndex !== root.selectedRow && currentIndex >= 0) root.select(currentIndex)
                    ScrollBar.vertical: ScrollBar {}

                    delegate: Rectangle {
                        id: row
                        required property int index
                        required property string serialNumber
                        required property string description
                        required property int status
                        required property string statusDescription
                        required property bool registered

                        width: ListView.view.width
                        height: 52
                        Accessible.role: Accessible.ListItem
                        Accessible.name: row.serialNumber + ", "
                                         + (row.description.length > 0 ? row.description : "Без имени")
                                         + ", " + row.statusDescription
                        Accessible.selected: index === root.selectedRow
                        color: index === root.selectedRow ? Theme.accentSoft
                             : rowArea.containsMouse ? "#f0f3f7" : "transparent"

                        Rectangle {
                            visible: index === root.selectedRow
                            width: 3; height: parent.height
                            color: Theme.accent
                        }

                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 14
                            anchors.rightMargin: 14
                            spacing: 12

                            StatusBadge {
                                size: 30
                                tone: root.toneOf(row.status, row.registered)
                                glyph: root.glyphOf(row.status, row.registered)
                            }
                            Text {
                                Layout.preferredWidth: 130
                                text: row.serialNumber
                                textFormat: Text.PlainText
                                font.family: "DejaVu Sans Mono"
                                font.pixelSize: Theme.fontSize
                                color: Theme.text
                            }
                            Text {
                                Layout.fillWidth: true
                                text: row.description.length > 0 ? row.description : "Без имени"
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.fontSize
                                font.italic: row.description.length === 0
                                color: row.description.length > 0 ? Theme.text : Theme.secondaryText
                            }
                            Rectangle {
                                Layout.preferredWidth: 170
                                implicitHeight: 24
                                radius: 12
                                color: Qt.rgba(0, 0, 0, 0)
                                border.color: root.toneOf(row.status, row.registered)
                                Text {
                                    anchors.centerIn: parent
                                    text: row.statusDescription
                                    textFormat: Text.PlainText
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.smallFontSize
                                    font.bold: true
                                    color: root.toneOf(row.status, row.registered)
                                }
                            }
                        }

                        MouseArea {
                            id: rowArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: { list.forceActiveFocus(); root.select(row.index) }
                            onDoubleClicked: {
                                var ops = root.operationsFor(root.selected)
                                if (ops.length > 0) root.trigger(ops[0])
                            }
                        }
                    }

                    Text {
                        anchors.centerIn: parent
                        visible: list.count === 0
                        width: parent.width - 40
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: "Ворлены не подключены.\nПодключите Ворлен к компьютеру."
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSize
                        color: Theme.secondaryText
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Repeater {
                model: [
                    { op: "access", text: "Открыть" },
                    { op: "registration", text: "Зарегистрировать" },
                    { op: "changePin", text: "Сменить PIN-код" },
                    { op: "cancelRegistration", text: "Отменить регистрацию" },
                    { op: "unlock", text: "Разблокировать" }
                ]
                VButton {
                    objectName: "op_" + modelData.op
                    readonly property var ops: root.operationsFor(root.selected)
                    visible: ops.indexOf(modelData.op) >= 0
                    primary: ops.length > 0 && ops[0] === modelData.op
                    text: modelData.text
                    Accessible.name: modelData.text
                    onClicked: root.trigger(modelData.op)
                }
            }
            Text {
                visible: root.operationsFor(root.selected).length === 0
                Layout.fillWidth: true
                text: root.selected ? "Для этого Ворлена нет доступных операций" : ""
                font.family: Theme.fontFamily
                font.pixelSize: Theme.smallFontSize
                color: Theme.secondaryText
                elide: Text.ElideRight
            }
            Item { Layout.fillWidth: true }
            VButton {
                text: "Закрыть"
                Accessible.name: "Закрыть"
                onClicked: root.closeClicked()
            }
        }
    }
}
