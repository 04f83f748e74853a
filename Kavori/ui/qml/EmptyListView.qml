import QtQuick
import Kavori.UI

// Why the list is empty: a title and a line, centred, and for a list that
// failed to load a "Try again" that shows a spinner and takes no clicks
// while the retry runs.
Item {
    id: empty

    property string title
    property string body
    property bool showsTryAgain: false
    property bool retrying: false
    signal tryAgain()

    implicitHeight: column.implicitHeight + 8 + 20

    Column {
        id: column
        x: 24
        y: 8
        width: parent.width - 48
        spacing: 4

        Text {
            objectName: "emptyTitle"
            width: parent.width
            text: empty.title
            font: DSTokens.labelSemibold
            color: DSTokens.textPrimary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "emptyBody"
            width: parent.width
            text: empty.body
            font: DSTokens.caption
            color: DSTokens.textSecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item {
            visible: empty.showsTryAgain
            width: parent.width
            height: visible ? 8 + tryAgainButton.implicitHeight : 0

            DSButtonStyle {
                id: tryAgainButton
                objectName: "tryAgain"
                y: 8
                anchors.horizontalCenter: parent.horizontalCenter
                kind: DSButtonStyle.Secondary
                // The label's own 22 on each side, inside the style's 12.
                leftPadding: 34
                rightPadding: 34
                text: qsTr("Try again")
                enabled: !empty.retrying
                onClicked: empty.tryAgain()

                DSSpinner {
                    objectName: "retrySpinner"
                    z: 2
                    visible: empty.retrying
                    size: DSSpinner.Small
                    x: tryAgainButton.mirrored ? 12 + 3 : tryAgainButton.width - 12 - 22 + 3
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.ignored: true
                }
            }
        }
    }
}
