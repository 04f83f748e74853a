import QtQuick
import Kavori.UI

// The popover's first page, from the top: the header with the product mark,
// its name and the status chip; the notice while the computer needs the
// person or an update waits; the Orbadges on this computer (or why there
// are none); the footer with "Settings" and the computer's name.
Item {
    id: home

    required property PopoverHomeModel model
    signal openSettings()

    implicitWidth: 360
    implicitHeight: 1 + header.height + notice.height + listArea.height + emptyView.height
                    + footer.height + 1

    // Laid out by anchors rather than a column, so that whatever moves (the
    // notice rolling) moves what lies below it at once, in the same change.
    Item {
        id: page
        x: 1
        y: 1
        width: parent.width - 2
        height: parent.height - 2

        // Header.
        Item {
            id: header
            objectName: "header"
            width: parent.width
            height: 56

            DSRoundedRectangle {
                id: tile
                objectName: "tile"
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 28
                radius: 5.6
                continuous: true
                color: DSTokens.brand
                Accessible.ignored: true

                DSImage {
                    anchors.centerIn: parent
                    width: 13.25
                    height: 16.8
                    name: "Logo"
                    tint: "white"
                }
            }
            Text {
                objectName: "title"
                anchors.left: tile.right
                anchors.leftMargin: 10
                anchors.right: chip.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                // The product's name, not translated.
                text: "Kavori"
                font: DSTokens.pageTitle
                color: DSTokens.textPrimary
                // The leading edge, also for a Latin name in a right-to-left
                // layout.
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            StatusChip {
                id: chip
                objectName: "chip"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                needsAttention: home.model.needsAttention
                readyWord: home.model.readyWord
                attentionWord: home.model.attentionWord
            }
        }

        PopoverNotice {
            id: notice
            objectName: "notice"
            anchors.top: header.bottom
            width: parent.width
            status: home.model.status
            onCarryOut: home.model.fix()
        }

        // The list, padded 8 at the sides and at the bottom.
        Item {
            id: listArea
            objectName: "listArea"
            anchors.top: notice.bottom
            visible: home.model.content === PopoverHomeModel.List
            width: parent.width
            height: visible ? home.model.listHeight + 8 : 0

            OrbadgeList {
                x: 8
                width: parent.width - 16
                height: home.model.listHeight
                rows: home.model.rows
                ready: home.model.ready
                topOnPage: listArea.y
            }
        }

        EmptyListView {
            id: emptyView
            objectName: "emptyView"
            anchors.top: listArea.bottom
            visible: home.model.content === PopoverHomeModel.Empty
            width: parent.width
            height: visible ? implicitHeight : 0
            title: home.model.emptyTitle
            body: home.model.emptyBody
            showsTryAgain: home.model.showsTryAgain
            retrying: home.model.retrying
            onTryAgain: home.model.tryAgain()
        }

        // Footer.
        Item {
            id: footer
            objectName: "footer"
            anchors.top: emptyView.bottom
            width: parent.width
            height: 1 + footerRow.height

            Rectangle {
                objectName: "hairline"
                width: parent.width
                height: 1
                color: DSTokens.separator
            }
            // The band follows the window's rounded bottom corners (its
            // radius less the page's 1-point inset); its top is straight.
            Item {
                y: 1
                width: parent.width
                height: footerRow.height
                clip: true

                DSRoundedRectangle {
                    y: -radius
                    width: parent.width
                    height: parent.height + radius
                    radius: 9
                    continuous: true
                    color: DSTokens.recessedFill
                }
            }
            Item {
                id: footerRow
                y: 1
                width: parent.width
                height: 6 + 36 + 6

                DSRowButtonStyle {
                    id: settingsButton
                    objectName: "settingsButton"
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    y: 6
                    height: 36
                    leftPadding: 10
                    rightPadding: 10
                    text: qsTr("Settings")
                    font: DSTokens.label
                    onClicked: home.openSettings()
                    contentItem: Row {
                        spacing: 8
                        DSImage {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16
                            height: 16
                            name: "SettingsGlyph"
                            tint: DSTokens.textPrimary
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: settingsButton.text
                            font: settingsButton.font
                            color: DSTokens.textPrimary
                        }
                    }
                }
                Text {
                    objectName: "computerName"
                    anchors.left: settingsButton.right
                    anchors.leftMargin: 8
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignRight
                    text: home.model.computerName
                    font: DSTokens.caption
                    color: DSTokens.textSecondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
    }
}
