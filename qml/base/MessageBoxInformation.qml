import QtQuick
import "VorlenStyle"

MessageBoxFrame {
    id: root
    signal okButtonClicked()

    tone: Theme.info
    glyph: "i"
    onButtonPressed: okButtonClicked()
}
