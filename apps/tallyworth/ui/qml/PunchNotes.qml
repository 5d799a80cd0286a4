import QtQml
import Wexfield.UI
import Tallyworth.UI

// The notes of the punch screen, as a MessageArea lists them: offline, the time service out
// of reach, punches still waiting to sync, and punches the service refused (never sent
// again, so never shown as waiting). Each is listed only while it applies.
QtObject {
    id: notes

    required property TimeStore store
    required property PunchScreen screen

    readonly property var list: [
        !store.isOnline && {
            name: "offlineNote",
            symbol: "wifi.slash",
            text: qsTr("Offline — punches are stamped now on this device and sync automatically when you're back online.")
        },
        // Said only while the device is online: offline, the note above says it all.
        store.isOnline && !store.serviceReachable && {
            name: "unreachableNote",
            symbol: "icloud.slash",
            text: qsTr("The time service cannot be reached. What you see is the last known state.")
        },
        store.queuedCount > 0 && {
            name: "queuedNote",
            symbol: "arrow.triangle.2.circlepath",
            text: screen.queuedNote,
            color: WXColors.orange
        },
        store.refusedCount > 0 && {
            name: "refusedNote",
            symbol: "exclamationmark.triangle",
            text: screen.refusedNote
        }
    ]
}
