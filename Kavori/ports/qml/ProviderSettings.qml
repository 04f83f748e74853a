// The stand-in for the system's settings page of passkey providers: the one
// switch of this app's provider, in the desktop's own style.
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Fusion

ApplicationWindow {
    id: settings

    // Whether the provider is on, as the window shows it.
    property bool providerOn: false

    // The person moved the switch.
    signal switched(bool on)

    title: qsTr("Passkey Providers")
    width: 480
    height: content.implicitHeight + 40
    minimumWidth: 360
    minimumHeight: height

    ColumnLayout {
        id: content

        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        Label {
            Layout.fillWidth: true
            text: qsTr("Passkey Providers")
            font.bold: true
            font.pixelSize: 16
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("Passkey providers sign you in to websites and apps on this computer.")
            wrapMode: Text.Wrap
        }
        Frame {
            Layout.fillWidth: true
            Layout.topMargin: 4

            RowLayout {
                anchors.fill: parent
                spacing: 12

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Label {
                        text: qsTr("Kavori")
                        font.bold: true
                    }
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Passkeys of your Orbadges")
                        opacity: 0.7
                        wrapMode: Text.Wrap
                    }
                }
                Switch {
                    objectName: "providerSwitch"
                    checked: settings.providerOn
                    Accessible.name: qsTr("Kavori")
                    // The switch then shows the flag again, moved or not.
                    onToggled: {
                        settings.switched(checked);
                        checked = Qt.binding(() => settings.providerOn);
                    }
                }
            }
        }
    }
}
