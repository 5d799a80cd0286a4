import QtQuick
import Wexfield.UI

// The platform's icon-and-title label: a symbol followed by a text, in one style and colour;
// without a symbol, the text alone. Given a width narrower than its text, the text wraps
// beside the symbol.
Item {
    id: label

    property string symbol
    property alias text: title.text
    property int textStyle: WXTextStyle.Body
    property color color: palette.windowText
    property alias horizontalAlignment: title.horizontalAlignment
    readonly property alias lineCount: title.lineCount
    readonly property bool hasSymbol: symbol !== ""
    readonly property real spacing: hasSymbol ? Math.round(title.font.pixelSize * 0.4) : 0
    readonly property real lineHeight: title.contentHeight / Math.max(1, title.lineCount)

    implicitWidth: title.x + title.implicitWidth
    implicitHeight: Math.max(hasSymbol ? icon.height : 0, title.y + title.height)
    Accessible.role: Accessible.StaticText
    Accessible.name: title.text

    WXSymbol {
        id: icon
        visible: label.hasSymbol
        name: label.symbol
        font.pixelSize: WXSymbols.pixelSizeBeside(title.font.pixelSize)
        color: label.color
        y: Math.max(0, (label.lineHeight - height) / 2)
    }
    WXText {
        id: title
        x: label.hasSymbol ? icon.width + label.spacing : 0
        y: label.hasSymbol ? Math.max(0, (icon.height - label.lineHeight) / 2) : 0
        width: label.width - x
        textStyle: label.textStyle
        color: label.color
        wrapMode: Text.Wrap
    }
}
