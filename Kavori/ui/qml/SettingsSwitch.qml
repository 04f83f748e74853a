import QtQuick
import QtQuick.Templates as T
import Kavori.UI

// A labelled switch row of the popover: the title at the leading edge, a
// small switch tinted with the accent at the trailing edge, 32 pt high. It
// shows `isOn` and, when the person flips it, asks for the other value
// through `flipped`; it moves only once the owner of `isOn` changes it.
T.Switch {
    id: control

    property string title
    property bool isOn: false
    signal flipped(bool isOn)

    text: title
    checkable: false
    checked: isOn
    onClicked: flipped(!isOn)

    hoverEnabled: true
    leftPadding: 10
    rightPadding: 10
    topPadding: 0
    bottomPadding: 0
    spacing: 8
    implicitWidth: leftPadding + implicitContentWidth + spacing + implicitIndicatorWidth + rightPadding
    implicitHeight: 32

    indicator: Item {
        objectName: "switch"
        implicitWidth: 26
        implicitHeight: 15
        x: control.mirrored ? control.leftPadding : control.width - width - control.rightPadding
        y: (control.height - height) / 2
        opacity: control.enabled ? 1 : 0.5

        DSRoundedRectangle {
            objectName: "track"
            anchors.fill: parent
            radius: height / 2
            continuous: false
            color: control.checked ? DSTokens.accent : DSTokens.switchTrack

            Behavior on color {
                enabled: !DSTokens.reduceMotion
                ColorAnimation {
                    duration: DSTokens.settle.duration
                    easing: DSTokens.settle.easing
                }
            }
        }

        Item {
            objectName: "knob"
            width: 13
            height: 13
            y: 1
            x: control.checked !== control.mirrored ? parent.width - width - 1 : 1

            Behavior on x {
                enabled: !DSTokens.reduceMotion
                NumberAnimation {
                    duration: DSTokens.settle.duration
                    easing: DSTokens.settle.easing
                }
            }

            DSShadow {
                anchors.fill: parent
                anchors.margins: -extent
                radius: parent.height / 2
                continuous: false
                color: DSTokens.switchKnobShadow
                blur: 1
                offsetY: 0.5
            }
            DSRoundedRectangle {
                anchors.fill: parent
                radius: height / 2
                continuous: false
                color: DSTokens.switchKnob
            }
        }

        // Where the keyboard is.
        DSRoundedRectangle {
            visible: control.visualFocus
            anchors.fill: parent
            anchors.margins: -3
            radius: height / 2
            continuous: false
            borderColor: DSTokens.accent
            borderWidth: 2
            opacity: 0.6
        }
    }

    contentItem: Text {
        text: control.text
        font: DSTokens.label
        color: DSTokens.textPrimary
        wrapMode: Text.Wrap
        // Leading: layout mirroring turns it into right.
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        leftPadding: control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.mirrored ? 0 : control.indicator.width + control.spacing
    }
}
