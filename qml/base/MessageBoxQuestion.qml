import QtQuick
import "VorlenStyle"

// Offers the buttons the program asks for in "buttons" (QMessageBox standard button
// flags: Yes 0x4000, No 0x10000, Cancel 0x400000); all three when none is given.
MessageBoxFrame {
    id: root
    property int buttons: 0x4000 | 0x10000 | 0x400000

    signal yesButtonClicked()
    signal noButtonClicked()
    signal cancelButtonClicked()

    readonly property bool hasYes: (buttons & 0x4000) !== 0 || !hasAny
    readonly property bool hasNo: (buttons & 0x10000) !== 0 || !hasAny
    readonly property bool hasCancel: (buttons & 0x400000) !== 0 || !hasAny
    readonly property bool hasAny: (buttons & (0x4000 | 0x10000 | 0x400000)) !== 0

    tone: Theme.accent
    glyph: "?"
    buttonModel: {
        var list = []
        if (hasYes) list.push({ text: "Да", role: "yes", primary: true })
        if (hasNo) list.push({ text: "Нет", role: "no", primary: !hasYes })
        if (hasCancel) list.push({ text: "Отмена", role: "cancel", primary: false })
        return list
    }
    escapeRole: hasCancel ? "cancel" : "no"

    onButtonPressed: (role) => {
        if (role === "yes") yesButtonClicked()
        else if (role === "no") noButtonClicked()
        else if (role === "cancel") cancelButtonClicked()
    }
}
