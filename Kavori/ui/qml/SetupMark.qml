import QtQuick
import Kavori.UI

// The top of the setup window: the product's tile over the shimmering grid,
// with a small badge on its corner that follows the setup screen. Neither
// takes input nor says anything to assistive technologies.
Item {
    id: mark

    // The badge shown now: its text, empty for none.
    readonly property string badgeText: shown.text

    implicitWidth: grid.implicitWidth
    implicitHeight: 132
    enabled: false
    Accessible.ignored: true

    SetupGrid {
        id: grid
        anchors.centerIn: parent
        anchors.verticalCenterOffset: 1
    }

    Item {
        id: tile
        width: 68
        height: 68
        anchors.centerIn: parent
        anchors.verticalCenterOffset: 1

        DSShadow {
            anchors.fill: parent
            anchors.margins: -extent
            radius: 13.6
            continuous: false
            color: DSTokens.markGlow
            blur: 12
            offsetY: 5
        }
        DSShadow {
            anchors.fill: parent
            anchors.margins: -extent
            radius: 13.6
            continuous: false
            color: Qt.rgba(0, 0, 0, 0.2)
            blur: 3.5
            offsetY: 3
        }
        DSRoundedRectangle {
            anchors.fill: parent
            radius: 13.6
            continuous: false
            color: DSTokens.brand
        }
        DSImage {
            anchors.centerIn: parent
            width: 32.16
            height: 40.8
            name: "Logo"
            tint: "white"
        }
    }

    // A badge of one text; another text is another badge, which comes in as
    // this one goes.
    component Badge: Item {
        id: badge
        property string text: ""
        property int fill: SetupViewModel.Warning

        width: 25
        height: 25
        opacity: 0
        visible: text !== "" && opacity > 0

        // The ring in the window's colour.
        DSRoundedRectangle {
            anchors.fill: parent
            anchors.margins: -2.5
            radius: width / 2
            continuous: false
            color: DSTokens.windowBackground
        }
        DSRoundedRectangle {
            anchors.fill: parent
            radius: width / 2
            continuous: false
            color: badge.fill === SetupViewModel.Success ? DSTokens.markBadgeSuccess
                 : badge.fill === SetupViewModel.Waiting ? DSTokens.markBadgeWaiting
                 : DSTokens.markBadgeWarning
        }
        Text {
            anchors.centerIn: parent
            text: badge.text
            font: DSTokens.font(badge.text === "\u2022\u2022\u2022" ? 10 : 18,
                                badge.text === "!" ? Font.Black : Font.Bold, 0)
            color: DSTokens.markBadgeInk
        }
    }

    // On the tile's lower right corner.
    Badge {
        id: leaving
        objectName: "leavingBadge"
        x: tile.x + tile.width / 2 + 30 - width / 2
        y: tile.y + tile.height / 2 + 30 - height / 2
    }
    Badge {
        id: shown
        objectName: "badge"
        x: leaving.x
        y: leaving.y
    }

    NumberAnimation {
        id: fadeOut
        target: leaving
        property: "opacity"
        to: 0
    }
    ParallelAnimation {
        id: comeIn
        NumberAnimation {
            id: fadeIn
            target: shown
            property: "opacity"
            to: 1
        }
        NumberAnimation {
            id: growIn
            target: shown
            property: "scale"
            to: 1
        }
    }

    // Shows the badge of `text` (empty: none) in `fill`, the change moving
    // as `animation` says (SetupViewModel's MarkAnimation).
    function showBadge(text, fill, animation) {
        if (text === shown.text)
            return;
        fadeOut.stop();
        comeIn.stop();
        const animated = animation !== SetupViewModel.None && !DSTokens.reduceMotion;
        const curve = animation === SetupViewModel.MarkSpring ? DSTokens.markSpring
                                                              : DSTokens.settle;
        // The old badge goes,
        leaving.text = shown.text;
        leaving.fill = shown.fill;
        leaving.opacity = shown.opacity;
        // and the new one comes in, from a little smaller.
        shown.text = text;
        shown.fill = fill;
        if (!animated) {
            leaving.opacity = 0;
            shown.opacity = text === "" ? 0 : 1;
            shown.scale = 1;
            return;
        }
        for (const step of [fadeOut, fadeIn, growIn]) {
            step.duration = curve.duration;
            step.easing = curve.easing;
        }
        fadeOut.start();
        if (text !== "") {
            shown.opacity = 0;
            shown.scale = 0.94;
            comeIn.start();
        }
    }
}
