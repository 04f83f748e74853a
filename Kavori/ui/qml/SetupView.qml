import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Templates as T
import Kavori.UI

// The setup window's content: the setup mark over the page of the moment,
// with its heading and controls, 456 wide and as tall as the page. The
// model (SetupViewModel) says which page, with its texts, and takes every
// press; the view lays the page out and plays its entrance.
Rectangle {
    id: view

    required property SetupViewModel model
    // The phone-app panel's cards: the build's store pages.
    property var storeCards: PhoneAppPanel.cards

    // The entrance: 1 as one begins, easing back to 0. Under reduce motion
    // the content neither moves nor fades.
    property real entranceProgress: 0
    readonly property real entering: DSTokens.reduceMotion ? 0 : entranceProgress
    readonly property int page: model.page
    readonly property bool providerSettingsPage: page === SetupViewModel.TurnOnManually
                                                 || page === SetupViewModel.WaitingForApproval

    width: 456
    implicitHeight: stack.implicitHeight + 40
    height: implicitHeight
    color: DSTokens.windowBackground

    Binding {
        target: view.model
        property: "reduceMotion"
        value: DSTokens.reduceMotion
    }

    NumberAnimation {
        id: entrance
        target: view
        property: "entranceProgress"
        from: 1
        to: 0
        duration: view.model.entranceDuration
        easing: DSTokens.settle.easing
    }

    Connections {
        target: view.model
        function onEntranceChanged() {
            if (DSTokens.reduceMotion)
                return;
            view.entranceProgress = 1;
            entrance.restart();
        }
        function onBadgeChanged() {
            mark.showBadge(view.model.badgeText, view.model.badgeFill, view.model.badgeAnimation);
        }
        function onAnnounceRecoveryChanged() {
            if (view.model.announceRecovery)
                title.forceActiveFocus();
        }
    }
    Component.onCompleted: {
        mark.showBadge(model.badgeText, model.badgeFill, SetupViewModel.None);
        if (model.announceRecovery)
            title.forceActiveFocus();
    }

    // Return is the primary button's; Escape leaves the phone-app help.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: primary.visible && !view.model.performingAction
        onActivated: view.model.primary(false)
    }
    Shortcut {
        sequence: "Escape"
        enabled: view.model.phoneHelp && !view.model.performingAction
        onActivated: view.model.backToSetup(false)
    }

    Column {
        id: stack

        width: parent.width
        enabled: !view.model.performingAction

        Item {
            width: parent.width
            height: view.model.phoneHelp ? 100 : 132

            SetupMark {
                id: mark
                objectName: "setupMark"
                anchors.centerIn: parent
                scale: view.model.phoneHelp ? 0.75 : 1
            }
        }

        Item {
            width: parent.width
            height: content.implicitHeight

            Column {
                id: content
                objectName: "content"

                width: parent.width
                x: view.entering * view.model.entranceHorizontal
                y: view.entering * view.model.entranceVertical
                opacity: 1 - 0.45 * view.entering

                // The heading keeps its whole height, and at least the
                // page's least.
                Item {
                    width: parent.width
                    height: Math.max(view.providerSettingsPage ? 104 : 134,
                                     heading.implicitHeight + (view.providerSettingsPage ? 18 : 26))

                    Column {
                        id: heading

                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 10

                        Text {
                            id: title
                            objectName: "title"
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(implicitWidth, view.width - 32)
                            height: Math.max(34, implicitHeight)
                            text: view.model.title
                            font: DSTokens.font(27, Font.Bold, -0.85)
                            color: DSTokens.setupText
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            activeFocusOnTab: false
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                            Accessible.focusable: true
                        }
                        Text {
                            id: body
                            objectName: "body"
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 358
                            text: view.model.body
                            font: DSTokens.font(15, Font.Normal, -0.16)
                            color: DSTokens.setupBodyText
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                            lineHeightMode: Text.FixedHeight
                            lineHeight: bodyMetrics.lineSpacing + 2

                            FontMetrics {
                                id: bodyMetrics
                                font: body.font
                            }
                        }
                    }
                }

                SetupDownloads {
                    objectName: "downloads"
                    cards: view.storeCards
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: view.page === SetupViewModel.PhoneHelp
                }

                Item {
                    objectName: "progress"
                    width: parent.width
                    height: 82
                    visible: view.page === SetupViewModel.WaitingForPhone
                             || view.page === SetupViewModel.AllowProvider

                    DSSpinner {
                        anchors.centerIn: parent
                        Accessible.role: Accessible.ProgressBar
                        Accessible.name: view.model.title
                    }
                }

                // The provider's row as its settings show it: pressing it
                // opens them.
                Item {
                    width: parent.width
                    height: 46 + 24
                    visible: view.providerSettingsPage

                    SetupButtonStyle {
                        id: preview
                        objectName: "preview"
                        kind: SetupButtonStyle.Preview
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 320
                        height: 46
                        Accessible.name: qsTr("Open Passkey Providers")
                        onClicked: view.model.preview()

                        contentItem: Item {
                            Row {
                                anchors.left: parent.left
                                anchors.leftMargin: 14
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 8

                                DSRoundedRectangle {
                                    width: 24
                                    height: 24
                                    radius: 6
                                    color: DSTokens.brand
                                    anchors.verticalCenter: parent.verticalCenter

                                    DSImage {
                                        anchors.centerIn: parent
                                        width: 13
                                        height: 15
                                        name: "Logo"
                                        tint: "white"
                                    }
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Kavori"
                                    font: DSTokens.label
                                    color: DSTokens.setupText
                                }
                            }
                            // A switch that is always off, for the picture only.
                            Rectangle {
                                anchors.right: parent.right
                                anchors.rightMargin: 14
                                anchors.verticalCenter: parent.verticalCenter
                                width: 26
                                height: 15
                                radius: height / 2
                                color: DSTokens.switchTrack
                                Accessible.ignored: true

                                Rectangle {
                                    x: 1.5
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 12
                                    height: 12
                                    radius: 6
                                    color: DSTokens.switchKnob
                                }
                            }
                        }
                    }
                }

                Item {
                    width: parent.width
                    height: openAtLogin.implicitHeight + 18
                    visible: view.page === SetupViewModel.Ready

                    T.CheckBox {
                        id: openAtLogin
                        objectName: "openAtLogin"

                        anchors.horizontalCenter: parent.horizontalCenter
                        implicitWidth: implicitContentWidth
                        implicitHeight: Math.max(implicitIndicatorHeight, implicitContentHeight)
                        spacing: 6
                        hoverEnabled: true
                        text: qsTr("Open at Login")
                        Accessible.name: text
                        checked: view.model.openAtLogin
                        onToggled: view.model.openAtLogin = checked

                        Controls.ToolTip.text: qsTr("Keeps your Kavoris up to date on this computer.")
                        Controls.ToolTip.visible: hovered
                        Controls.ToolTip.delay: 700

                        indicator: DSRoundedRectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 14
                            height: 14
                            radius: 3.5
                            continuous: false
                            color: openAtLogin.checked ? DSTokens.accent : DSTokens.raisedFill
                            borderColor: openAtLogin.checked ? DSTokens.accent : DSTokens.controlBorder
                            borderWidth: 1

                            Text {
                                anchors.centerIn: parent
                                visible: openAtLogin.checked
                                text: "\u2713"
                                font: DSTokens.font(11, Font.Bold, 0)
                                color: "white"
                            }
                        }
                        contentItem: Text {
                            leftPadding: openAtLogin.indicator.width + openAtLogin.spacing
                            text: openAtLogin.text
                            font: DSTokens.label
                            color: DSTokens.setupText
                            verticalAlignment: Text.AlignVCenter
                        }

                        DSRoundedRectangle {
                            visible: openAtLogin.visualFocus
                            anchors.fill: parent
                            anchors.margins: -3
                            radius: 5
                            borderColor: DSTokens.accent
                            borderWidth: 2
                            opacity: 0.6
                        }
                    }
                }

                DSPrimaryButtonStyle {
                    id: primary
                    objectName: "primary"

                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: view.model.primaryText !== ""
                    radius: 12
                    text: view.model.primaryText
                    onClicked: view.model.primary(DSTokens.isPointerDriven())

                    contentItem: Item {
                        implicitWidth: 264
                        implicitHeight: 30

                        Text {
                            anchors.fill: parent
                            text: primary.text
                            font: primary.font
                            color: primary.labelColor
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        DSSpinner {
                            objectName: "primarySpinner"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: view.model.performingAction
                            color: Qt.rgba(1, 1, 1, 0.85)
                            Accessible.ignored: true
                        }
                    }
                }

                Item {
                    width: parent.width
                    height: link.implicitHeight + 12
                    visible: view.model.linkText !== ""

                    SetupButtonStyle {
                        id: link
                        objectName: "link"

                        y: 12
                        anchors.horizontalCenter: parent.horizontalCenter
                        kind: SetupButtonStyle.Link
                        text: view.model.linkText
                        font: DSTokens.font(14, Font.Medium, -0.16)
                        labelColor: DSTokens.setupLink
                        Accessible.role: Accessible.Link
                        onClicked: view.model.link(DSTokens.isPointerDriven())
                    }
                }
            }
        }
    }

    // Back from the phone-app help to the start.
    DSRowButtonStyle {
        objectName: "backToSetup"

        x: 16
        y: 16
        width: 36
        height: 36
        radius: 18
        continuousCorners: false
        visible: view.model.phoneHelp
        Accessible.name: qsTr("Back to Setup")
        Controls.ToolTip.text: qsTr("Back to Setup")
        Controls.ToolTip.visible: hovered
        Controls.ToolTip.delay: 700
        onClicked: view.model.backToSetup(DSTokens.isPointerDriven())

        contentItem: Item {
            DSRoundedRectangle {
                anchors.fill: parent
                radius: 18
                continuous: false
                color: DSTokens.hoverTint
            }
            DSImage {
                anchors.centerIn: parent
                name: "BackGlyph"
                tint: DSTokens.setupText
            }
        }
    }
}
