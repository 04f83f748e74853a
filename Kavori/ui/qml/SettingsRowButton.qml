import QtQuick
import QtQuick.Layouts
import Kavori.UI

// A row of the settings page that is a button: the title at the leading
// edge and a trailing view (a glyph, a shortcut), 32 pt high, one element
// for assistive technologies, named by its title.
DSRowButtonStyle {
    id: row

    property string title
    // Made into the trailing view.
    property Component trailing

    Accessible.name: title

    leftPadding: 10
    rightPadding: 10
    minimumHeight: 32

    contentItem: RowLayout {
        Accessible.ignored: true

        Text {
            text: row.title
            font: DSTokens.label
            color: DSTokens.textPrimary
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
        }
        Loader {
            sourceComponent: row.trailing
        }
    }
}
