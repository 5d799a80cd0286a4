import QtQuick
import QtQuick.Layouts
import Wexfield.UI
import Tallyworth.UI

// Who is signed in, and the sync badge at the trailing edge.
RowLayout {
    id: header

    required property TimeStore store
    required property PunchScreen screen

    ColumnLayout {
        objectName: "userBlock"
        visible: header.store.user.valid
        spacing: 2
        WXText {
            objectName: "userName"
            text: header.store.user.name
            textStyle: WXTextStyle.Headline
        }
        WXText {
            objectName: "userOrg"
            text: header.store.user.org
            textStyle: WXTextStyle.Caption
            color: WXColors.secondary
        }
    }
    Item { Layout.fillWidth: true }
    SyncBadge {
        objectName: "syncBadge"
        syncState: header.screen.syncState
    }
}
