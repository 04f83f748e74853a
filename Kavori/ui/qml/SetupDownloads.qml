import QtQuick
import Kavori.UI

// The phone-app panel of the setup window's help page: a dark card for each
// store that has the phone app, with the code of its page, the store's mark
// and name; the card is a link to the page. A store whose page the build
// does not name has no card.
Row {
    id: panel

    // Each card: platform, store, mark, destination (PhoneAppPanel).
    property var cards: PhoneAppPanel.cards

    spacing: 18

    Repeater {
        model: panel.cards

        Item {
            id: card

            required property var modelData
            required property int index

            objectName: "storeCard" + index
            width: 8 + 141 + 8
            height: 8 + 141 + 56

            function open() {
                Qt.openUrlExternally(card.modelData.destination);
            }

            activeFocusOnTab: true
            Accessible.role: Accessible.Link
            Accessible.name: card.modelData.platform + ", " + card.modelData.store
            Accessible.focusable: true
            Accessible.onPressAction: open()
            Keys.onSpacePressed: open()
            Keys.onReturnPressed: open()

            DSShadow {
                anchors.fill: parent
                anchors.margins: -extent
                radius: 20
                color: Qt.rgba(DSTokens.codeCard.r, DSTokens.codeCard.g, DSTokens.codeCard.b, 0.17)
                blur: 6
                offsetY: 5
            }
            DSRoundedRectangle {
                anchors.fill: parent
                radius: 20
                color: DSTokens.codeCard
                borderColor: Qt.rgba(1, 1, 1, 0.18)
                borderWidth: 1
            }
            StoreCodeImage {
                x: 8
                y: 8
                width: 141
                height: 141
                radius: 13
                address: card.modelData.destination
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 8 + 141
                height: 56
                spacing: 9

                DSImage {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 26
                    height: 26 * implicitHeight / Math.max(implicitWidth, 1)
                    name: card.modelData.mark
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter

                    Text {
                        text: card.modelData.platform
                        font: DSTokens.font(11, Font.Medium, 0)
                        color: Qt.rgba(1, 1, 1, 0.8)
                        Accessible.ignored: true
                    }
                    Text {
                        text: card.modelData.store
                        font: DSTokens.font(16, Font.Bold, 0)
                        color: "white"
                        Accessible.ignored: true
                    }
                }
            }
            TapHandler {
                onTapped: card.open()
            }
            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
            // Where the keyboard is.
            DSRoundedRectangle {
                visible: card.activeFocus
                anchors.fill: parent
                anchors.margins: -3
                radius: 23
                borderColor: DSTokens.accent
                borderWidth: 2
                opacity: 0.6
            }
        }
    }
}
