import QtQuick
import QtQuick.Controls
import Wexfield.UI

// A menu whose items show their action's shortcut at the trailing edge, as desktop menus do.
Menu {
    id: menu

    // In a menu bar: whichever way the menu closed, the bar comes to rest with no entry
    // marked, so the next click on an entry opens its menu. Later, not while the bar
    // itself is closing the menu.
    onClosed: Qt.callLater(settleMenuBar)

    function settleMenuBar() {
        const entry = menu.parent;
        if (!menu.visible && entry && entry.menu === menu && entry.highlighted && entry.menuBar)
            WXMenuBars.settle(entry.menuBar);
    }

    delegate: WXMenuItem {}
}
