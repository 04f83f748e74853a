import QtQuick
import Kavori.UI

// The version line in every case of the update line, one under another,
// for the pictures.
Rectangle {
    id: sheet

    // One entry per line: a title and the model's presentation of it.
    required property var lines

    width: 360
    height: column.implicitHeight + 16
    color: DSTokens.popoverBackground

    Column {
        id: column
        x: 8
        y: 8
        width: parent.width - 16

        Repeater {
            model: sheet.lines

            Item {
                id: entry
                required property var modelData
                required property int index

                width: parent ? parent.width : 0
                height: 44

                Text {
                    x: 10
                    y: 2
                    text: entry.modelData.title
                    font: DSTokens.caption
                    color: DSTokens.textSecondary
                }
                Item {
                    x: 10
                    y: 12
                    width: parent.width - 20
                    height: 32

                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Version"
                        font: DSTokens.label
                        color: DSTokens.textPrimary
                    }
                    UpdateStatusLine {
                        objectName: "line" + entry.index
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        layout: entry.modelData.layout
                        text: entry.modelData.text
                        spinner: entry.modelData.spinner
                        accessibleLabel: entry.modelData.accessibleLabel
                        accessibleValue: entry.modelData.accessibleValue
                        tooltip: entry.modelData.tooltip
                    }
                }
            }
        }
    }
}
