import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wexfield.UI

// The kit's outer frame for a product: a page titled with the product's name (a window
// shows it as its title: title: shell.title), carrying the product's theme and tint, around
// the product's content or, without content, a placeholder page about the product.
Page {
    id: shell

    required property productBrand brand
    // Built once, when the shell is; absent shows the placeholder.
    property Component content: null
    readonly property bool showsPlaceholder: content === null

    title: brand.displayName
    WXTheme.theme: WX.theme(brand.accent, brand.displayName)
    palette.highlight: brand.accent
    implicitWidth: body.implicitWidth
    implicitHeight: body.implicitHeight

    Loader {
        id: body
        anchors.fill: parent
        sourceComponent: shell.content ?? placeholder
    }

    Component {
        id: placeholder

        Item {
            objectName: "placeholder"
            implicitWidth: Math.max(360, column.implicitWidth + 48)
            implicitHeight: Math.max(420, column.implicitHeight + 48)
            Accessible.role: Accessible.Pane

            ColumnLayout {
                id: column
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 48)
                spacing: 24

                WXSymbol {
                    Layout.alignment: Qt.AlignHCenter
                    name: shell.brand.symbol
                    font.pixelSize: 56
                    font.weight: Font.Medium
                    color: shell.brand.accent
                }
                ColumnLayout {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.fillWidth: true
                    spacing: 8

                    WXText {
                        objectName: "displayName"
                        Layout.alignment: Qt.AlignHCenter
                        text: shell.brand.displayName
                        textStyle: WXTextStyle.LargeTitle
                        font.weight: Font.Bold
                    }
                    WXText {
                        objectName: "tagline"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.maximumWidth: column.width
                        text: shell.brand.tagline
                        textStyle: WXTextStyle.Headline
                        color: WXColors.secondary
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }
                }
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: column.width
                    implicitWidth: note.implicitWidth + 32
                    implicitHeight: note.implicitHeight + 32
                    radius: WXRadius.l
                    color: Qt.rgba(WXColors.quaternary.r, WXColors.quaternary.g,
                                   WXColors.quaternary.b, WXColors.quaternary.a * 0.5)

                    ColumnLayout {
                        id: note
                        anchors.centerIn: parent
                        spacing: 8

                        WXLabel {
                            Layout.alignment: Qt.AlignHCenter
                            symbol: "hammer.fill"
                            text: qsTr("The native %1 client is in development.").arg(shell.brand.displayName)
                            textStyle: WXTextStyle.Callout
                            color: WXColors.secondary
                        }
                        WXText {
                            objectName: "connectsNote"
                            Layout.alignment: Qt.AlignHCenter
                            Layout.maximumWidth: Math.min(420, column.width - 32)
                            text: qsTr("Connects to %1 with your Quiltmoor sign-in once this app's milestone wave lands. Until then, use the web app or the published desktop/mobile clients.").arg(shell.brand.baseURLString)
                            textStyle: WXTextStyle.Footnote
                            color: WXColors.tertiary
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }
    }
}
