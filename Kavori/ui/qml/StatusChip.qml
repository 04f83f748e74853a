import QtQuick
import Kavori.UI

// "Ready" or "Needs attention" on a capsule of the look's colours; a change
// of look cross-fades the text and moves the fill and width over `settle`
// (at once under reduce motion).
Item {
    id: chip

    property bool needsAttention: false
    // The chip's two words.
    property string readyWord
    property string attentionWord

    implicitWidth: (needsAttention ? attentionText : readyText).implicitWidth + 16
    implicitHeight: Math.max(attentionText.implicitHeight, readyText.implicitHeight) + 4
    width: implicitWidth
    height: implicitHeight

    Accessible.role: Accessible.StaticText
    Accessible.name: needsAttention ? attentionWord : readyWord

    Behavior on width {
        enabled: !DSTokens.reduceMotion
        NumberAnimation {
            duration: DSTokens.settle.duration
            easing: DSTokens.settle.easing
        }
    }

    DSRoundedRectangle {
        anchors.fill: parent
        radius: height / 2
        continuous: true
        color: chip.needsAttention ? DSTokens.attentionChipFill : DSTokens.readyChipFill

        Behavior on color {
            enabled: !DSTokens.reduceMotion
            ColorAnimation {
                duration: DSTokens.settle.duration
                easing: DSTokens.settle.easing
            }
        }
    }

    // One text per look, so that the change cross-fades.
    Text {
        id: readyText
        objectName: "readyText"
        anchors.centerIn: parent
        text: chip.readyWord
        font: DSTokens.caption
        color: DSTokens.readyChipText
        opacity: chip.needsAttention ? 0 : 1
        Accessible.ignored: true

        Behavior on opacity {
            enabled: !DSTokens.reduceMotion
            NumberAnimation {
                duration: DSTokens.settle.duration
                easing: DSTokens.settle.easing
            }
        }
    }
    Text {
        id: attentionText
        objectName: "attentionText"
        anchors.centerIn: parent
        text: chip.attentionWord
        font: DSTokens.caption
        color: DSTokens.attentionChipText
        opacity: chip.needsAttention ? 1 : 0
        Accessible.ignored: true

        Behavior on opacity {
            enabled: !DSTokens.reduceMotion
            NumberAnimation {
                duration: DSTokens.settle.duration
                easing: DSTokens.settle.easing
            }
        }
    }
}
