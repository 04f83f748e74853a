import QtQuick
import Kavori.UI

// One Orbadge: its initials on a circle, the organization over the job
// title or e-mail, and the state of its passkey: a spinner while it is being
// created, the ready glyph once it is there. One element for assistive
// technologies.
Item {
    id: row

    property string rowOrganization
    property string rowDetail
    property string rowInitials
    property bool rowRegistering: false

    implicitHeight: 44
    height: 44

    Accessible.role: Accessible.ListItem
    Accessible.name: (rowDetail.length > 0 ? rowOrganization + ", " + rowDetail : rowOrganization)
                     + ", " + (rowRegistering ? qsTr("Creating passkey") : qsTr("Passkey ready"))

    Rectangle {
        id: badge
        objectName: "initials"
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 32
        radius: 16
        color: DSTokens.avatarFill
        Accessible.ignored: true

        Text {
            anchors.centerIn: parent
            text: row.rowInitials
            font: DSTokens.font(11, Font.Medium, 0.06)
            color: DSTokens.avatarText
        }
    }

    Column {
        anchors.left: badge.right
        anchors.leftMargin: 10
        anchors.right: passkey.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter

        Text {
            objectName: "organization"
            width: parent.width
            text: row.rowOrganization
            font: DSTokens.labelSemibold
            color: DSTokens.textPrimary
            // The leading edge, also for a Latin name in a right-to-left
            // layout.
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "detail"
            width: parent.width
            text: row.rowDetail
            font: DSTokens.caption
            color: DSTokens.textSecondary
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    // The passkey's state, in a 16 × 16 box at the trailing edge.
    Item {
        id: passkey
        objectName: "passkey"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16

        DSSpinner {
            objectName: "spinner"
            anchors.centerIn: parent
            size: DSSpinner.Small
            opacity: row.rowRegistering ? 1 : 0
            visible: opacity > 0
            Accessible.ignored: true

            Behavior on opacity {
                enabled: !DSTokens.reduceMotion
                NumberAnimation {
                    duration: DSTokens.rowChange.duration
                    easing: DSTokens.rowChange.easing
                }
            }
        }
        DSImage {
            objectName: "ready"
            anchors.fill: parent
            name: "PasskeyReady"
            tint: DSTokens.accentGlyph
            opacity: row.rowRegistering ? 0 : 1
            scale: row.rowRegistering ? 0.94 : 1
            visible: opacity > 0
            Accessible.ignored: true

            Behavior on opacity {
                enabled: !DSTokens.reduceMotion
                NumberAnimation {
                    duration: DSTokens.rowChange.duration
                    easing: DSTokens.rowChange.easing
                }
            }
            Behavior on scale {
                enabled: !DSTokens.reduceMotion
                NumberAnimation {
                    duration: DSTokens.rowChange.duration
                    easing: DSTokens.rowChange.easing
                }
            }
        }
    }
}
