import QtQuick
import Wexfield.UI

// The platform's icon-and-title label: a symbol followed by a text, in one style and colour.
// Given a width narrower than its text, the text wraps beside the symbol.
Item {
    id: label

    property string symbol
    property alias text: title.text
    property int textStyle: WXTextStyle.Body
    property color color: palette.windowText
    property alias horizontalAlignment: title.horizontalAlignment
    readonly property real spacing: Math.round(title.font.pixelSize * 0.4)
    readonly property real lineHeight: title.contentHeight / Math.max(1, title.lineCount)

    implicitWidth: icon.implicitWidth + spacing + title.implicitWidth
    implicitHeight: Math.max(icon.height, title.y + title.height)
    Accessible.role: Accessible.StaticText
    Accessible.name: title.text

    WXSymbol {
        id: icon
        name: label.symbol
        font.pixelSize: WXSymbols.pixelSizeBeside(title.font.pixelSize)
        color: label.color
        y: Math.max(0, (label.lineHeight - height) / 2)
    }
    WXText {
        id: title
        x: icon.width + label.spacing
        y: Math.max(0, (icon.height - label.lineHeight) / 2)
        width: label.width - x
        textStyle: label.textStyle
        color: label.color
        wrapMode: Text.Wrap
    }
}
