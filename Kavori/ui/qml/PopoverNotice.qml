import QtQuick
import Kavori.UI

// The card under the header that says what needs doing, with the button
// that does it. It rolls down and fades in when the status needs the
// person, and rolls up and fades out, still showing its last message, when
// the status turns ready; its button takes clicks only while the card shows
// the status as it is.
NoticeLayout {
    id: notice

    // A StatusCode.
    property int status
    // The button's action.
    signal carryOut()

    fraction: noticeState.reveal
    opacity: noticeState.reveal
    Accessible.ignored: !noticeState.expanded

    PopoverNoticeModel {
        id: noticeState
        status: notice.status
        reduceMotion: DSTokens.reduceMotion
    }

    // The layout's one child: the card while there is a message, else
    // nothing, of no height.
    Item {
        objectName: "cardArea"
        visible: noticeState.hasCard
        implicitHeight: noticeState.hasCard ? card.implicitHeight + 12 : 0

        DSRoundedRectangle {
            id: card
            objectName: "card"
            x: 12
            width: parent.width - 24
            implicitHeight: 13 + message.implicitHeight + 10 + fixButton.implicitHeight + 13
            height: implicitHeight
            radius: 8
            continuous: true
            color: DSTokens.raisedFill
            borderColor: DSTokens.separator
            borderWidth: 1

            // The message over the button, 10 apart, padded 13 all round
            // (anchored, so that the card's height is known at once).
            Text {
                id: message
                objectName: "message"
                x: 13
                y: 13
                width: parent.width - 26
                text: noticeState.message
                font: DSTokens.font(13, Font.Normal, 0)
                color: DSTokens.textPrimary
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
            }
            DSPrimaryButtonStyle {
                id: fixButton
                objectName: "fixButton"
                anchors.left: parent.left
                anchors.leftMargin: 13
                anchors.top: message.bottom
                anchors.topMargin: 10
                radius: 8
                text: noticeState.buttonLabel
                font: DSTokens.font(13, Font.Medium, 0)
                focusPolicy: noticeState.interactive ? Qt.StrongFocus : Qt.NoFocus
                onClicked: {
                    if (noticeState.interactive)
                        notice.carryOut()
                }
            }
        }

        // While the card rolls away, nothing in it responds.
        MouseArea {
            anchors.fill: parent
            enabled: !noticeState.interactive
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
        }
    }
}
