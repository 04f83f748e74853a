import QtQuick
import QtQuick.Templates as T
import Kavori.UI

// The body every button style shares, from the bottom up: the shadow, the
// resting fill, the state wash, the label and the border, in the style's
// shape, with the whole button's opacity and scale. ButtonFeedback decides
// each of them from the button's state and sets how each change animates.
// The public styles (DSButtonStyle, DSPrimaryButtonStyle, DSRowButtonStyle,
// SetupButtonStyle) choose the style, shape, padding and font.
T.Button {
    id: control

    // One of ButtonFeedback's styles.
    property int feedbackStyle: ButtonFeedback.Secondary
    property real radius: 0
    property bool continuousCorners: true
    // The label's colour: the style's own, else the one the view gives.
    property color labelColor: feedback.hasLabelColor ? feedback.labelColor : DSTokens.textPrimary
    // The least height of the label, and of the whole button.
    property real minimumContentHeight: 0
    property real minimumHeight: 0

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(minimumHeight,
                             Math.max(minimumContentHeight, implicitContentHeight)
                             + topPadding + bottomPadding)
    padding: 0
    hoverEnabled: true
    // Named by its label for assistive technologies, also before the
    // desktop has told the controls that one listens.
    Accessible.name: text

    // The whole button's, applied to each of its layers (the software
    // renderer draws no layer of painted items).
    opacity: feedback.opacity
    scale: feedback.scale

    Behavior on opacity {
        enabled: feedback.transitionDuration > 0
        NumberAnimation {
            duration: feedback.transitionDuration
            easing: feedback.transitionEasing
        }
    }
    Behavior on scale {
        enabled: feedback.transitionDuration > 0
        NumberAnimation {
            duration: feedback.transitionDuration
            easing: feedback.transitionEasing
        }
    }

    ButtonFeedback {
        id: feedback
        tokens: DSTokens
        style: control.feedbackStyle
        enabled: control.enabled
        hovered: control.hovered
        pressed: control.pressed
    }

    background: Item {
        DSShadow {
            anchors.fill: parent
            anchors.margins: -extent
            radius: control.radius
            continuous: control.continuousCorners
            color: feedback.shadow
            blur: 1
            offsetY: 1
        }
        DSRoundedRectangle {
            objectName: "fill"
            anchors.fill: parent
            radius: control.radius
            continuous: control.continuousCorners
            color: feedback.fill
        }
        DSRoundedRectangle {
            objectName: "wash"
            anchors.fill: parent
            radius: control.radius
            continuous: control.continuousCorners
            color: feedback.wash

            Behavior on color {
                enabled: feedback.transitionDuration > 0
                ColorAnimation {
                    duration: feedback.transitionDuration
                    easing: feedback.transitionEasing
                }
            }
        }
    }

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.labelColor
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    // Over the label.
    DSRoundedRectangle {
        objectName: "border"
        z: 1
        anchors.fill: parent
        radius: control.radius
        continuous: control.continuousCorners
        borderColor: feedback.border
        borderWidth: 1
    }

    // Where the keyboard is.
    DSRoundedRectangle {
        z: 1
        visible: control.visualFocus
        anchors.fill: parent
        anchors.margins: -3
        radius: control.radius + 3
        continuous: control.continuousCorners
        borderColor: DSTokens.accent
        borderWidth: 2
        opacity: 0.6
    }
}
