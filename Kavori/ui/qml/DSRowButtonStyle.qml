import QtQuick
import Kavori.UI

// A row, glyph or link-like button: the label as the view gives it, with
// only a wash while hovered or pressed.
StyledButton {
    feedbackStyle: ButtonFeedback.RowButton
    radius: 6
}
