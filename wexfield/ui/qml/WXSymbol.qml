import QtQuick
import Wexfield.UI

// A system symbol by name, drawn from the icon font.
Text {
    property string name

    text: WXSymbols.glyph(name)
    font.family: WXSymbols.fontFamily
    font.pixelSize: 13
    color: palette.windowText
    Accessible.ignored: true
}
