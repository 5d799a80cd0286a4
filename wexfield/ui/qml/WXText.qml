import QtQuick
import Wexfield.UI

// Text in one of the platform's text styles.
Text {
    property int textStyle: WXTextStyle.Body

    font.pixelSize: WXTextStyle.pixelSize(textStyle)
    font.weight: WXTextStyle.weight(textStyle)
    color: palette.windowText
}
