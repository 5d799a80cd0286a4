import QtQuick
import QtQuick.Controls
import Wexfield.UI

// A menu item that shows its action's shortcut at the trailing edge, as desktop menus do.
// Its check mark and submenu arrow are symbols: the style's recoloured images keep their
// memory after their window is gone.
MenuItem {
    id: item

    readonly property string shortcutText: action ? WXShortcuts.nativeText(action.shortcut) : ""
    readonly property real shortcutGap: 24

    rightPadding: padding + (shortcutText.length > 0 ? shortcut.implicitWidth + shortcutGap : 0)
                  + (subMenu ? arrow.width : 0)

    indicator: WXSymbol {
        x: item.mirrored ? item.width - width - item.padding : item.padding
        anchors.verticalCenter: parent.verticalCenter
        visible: item.checked
        name: "checkmark"
        font.pixelSize: 16
        color: item.highlighted ? item.palette.highlightedText : item.palette.text
    }
    arrow: WXSymbol {
        x: item.mirrored ? item.padding : item.width - width - item.padding
        anchors.verticalCenter: parent.verticalCenter
        visible: item.subMenu
        name: "chevron.right"
        font.pixelSize: 16
        color: item.highlighted ? item.palette.highlightedText : item.palette.text
    }

    Text {
        id: shortcut
        objectName: "shortcutText"
        anchors.right: parent.right
        anchors.rightMargin: item.padding
        anchors.verticalCenter: parent.verticalCenter
        visible: text.length > 0
        text: item.shortcutText
        font: item.font
        color: item.highlighted ? item.palette.highlightedText : item.palette.text
        opacity: item.enabled ? 0.75 : 0.5
        Accessible.ignored: true
    }
}
