// The stand-in for the system's request to turn a passkey provider on: one
// question, "Not Now" and "Turn On", in the desktop's own style.
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Fusion

ApplicationWindow {
    id: prompt

    // The person's answer; closing the window is "Not Now".
    signal answered(bool turnOn)

    property bool answeredOnce: false

    function answer(turnOn) {
        if (answeredOnce)
            return;
        answeredOnce = true;
        answered(turnOn);
    }

    title: qsTr("Kavori")
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    width: 440
    height: content.implicitHeight + 40
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height

    onClosing: answer(false)

    ColumnLayout {
        id: content

        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        Label {
            Layout.fillWidth: true
            text: qsTr("Use passkeys from Kavori?")
            font.bold: true
            font.pixelSize: 16
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("Kavori signs you in to websites and apps with the passkeys of your Orbadges on this computer. You can turn it off again in Passkey Providers.")
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 8
            spacing: 8

            Button {
                objectName: "notNow"
                text: qsTr("Not Now")
                Accessible.name: text
                onClicked: prompt.answer(false)
            }
            Button {
                objectName: "turnOn"
                text: qsTr("Turn On")
                Accessible.name: text
                highlighted: true
                focus: true
                onClicked: prompt.answer(true)
            }
        }
    }
}
