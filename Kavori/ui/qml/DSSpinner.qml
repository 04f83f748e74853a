import QtQuick
import QtQuick.Shapes
import Kavori.UI

// The activity indicator: three quarters of a circle turning clockwise once
// a second while it is shown, still while reduce motion is on. Both sizes
// take a 16 × 16 box. It exposes nothing to assistive technologies: the
// view names it or leaves it hidden.
Item {
    id: spinner

    enum Size { Regular, Small }
    property int size: DSSpinner.Regular
    // Its size's colour, unless the view needs another (on a filled button).
    property color color: size === DSSpinner.Small ? DSTokens.accentGlyph : DSTokens.accent
    // Turning: shown, and motion allowed.
    readonly property bool turning: visible && !DSTokens.reduceMotion

    implicitWidth: 16
    implicitHeight: 16

    Shape {
        id: arc
        objectName: "arc"

        readonly property real diameter: spinner.size === DSSpinner.Small ? 12 : 14

        anchors.centerIn: parent
        width: 16
        height: 16
        antialiasing: true

        ShapePath {
            strokeColor: spinner.color
            strokeWidth: spinner.size === DSSpinner.Small ? 4 / 3 : 2
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.MiterJoin
            miterLimit: 10

            // From the rightmost point, 270° clockwise.
            PathAngleArc {
                centerX: 8
                centerY: 8
                radiusX: arc.diameter / 2
                radiusY: arc.diameter / 2
                startAngle: 0
                sweepAngle: 270
            }
        }
    }

    NumberAnimation {
        target: arc
        property: "rotation"
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
        running: spinner.turning
        // Shown again, it starts again from the top of its turn.
        onStopped: arc.rotation = 0
    }
}
