import QtQuick

// The platform's small indeterminate spinner: eight spokes, fading round the circle,
// turning while running. Drawn in color, so it shows on a filled button as its label would.
Item {
    id: spinner

    property color color: palette.windowText
    property bool running: true
    readonly property int spokes: 8

    implicitWidth: 18
    implicitHeight: 18
    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("In progress")

    Item {
        id: wheel
        anchors.fill: parent

        Repeater {
            model: spinner.spokes
            Rectangle {
                required property int index
                x: (wheel.width - width) / 2
                y: 0
                width: Math.max(2, Math.round(wheel.width / 8))
                height: Math.round(wheel.height * 0.3)
                radius: width / 2
                color: spinner.color
                // The trailing spokes fade, but none so far that the wheel loses its shape.
                opacity: 0.3 + 0.7 * index / (spinner.spokes - 1)
                transform: Rotation {
                    origin.x: width / 2
                    origin.y: wheel.height / 2
                    angle: index * 360 / spinner.spokes
                }
            }
        }

        RotationAnimator on rotation {
            running: spinner.running && spinner.visible
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
        }
    }
}
