pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Kavori.UI

// The popover's content: 360 wide, its height the page's, showing the home
// page or the settings page. A click's page switch slides the new page in
// (settings from the trailing side, home from the leading side) and fades
// the old one out; from the keyboard, or under reduce motion, the page
// changes at once. Each page is made afresh when it is shown.
Item {
    id: popover

    required property PopoverHomeModel home
    // The settings page's model, given by the app.
    property PopoverSettingsModel settings: null
    property bool showsSettings: false

    // The window is to close (Escape).
    signal dismissed()

    // Each opening starts at the home page, without a transition.
    function opened() {
        if (showsSettings)
            switchPage(false, false)
    }

    // A switch asked for by the person: animated only when a click caused it.
    function showPage(settingsPage) {
        switchPage(settingsPage, DSTokens.isPointerDriven() && !DSTokens.reduceMotion)
    }

    function switchPage(settingsPage, animated) {
        if (settingsPage === showsSettings)
            return
        showsSettings = settingsPage
        stack.replace(settingsPage ? settingsComponent : homeComponent, {},
                      animated ? T.StackView.Transition : T.StackView.Immediate)
    }

    width: 360
    implicitHeight: stack.implicitHeight
    height: implicitHeight

    Keys.onEscapePressed: popover.dismissed()

    DSRoundedRectangle {
        anchors.fill: parent
        radius: 10
        continuous: true
        color: DSTokens.popoverBackground
    }

    T.StackView {
        id: stack

        // The offset an entering page starts from, toward the side it comes
        // from.
        readonly property real enteringOffset: (popover.showsSettings ? 8 : -6) * (mirrored ? -1 : 1)

        width: parent.width
        implicitHeight: currentItem ? currentItem.implicitHeight : 0
        height: implicitHeight
        clip: true
        focus: true
        initialItem: homeComponent

        replaceEnter: Transition {
            NumberAnimation {
                property: "x"
                from: stack.enteringOffset
                to: 0
                duration: DSTokens.pageSpring.duration
                easing: DSTokens.pageSpring.easing
            }
            NumberAnimation {
                property: "opacity"
                from: 0
                to: 1
                duration: DSTokens.pageSpring.duration
                easing: DSTokens.pageSpring.easing
            }
        }
        replaceExit: Transition {
            NumberAnimation {
                property: "opacity"
                from: 1
                to: 0
                duration: DSTokens.pageSpring.duration
                easing: DSTokens.pageSpring.easing
            }
        }
    }

    // The window's edge.
    DSRoundedRectangle {
        anchors.fill: parent
        radius: 10
        continuous: true
        borderColor: DSTokens.separator
        borderWidth: 1
    }

    Component {
        id: homeComponent
        PopoverHome {
            objectName: "home"
            model: popover.home
            onOpenSettings: popover.showPage(true)
        }
    }

    Component {
        id: settingsComponent
        PopoverSettings {
            objectName: "settings"
            model: popover.settings
            onBack: popover.showPage(false)
        }
    }
}
