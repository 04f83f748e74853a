import QtQuick
import QtQuick.Layouts
import Kavori.UI

// The popover's second page: who and what this computer is, signing out,
// opening at login, detailed diagnostics, the version with its update line,
// the published pages and quitting. Everything it shows comes from the
// model and every change goes through it; the page keeps only two flags of
// its own presentation, which start false each time it is made. Make it
// afresh each time it is shown (a Loader): its making and its going tell
// the model.
Item {
    id: page

    required property PopoverSettingsModel model

    // The latest flip of the detailed-diagnostics switch came from the
    // pointer: the page follows the change with its reveal.
    property bool animateDiagnostics: false
    // The sign-out confirmation is open.
    property bool confirmsEndSession: false
    // The confirmation opens and closes with the reveal: it was the pointer.
    property bool animateConfirmation: false

    // Back to the home page: the back button, and once signing out is done.
    signal back()

    implicitWidth: 360
    implicitHeight: column.implicitHeight + 2

    Component.onCompleted: model.pageShown()
    Component.onDestruction: model.pageHidden()

    Connections {
        target: page.model
        function onSignedOut() { page.back() }
    }

    // Opens or closes the confirmation, with the reveal only after a click.
    function confirmEndSession(open) {
        animateConfirmation = DSTokens.isPointerDriven() && !DSTokens.reduceMotion
        confirmsEndSession = open
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 1
        spacing: 0

        // Header: back, the title and the time of the last sync.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 6

            DSRowButtonStyle {
                id: backButton
                objectName: "back"
                implicitWidth: 36
                implicitHeight: 36
                Accessible.name: qsTr("Back")
                onClicked: page.back()
                contentItem: Item {
                    // Back points to where the home page comes from.
                    transform: Scale {
                        origin.x: backButton.availableWidth / 2
                        xScale: backButton.mirrored ? -1 : 1
                    }

                    DSImage {
                        anchors.centerIn: parent
                        name: "BackGlyph"
                        tint: DSTokens.textPrimary
                    }
                }
            }
            Text {
                text: qsTr("Settings")
                font: DSTokens.pageTitle
                color: DSTokens.textPrimary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Item {
                Layout.fillWidth: true
            }
            Text {
                objectName: "synced"
                visible: page.model.synced.length > 0
                Layout.rightMargin: 10
                Layout.maximumWidth: 200
                text: page.model.synced
                font: DSTokens.caption
                color: DSTokens.textSecondary
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                maximumLineCount: 1
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.bottomMargin: 8
            spacing: 0

            // This computer: who is linked, its name, signing out.
            DSRoundedRectangle {
                id: card
                objectName: "card"
                Layout.fillWidth: true
                Layout.bottomMargin: 6
                Layout.preferredHeight: cardContent.implicitHeight + 4 + bottomInset
                radius: 8
                color: DSTokens.recessedFill

                property real bottomInset: page.confirmsEndSession ? 10 : 4
                Behavior on bottomInset {
                    enabled: page.animateConfirmation
                    NumberAnimation {
                        duration: DSTokens.reveal.duration
                        easing: DSTokens.reveal.easing
                    }
                }

                ColumnLayout {
                    id: cardContent
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.topMargin: 4
                    spacing: 0

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        Layout.bottomMargin: 8
                        Layout.leftMargin: 10
                        Layout.rightMargin: 10
                        spacing: 10

                        // The linked person: initials in a circle, the name
                        // and where.
                        Item {
                            objectName: "avatar"
                            visible: page.model.hasPerson
                            implicitWidth: 32
                            implicitHeight: 32
                            Accessible.ignored: true

                            DSRoundedRectangle {
                                anchors.fill: parent
                                radius: width / 2
                                continuous: false
                                color: DSTokens.avatarFill
                            }
                            Text {
                                anchors.centerIn: parent
                                text: page.model.personInitials
                                textFormat: Text.PlainText
                                font: DSTokens.font(11, Font.Medium, 0.06)
                                color: DSTokens.avatarText
                            }
                        }
                        ColumnLayout {
                            visible: page.model.hasPerson
                            Layout.fillWidth: true
                            spacing: 1

                            Text {
                                objectName: "personName"
                                Layout.fillWidth: true
                                text: page.model.personName
                                textFormat: Text.PlainText
                                font: DSTokens.labelSemibold
                                color: DSTokens.textPrimary
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                                maximumLineCount: 1
                                Accessible.role: Accessible.Heading
                                Accessible.name: text
                            }
                            Text {
                                objectName: "hostLine"
                                Layout.fillWidth: true
                                text: page.model.hostLine
                                textFormat: Text.PlainText
                                font: DSTokens.caption
                                color: DSTokens.textSecondary
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                                maximumLineCount: 1
                            }
                        }

                        // No one linked: the computer and its name.
                        DSImage {
                            objectName: "computer"
                            visible: !page.model.hasPerson
                            name: "ComputerGlyph"
                            tint: DSTokens.textSecondary
                            Accessible.ignored: true
                        }
                        Text {
                            objectName: "hostName"
                            visible: !page.model.hasPerson
                            Layout.fillWidth: true
                            text: page.model.hostName
                            textFormat: Text.PlainText
                            font: DSTokens.labelSemibold
                            color: DSTokens.textPrimary
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                            maximumLineCount: 1
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }

                        DSButtonStyle {
                            objectName: "signOut"
                            visible: page.model.offersSignOut && !page.confirmsEndSession
                            kind: DSButtonStyle.SecondaryDestructive
                            text: qsTr("Sign out")
                            Accessible.name: qsTr("Sign out on this computer")
                            onClicked: page.confirmEndSession(true)
                        }
                    }

                    // The confirmation, under a hairline.
                    Item {
                        id: confirmation
                        objectName: "confirmation"
                        Layout.fillWidth: true
                        Layout.preferredHeight: page.confirmsEndSession
                                                ? confirmationContent.implicitHeight + 15 + 10 : 0
                        opacity: page.confirmsEndSession ? 1 : 0
                        visible: opacity > 0
                        clip: true

                        Behavior on Layout.preferredHeight {
                            enabled: page.animateConfirmation
                            NumberAnimation {
                                duration: DSTokens.reveal.duration
                                easing: DSTokens.reveal.easing
                            }
                        }
                        Behavior on opacity {
                            enabled: page.animateConfirmation
                            NumberAnimation {
                                duration: DSTokens.reveal.duration
                                easing: DSTokens.reveal.easing
                            }
                        }

                        Rectangle {
                            objectName: "confirmationHairline"
                            width: card.width
                            height: 1
                            color: DSTokens.separator
                        }

                        // As wide as the card even while closed, so that its
                        // height is known before it opens.
                        ColumnLayout {
                            id: confirmationContent
                            x: 10
                            y: 15
                            width: card.width - 20
                            spacing: 10

                            Text {
                                Layout.fillWidth: true
                                text: qsTr("You’ll be signed out on this computer. To use Kavori again, set it up with your phone.")
                                font: DSTokens.label
                                color: DSTokens.textPrimary
                                wrapMode: Text.Wrap
                                horizontalAlignment: Text.AlignLeft
                            }
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 8

                                Item {
                                    Layout.fillWidth: true
                                }
                                DSButtonStyle {
                                    objectName: "cancelSignOut"
                                    kind: DSButtonStyle.Secondary
                                    text: qsTr("Cancel")
                                    onClicked: page.confirmEndSession(false)
                                }
                                DSButtonStyle {
                                    objectName: "confirmSignOut"
                                    kind: DSButtonStyle.Destructive
                                    text: qsTr("Sign out")
                                    onClicked: page.model.signOut()
                                }
                            }
                        }
                    }
                }
            }

            // Open at login, with a note when the desktop refused it.
            SettingsSwitch {
                objectName: "openAtLogin"
                Layout.fillWidth: true
                title: qsTr("Open at Login")
                isOn: page.model.openAtLogin
                onFlipped: on => page.model.setOpenAtLogin(on)
            }
            ColumnLayout {
                objectName: "loginItemNote"
                visible: page.model.loginItemRefused
                Layout.fillWidth: true
                Layout.leftMargin: 10
                Layout.rightMargin: 10
                Layout.bottomMargin: 8
                spacing: 2

                Text {
                    Layout.fillWidth: true
                    text: qsTr("Kavori can’t open at login.")
                    font: DSTokens.label
                    color: DSTokens.textSecondary
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                }
                LinkButton {
                    objectName: "openLoginItems"
                    visible: page.model.offersLoginItems
                    text: qsTr("Open Startup Applications…")
                    onClicked: page.model.openLoginItems()
                }
            }

            DetailedDiagnosticsRow {
                Layout.fillWidth: true
                model: page.model
                animate: page.animateDiagnostics && !DSTokens.reduceMotion
                onSwitched: (on, fromPointer) => {
                    page.animateDiagnostics = fromPointer
                    page.model.turnDetailedDiagnostics(on)
                }
            }

            // The version and what the update check says.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 10
                Layout.rightMargin: 10
                Layout.preferredHeight: 32

                Text {
                    text: qsTr("Version")
                    font: DSTokens.label
                    color: DSTokens.textPrimary
                }
                Item {
                    Layout.fillWidth: true
                }
                UpdateStatusLine {
                    objectName: "updateLine"
                    layout: page.model.updateLayout
                    text: page.model.updateText
                    spinner: page.model.updateSpinner
                    accessibleLabel: page.model.updateAccessibleLabel
                    accessibleValue: page.model.updateAccessibleValue
                    tooltip: page.model.versionTooltip
                    onCheckForUpdates: page.model.checkForUpdates()
                    onUpdateAndRestart: page.model.updateAndRestart()
                }
            }

            SettingsRowButton {
                objectName: "termsOfUse"
                Layout.fillWidth: true
                title: qsTr("Terms of use")
                Accessible.role: Accessible.Link
                onClicked: page.model.openTermsOfUse()
                trailing: opensInBrowser
            }
            SettingsRowButton {
                objectName: "privacyPolicy"
                Layout.fillWidth: true
                title: qsTr("Privacy policy")
                Accessible.role: Accessible.Link
                onClicked: page.model.openPrivacyPolicy()
                trailing: opensInBrowser
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: 10
                Layout.rightMargin: 10
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                Layout.preferredHeight: 1
                color: DSTokens.separator
            }

            SettingsRowButton {
                objectName: "quit"
                Layout.fillWidth: true
                title: qsTr("Quit Kavori")
                onClicked: page.model.quit()
                trailing: quitShortcut
            }
        }
    }

    Shortcut {
        sequence: "Ctrl+Q"
        onActivated: page.model.quit()
    }

    Component {
        id: opensInBrowser
        DSImage {
            name: "OpensInBrowser"
            tint: DSTokens.iconMuted
            Accessible.ignored: true
        }
    }
    Component {
        id: quitShortcut
        Text {
            text: "Ctrl+Q"
            font: DSTokens.label
            color: DSTokens.textSecondary
            Accessible.ignored: true
        }
    }
}
