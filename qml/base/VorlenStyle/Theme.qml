// Colours, type and spacing shared by every dialog.
pragma Singleton
import QtQuick

QtObject {
    readonly property string fontFamily: "DejaVu Sans"
    readonly property int fontSize: 14
    readonly property int smallFontSize: 12
    readonly property int headingFontSize: 17
    readonly property int codeFontSize: 22

    readonly property color titleBar: "#2c2f34"
    readonly property color titleText: "#f1f3f5"
    readonly property color titleButtonHover: "#c8373c"
    readonly property color window: "#f5f6f8"
    readonly property color surface: "#ffffff"
    readonly property color border: "#cfd4db"
    readonly property color frameBorder: "#1f2226"
    readonly property color text: "#1d2127"
    readonly property color secondaryText: "#5a6471"
    readonly property color disabledText: "#9aa3ad"
    readonly property color accent: "#2563c9"
    readonly property color accentPressed: "#1c4fa3"
    readonly property color accentSoft: "#e3ecfb"
    readonly property color focusRing: "#4d8af0"
    readonly property color info: "#2563c9"
    readonly property color success: "#2b8a4b"
    readonly property color warning: "#c77c0e"
    readonly property color danger: "#c8373c"
    readonly property color neutral: "#7b8591"

    readonly property int radius: 6
    readonly property int spacing: 12
    readonly property int padding: 20
    readonly property int titleBarHeight: 36
    readonly property int controlHeight: 34
}
