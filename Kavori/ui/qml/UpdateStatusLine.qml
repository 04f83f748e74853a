import QtQuick
import QtQuick.Templates as T
import Kavori.UI

// The trailing part of the settings page's version line: the running
// version with its check button, a check or download under way, the result
// of the last check, a ready update with its button, or the restart. What
// it shows comes from the model's presentation; it keeps only its hover.
Item {
    id: line

    // PopoverSettingsModel.UpdateLayout.
    property int layout: PopoverSettingsModel.Status
    property string text
    property bool spinner: false
    property string accessibleLabel
    property string accessibleValue
    property string tooltip

    signal checkForUpdates()
    signal updateAndRestart()

    // The size of the one of the three layouts that is shown.
    implicitWidth: layout === PopoverSettingsModel.CheckButton ? checkButton.implicitWidth
                 : layout === PopoverSettingsModel.UpdateButton ? updateButton.implicitWidth
                 : status.implicitWidth
    implicitHeight: Math.max(24, layout === PopoverSettingsModel.CheckButton ? checkButton.implicitHeight
                               : layout === PopoverSettingsModel.UpdateButton ? updateButton.implicitHeight
                               : status.implicitHeight)

    // The version with its build, over every layout.
    HoverHandler {
        id: hover
    }
    T.ToolTip {
        id: tip
        visible: hover.hovered && line.tooltip.length > 0
        delay: 800
        text: line.tooltip
        y: line.height + 4
        padding: 6
        contentItem: Text {
            text: tip.text
            font: DSTokens.caption
            color: DSTokens.textPrimary
        }
        background: DSRoundedRectangle {
            radius: 5
            color: DSTokens.windowBackground
            borderColor: DSTokens.separator
            borderWidth: 1
        }
    }

    // The check button: the text and the check glyph, tinted by the hover.
    DSRowButtonStyle {
        id: checkButton
        objectName: "checkForUpdates"

        readonly property color tint: hovered ? DSTokens.textPrimary : DSTokens.textSecondary

        visible: line.layout === PopoverSettingsModel.CheckButton
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        Accessible.name: line.accessibleLabel
        Accessible.description: line.accessibleValue
        onClicked: line.checkForUpdates()

        contentItem: Row {
            // On the leading side, which a mirrored layout puts on the right.
            leftPadding: checkButton.mirrored ? 0 : 8
            rightPadding: checkButton.mirrored ? 8 : 0
            spacing: 0

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: line.text
                font: DSTokens.label
                color: checkButton.tint
                elide: Text.ElideRight
                maximumLineCount: 1
                Behavior on color {
                    enabled: !DSTokens.reduceMotion
                    ColorAnimation {
                        duration: DSTokens.hoverFade.duration
                        easing: DSTokens.hoverFade.easing
                    }
                }
            }
            Item {
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24

                DSImage {
                    anchors.centerIn: parent
                    width: 14
                    height: 14
                    name: "CheckForUpdates"
                    tint: checkButton.tint
                    Behavior on tint {
                        enabled: !DSTokens.reduceMotion
                        ColorAnimation {
                            duration: DSTokens.hoverFade.duration
                            easing: DSTokens.hoverFade.easing
                        }
                    }
                }
            }
        }
    }

    DSPrimaryButtonStyle {
        id: updateButton
        objectName: "updateAndRestart"
        visible: line.layout === PopoverSettingsModel.UpdateButton
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        radius: 8
        text: line.text
        onClicked: line.updateAndRestart()
    }

    // Work under way, or the version alone.
    Row {
        id: status
        visible: line.layout === PopoverSettingsModel.Status
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        spacing: 6
        Accessible.role: Accessible.StaticText
        Accessible.name: line.accessibleValue

        DSSpinner {
            objectName: "updateSpinner"
            anchors.verticalCenter: parent.verticalCenter
            visible: line.spinner
            size: DSSpinner.Regular
            Accessible.ignored: true
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: line.text
            font: DSTokens.label
            color: DSTokens.textSecondary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
