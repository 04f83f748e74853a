import QtQuick
import Kavori.UI

// The main action: a white 13-pt medium label on the accent fill, darkened
// while hovered and pressed. Radius 8 in the popover, 12 in the setup window.
StyledButton {
    feedbackStyle: ButtonFeedback.Primary
    radius: 8
    continuousCorners: false
    font: DSTokens.labelMedium
    leftPadding: 12
    rightPadding: 12
    topPadding: 5
    bottomPadding: 5
    minimumContentHeight: 18
}
