import QtQuick
import Kavori.UI

// The popover's secondary and destructive buttons: a text label of 13 pt
// medium on a raised fill with a border (a red fill for Destructive),
// dimmed while pressed, shrunk a little while pressed with the pointer.
StyledButton {
    id: control

    enum Kind { Secondary, Destructive, SecondaryDestructive }
    property int kind: DSButtonStyle.Secondary

    feedbackStyle: kind === DSButtonStyle.Destructive ? ButtonFeedback.Destructive
                 : kind === DSButtonStyle.SecondaryDestructive ? ButtonFeedback.SecondaryDestructive
                 : ButtonFeedback.Secondary
    radius: 8
    font: DSTokens.labelMedium
    leftPadding: 12
    rightPadding: 12
    topPadding: 5
    bottomPadding: 5
    minimumContentHeight: 18
}
