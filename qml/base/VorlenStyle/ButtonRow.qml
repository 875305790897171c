// The row of dialog buttons, right-aligned.
import QtQuick
import QtQuick.Layouts

RowLayout {
    spacing: 10
    Layout.fillWidth: true
    Item { Layout.fillWidth: true }
}
