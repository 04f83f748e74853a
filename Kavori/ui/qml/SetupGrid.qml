import QtQuick
import Kavori.UI

// The soft field of faint squares behind the setup mark. Three still
// drawings of it, one per phase, cross-fade one into the next, a full cycle
// in 12 s; under reduce motion it is the first drawing alone. The cycle
// stops while its window is hidden, so that nothing wakes the app then.
Item {
    id: grid

    readonly property bool cycling: !DSTokens.reduceMotion
                                    && Window.visibility !== Window.Hidden
                                    && Window.visibility !== Window.Minimized

    implicitWidth: 346
    implicitHeight: 130

    function rest() {
        first.opacity = 1;
        second.opacity = 0;
        third.opacity = 0;
    }

    onCyclingChanged: rest()

    SetupGridCanvas {
        id: first
        objectName: "gridPhase0"
        anchors.fill: parent
        phase: 0
        ink: DSTokens.gridInk
    }
    SetupGridCanvas {
        id: second
        objectName: "gridPhase1"
        anchors.fill: parent
        visible: !DSTokens.reduceMotion
        phase: 1
        ink: DSTokens.gridInk
        opacity: 0
    }
    SetupGridCanvas {
        id: third
        objectName: "gridPhase2"
        anchors.fill: parent
        visible: !DSTokens.reduceMotion
        phase: 2
        ink: DSTokens.gridInk
        opacity: 0
    }

    // Each step waits 0.1 s, then eases in and out over 3.9 s.
    component Step: ParallelAnimation {
        id: step
        property Item from
        property Item to
        NumberAnimation {
            target: step.from
            property: "opacity"
            to: 0
            duration: 3900
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
        NumberAnimation {
            target: step.to
            property: "opacity"
            to: 1
            duration: 3900
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
    }

    SequentialAnimation {
        objectName: "gridCycle"
        running: grid.cycling
        loops: Animation.Infinite

        PauseAnimation { duration: 100 }
        Step { from: first; to: second }
        PauseAnimation { duration: 100 }
        Step { from: second; to: third }
        PauseAnimation { duration: 100 }
        Step { from: third; to: first }
    }
}
