pragma ComponentBehavior: Bound

import QtQuick
import Kavori.UI

// The Orbadges on this computer, one row each in the model's order. Rows
// hidden beyond an edge fade out toward it; when the list moves up on the
// page (the notice above rolling up) while the person is not scrolling, it
// scrolls back by as much, so that the rows stay where they were.
Item {
    id: list

    required property OrbadgeRows rows
    // The status is ready.
    property bool ready: false
    // The list's top on the page.
    property real topOnPage: 0
    property real lastTop: 0

    Accessible.role: Accessible.List
    Accessible.name: qsTr("Kavoris on this computer")

    Component.onCompleted: lastTop = topOnPage
    // Shown again (after the list was empty), it starts at the top.
    onVisibleChanged: {
        if (!visible)
            flick.contentY = 0
    }
    onTopOnPageChanged: {
        const offset = scrolling.moved(lastTop, topOnPage)
        lastTop = topOnPage
        if (offset >= 0)
            flick.contentY = offset
    }

    OrbadgeListScrolling {
        id: scrolling
        visibleTop: flick.contentY
        visibleHeight: flick.height
        contentHeight: flick.contentHeight
        ready: list.ready
        idle: !flick.moving && !flick.dragging && !flick.flicking
    }

    Flickable {
        id: flick
        objectName: "flickable"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: rowsView.height
        // It bounces only when it scrolls.
        boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds
                                               : Flickable.StopAtBounds

        // Rows of a fixed height, placed by their index.
        Item {
            id: rowsView
            objectName: "rows"
            width: flick.width
            height: list.rows.count * 44

            Repeater {
                model: list.rows
                delegate: OrbadgeRowView {
                    required property int index
                    required property string organization
                    required property string detail
                    required property string initials
                    required property bool registering
                    y: index * 44
                    width: rowsView.width
                    rowOrganization: organization
                    rowDetail: detail
                    rowInitials: initials
                    rowRegistering: registering
                }
            }
        }
    }

    // The fades: the page's ground over the last 24 points toward an edge
    // beyond which rows lie.
    Rectangle {
        objectName: "topFade"
        width: parent.width
        height: 24
        opacity: scrolling.fadesTop ? 1 : 0
        gradient: Gradient {
            GradientStop { position: 0; color: DSTokens.popoverBackground }
            GradientStop {
                position: 1
                color: Qt.rgba(DSTokens.popoverBackground.r, DSTokens.popoverBackground.g,
                               DSTokens.popoverBackground.b, 0)
            }
        }
        Behavior on opacity {
            enabled: !DSTokens.reduceMotion
            NumberAnimation {
                duration: DSTokens.settle.duration
                easing: DSTokens.settle.easing
            }
        }
    }
    Rectangle {
        objectName: "bottomFade"
        y: parent.height - height
        width: parent.width
        height: 24
        opacity: scrolling.fadesBottom ? 1 : 0
        gradient: Gradient {
            GradientStop {
                position: 0
                color: Qt.rgba(DSTokens.popoverBackground.r, DSTokens.popoverBackground.g,
                               DSTokens.popoverBackground.b, 0)
            }
            GradientStop { position: 1; color: DSTokens.popoverBackground }
        }
        Behavior on opacity {
            enabled: !DSTokens.reduceMotion
            NumberAnimation {
                duration: DSTokens.settle.duration
                easing: DSTokens.settle.easing
            }
        }
    }
}
