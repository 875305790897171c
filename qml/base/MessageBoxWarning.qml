import QtQuick
import "VorlenStyle"

MessageBoxFrame {
    id: root
    signal okButtonClicked()

    tone: Theme.warning
    glyph: "!"
    onButtonPressed: okButtonClicked()
}
