import QtQuick
import QtQuick.Templates as T
import Kavori.UI

// A plain text button in the link colour, with nothing around it but the
// keyboard's focus ring.
T.Button {
    id: control

    hoverEnabled: true
    padding: 0
    implicitWidth: implicitContentWidth
    implicitHeight: implicitContentHeight
    Accessible.name: text

    contentItem: Text {
        text: control.text
        font: DSTokens.label
        color: DSTokens.link
        opacity: control.down ? 0.7 : 1
    }

    DSRoundedRectangle {
        visible: control.visualFocus
        anchors.fill: parent
        anchors.margins: -3
        radius: 4
        continuous: false
        borderColor: DSTokens.accent
        borderWidth: 2
        opacity: 0.6
    }
}
