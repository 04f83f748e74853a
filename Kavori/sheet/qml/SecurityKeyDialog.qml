// The dialog of a sign-in with a security key, in the desktop's own style:
// what to do now, the key's PIN when it wants one, why the sign-in failed,
// and Cancel until then.
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Fusion

ApplicationWindow {
    id: dialog

    // The site the person signs in to.
    property string relyingParty
    // "insertKey", "touchKey", "pin" or "failure".
    property string step: "touchKey"
    // The PIN entered before was wrong; the attempts left, -1 when unknown.
    property bool wrongPin: false
    property int attemptsLeft: -1
    // The failure's name, while step is "failure".
    property string failure

    signal cancelled()
    signal pinEntered(string pin)
    signal dismissed()

    function heading() {
        switch (step) {
        case "insertKey":
            return qsTr("Insert your security key");
        case "pin":
            return qsTr("Enter your security key’s PIN");
        case "failure":
            return failureHeading();
        default:
            return qsTr("Touch your security key");
        }
    }
    function detail() {
        switch (step) {
        case "insertKey":
            return qsTr("Sign in to %1 with the security key that holds your passkey.").arg(relyingParty);
        case "pin":
            if (!wrongPin)
                return qsTr("To sign in to %1, enter the PIN of your security key.").arg(relyingParty);
            if (attemptsLeft === 1)
                return qsTr("Wrong PIN. 1 attempt left.");
            if (attemptsLeft >= 0)
                return qsTr("Wrong PIN. %1 attempts left.").arg(attemptsLeft);
            return qsTr("Wrong PIN. Try again.");
        case "failure":
            return failureDetail();
        default:
            return qsTr("Signing in to %1. Touch the key when it blinks.").arg(relyingParty);
        }
    }
    function failureHeading() {
        switch (failure) {
        case "noKey":
            return qsTr("No security key found");
        case "timedOut":
            return qsTr("Your security key wasn’t touched in time");
        case "pinBlocked":
            return qsTr("Your security key’s PIN is blocked");
        case "pinAuthBlocked":
            return qsTr("Too many wrong PINs");
        case "verificationBlocked":
            return qsTr("Your security key can’t verify you");
        case "noVerification":
            return qsTr("Your security key has no PIN");
        case "noPasskey":
            return qsTr("No passkey on this security key");
        default:
            return qsTr("Your security key didn’t answer");
        }
    }
    function failureDetail() {
        switch (failure) {
        case "noKey":
            return qsTr("Insert your security key, then try again.");
        case "timedOut":
            return qsTr("Try again, and touch the key when it blinks.");
        case "pinBlocked":
            return qsTr("Too many wrong PINs were entered. Reset the key to use it again.");
        case "pinAuthBlocked":
            return qsTr("Remove your security key, insert it again, then try again.");
        case "verificationBlocked":
            return qsTr("Its own verification is blocked. Set a PIN on the key, or reset it.");
        case "noVerification":
            return qsTr("Set a PIN on your security key to sign in with it.");
        case "noPasskey":
            return qsTr("This key holds no passkey for %1.").arg(relyingParty);
        default:
            return qsTr("Remove it, insert it again, then try again.");
        }
    }
    function enterPin() {
        if (pinField.text.length === 0)
            return;
        const pin = pinField.text;
        pinField.clear();
        pinEntered(pin);
    }

    title: qsTr("Security Key")
    flags: Qt.Dialog
    width: 420
    height: content.implicitHeight + 40
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height

    onStepChanged: {
        if (step === "pin")
            pinField.forceActiveFocus();
    }
    onClosing: step === "failure" ? dismissed() : cancelled()

    ColumnLayout {
        id: content

        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 14

            BusyIndicator {
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
                Layout.alignment: Qt.AlignTop
                running: dialog.step === "insertKey" || dialog.step === "touchKey"
                visible: running
                Accessible.ignored: true
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6

                Label {
                    objectName: "heading"
                    Layout.fillWidth: true
                    text: dialog.heading()
                    font.bold: true
                    font.pixelSize: 16
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                }
                Label {
                    objectName: "detail"
                    Layout.fillWidth: true
                    text: dialog.detail()
                    wrapMode: Text.Wrap
                }
            }
        }
        TextField {
            id: pinField

            objectName: "pinField"
            Layout.fillWidth: true
            visible: dialog.step === "pin"
            echoMode: TextInput.Password
            placeholderText: qsTr("PIN")
            Accessible.name: qsTr("PIN")
            onAccepted: dialog.enterPin()
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 4
            spacing: 8

            Button {
                objectName: "cancel"
                text: qsTr("Cancel")
                visible: dialog.step !== "failure"
                onClicked: dialog.cancelled()
            }
            Button {
                objectName: "continue"
                text: qsTr("Continue")
                visible: dialog.step === "pin"
                enabled: pinField.text.length > 0
                highlighted: true
                onClicked: dialog.enterPin()
            }
            Button {
                objectName: "ok"
                text: qsTr("OK")
                visible: dialog.step === "failure"
                highlighted: true
                onClicked: dialog.dismissed()
            }
        }
    }
}
