import QtQuick
import Kavori.UI

// The settings page on the popover's ground, as the popover shows it.
Rectangle {
    id: scene

    required property PopoverSettingsModel model

    width: 360
    height: page.implicitHeight
    color: DSTokens.popoverBackground

    PopoverSettings {
        id: page
        objectName: "settings"
        anchors.fill: parent
        model: scene.model
    }
}
