import QtQuick
import QtQuick.Layouts
import Kavori.UI

// The settings page's detailed-diagnostics row: the switch, offered only
// with a reporting destination, and while a period runs the line that says
// when it ends, with the period's reference code to copy. The switch moves
// only when the model says so.
ColumnLayout {
    id: row

    required property PopoverSettingsModel model
    // Whether the ends line comes and goes with the page's reveal: the page
    // decides, from where the latest flip of the switch came.
    property bool animate: false

    // The person flipped the switch; `fromPointer` tells whether with the
    // pointer, which decides whether the page animates the change.
    signal switched(bool on, bool fromPointer)

    spacing: 0
    visible: model.diagnosticsOffered

    SettingsSwitch {
        objectName: "detailedDiagnostics"
        Layout.fillWidth: true
        title: qsTr("Detailed diagnostics")
        isOn: row.model.diagnosticsOn
        onFlipped: on => row.switched(on, DSTokens.isPointerDriven())
    }

    // The ends line, revealed and hidden with a fade.
    Item {
        id: ends

        readonly property bool shown: row.model.diagnosticsOn

        objectName: "endsLine"
        Layout.fillWidth: true
        Layout.preferredHeight: shown ? endsContent.implicitHeight + 4 : 0
        opacity: shown ? 1 : 0
        visible: opacity > 0
        clip: true

        Behavior on Layout.preferredHeight {
            enabled: row.animate
            NumberAnimation {
                duration: DSTokens.reveal.duration
                easing: DSTokens.reveal.easing
            }
        }
        Behavior on opacity {
            enabled: row.animate
            NumberAnimation {
                duration: DSTokens.reveal.duration
                easing: DSTokens.reveal.easing
            }
        }

        // As wide as the row even while hidden, so that its height is known
        // before it shows.
        RowLayout {
            id: endsContent
            // Anchored, so that a mirrored layout swaps the insets too.
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 10
            anchors.rightMargin: 4
            spacing: 8

            Text {
                objectName: "endsText"
                Layout.fillWidth: true
                text: row.model.diagnosticsEnds
                font: DSTokens.font(11, Font.Normal, -0.08)
                color: DSTokens.textSecondary
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }

            DSRowButtonStyle {
                id: copy
                objectName: "copyReference"

                // How far the copy glyph has given way to the check mark:
                // after a copy with the pointer (motion allowed) it comes
                // with a short fade, an ease-out of 0.12 s; otherwise, and
                // when it goes, at once.
                property real mark: 0
                property bool fadeMark: false

                Component.onCompleted: mark = row.model.referenceCopied ? 1 : 0

                function follow(copied) {
                    if (copied === (mark === 1 || fade.running))
                        return
                    fade.stop()
                    if (copied && fadeMark)
                        fade.start()
                    else
                        mark = copied ? 1 : 0
                }

                Accessible.name: qsTr("Copy reference code %1").arg(row.model.reference)
                onClicked: {
                    fadeMark = DSTokens.isPointerDriven() && !DSTokens.reduceMotion
                    row.model.copyReference()
                    fadeMark = false
                }

                Connections {
                    target: row.model
                    function onChanged() { copy.follow(row.model.referenceCopied) }
                }
                NumberAnimation {
                    id: fade
                    target: copy
                    property: "mark"
                    from: 0
                    to: 1
                    duration: 120
                    easing: DSTokens.hoverFade.easing
                }

                contentItem: Row {
                    leftPadding: 6
                    rightPadding: 6
                    topPadding: 4
                    bottomPadding: 4
                    spacing: 5
                    Accessible.ignored: true

                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        height: Math.max(16, implicitHeight)
                        verticalAlignment: Text.AlignVCenter
                        text: row.model.reference
                        textFormat: Text.PlainText
                        font: DSTokens.font(12, Font.Medium, 0.25)
                        color: DSTokens.link
                    }
                    Item {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14

                        DSImage {
                            objectName: "copyGlyph"
                            anchors.centerIn: parent
                            width: 11
                            height: 11
                            name: "CopyGlyph"
                            tint: DSTokens.link
                            opacity: 1 - copy.mark
                        }
                        DSImage {
                            objectName: "checkGlyph"
                            anchors.centerIn: parent
                            width: 11
                            height: 11
                            name: "CheckmarkGlyph"
                            tint: DSTokens.link
                            opacity: copy.mark
                        }
                    }
                }
            }
        }
    }
}
