import QtQuick
import "VorlenStyle"

MessageBoxFrame {
    id: root
    signal okButtonClicked()

    tone: Theme.danger
    glyph: "\u2715"
    onButtonPressed: okButtonClicked()
}
