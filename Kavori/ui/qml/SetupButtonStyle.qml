import QtQuick
import Kavori.UI

// The setup window's secondary buttons: Link, a text button with a wash;
// Preview, the picture of the provider's settings row on its own fill,
// shrunk a little while pressed with the pointer.
StyledButton {
    id: control

    enum Kind { Link, Preview }
    property int kind: SetupButtonStyle.Link

    feedbackStyle: kind === SetupButtonStyle.Preview ? ButtonFeedback.SetupPreview
                                                     : ButtonFeedback.SetupLink
    radius: kind === SetupButtonStyle.Preview ? 10 : 7
    continuousCorners: false
    leftPadding: kind === SetupButtonStyle.Preview ? 0 : 10
    rightPadding: kind === SetupButtonStyle.Preview ? 0 : 10
    minimumHeight: kind === SetupButtonStyle.Preview ? 0 : 30
}
