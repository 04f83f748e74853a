import QtQuick
import Kavori.UI

// Every button style at rest, hovered, pressed and disabled, the spinners
// and the switch on and off, for the screenshots. The tests hover and press
// the cells of the middle columns themselves.
Rectangle {
    id: sheet

    readonly property var columns: ["rest", "hovered", "pressed", "disabled"]
    readonly property var rows: [
        { name: "secondary", title: "DSButtonStyle secondary", control: secondary },
        { name: "destructive", title: "DSButtonStyle destructive", control: destructive },
        { name: "secondaryDestructive", title: "DSButtonStyle secondaryDestructive",
          control: secondaryDestructive },
        { name: "primary8", title: "DSPrimaryButtonStyle radius 8", control: primary8 },
        { name: "primary12", title: "DSPrimaryButtonStyle radius 12", control: primary12 },
        { name: "row", title: "DSRowButtonStyle", control: rowButton },
        { name: "setupLink", title: "SetupButtonStyle link", control: setupLink },
        { name: "setupPreview", title: "SetupButtonStyle preview", control: setupPreview }
    ]
    // One cell per row and column: the row's title, then its control in each state.
    readonly property var cells: {
        const cells = []
        for (const row of rows) {
            cells.push({ name: "", title: row.title, control: null, enabled: true })
            for (const column of columns)
                cells.push({ name: row.name + "-" + column, title: "", control: row.control,
                             enabled: column !== "disabled" })
        }
        return cells
    }

    width: content.width + 48
    height: content.height + 48
    color: DSTokens.windowBackground

    Column {
        id: content
        x: 24
        y: 24
        spacing: 24

        Grid {
            columns: 5
            columnSpacing: 8
            rowSpacing: 0
            verticalItemAlignment: Grid.AlignVCenter

            Item { width: 200; height: 28 }
            Repeater {
                model: sheet.columns
                Text {
                    required property string modelData
                    width: 190
                    height: 28
                    text: modelData
                    font: DSTokens.caption
                    color: DSTokens.textSecondary
                    horizontalAlignment: Text.AlignHCenter
                }
            }

            Repeater {
                model: sheet.cells
                Item {
                    id: cell
                    required property var modelData

                    objectName: modelData.name
                    width: modelData.control ? 190 : 200
                    height: 68

                    Text {
                        visible: !cell.modelData.control
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        text: cell.modelData.title
                        font: DSTokens.caption
                        color: DSTokens.textSecondary
                        wrapMode: Text.Wrap
                    }
                    Loader {
                        objectName: "control"
                        active: cell.modelData.control !== null
                        anchors.centerIn: parent
                        sourceComponent: cell.modelData.control
                        onLoaded: item.enabled = cell.modelData.enabled
                    }
                }
            }
        }

        Row {
            spacing: 32
            Repeater {
                model: [
                    { title: "DSSpinner regular", small: false },
                    { title: "DSSpinner small", small: true }
                ]
                Row {
                    required property var modelData
                    spacing: 10
                    DSSpinner { size: parent.modelData.small ? DSSpinner.Small : DSSpinner.Regular }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: parent.modelData.title
                        font: DSTokens.caption
                        color: DSTokens.textSecondary
                    }
                }
            }
        }

        Column {
            width: 320
            SettingsSwitch { width: parent.width; title: "Open at Login"; isOn: true }
            SettingsSwitch { width: parent.width; title: "Detailed diagnostics"; isOn: false }
            SettingsSwitch { width: parent.width; title: "Disabled, on"; isOn: true; enabled: false }
        }
    }

    Component {
        id: secondary
        DSButtonStyle { text: "Try again" }
    }
    Component {
        id: destructive
        DSButtonStyle { kind: DSButtonStyle.Destructive; text: "Sign out" }
    }
    Component {
        id: secondaryDestructive
        DSButtonStyle { kind: DSButtonStyle.SecondaryDestructive; text: "Sign out" }
    }
    Component {
        id: primary8
        DSPrimaryButtonStyle { text: "Restart now" }
    }
    Component {
        id: primary12
        DSPrimaryButtonStyle { radius: 12; text: "Show QR Code"; width: 170 }
    }
    Component {
        id: rowButton
        DSRowButtonStyle {
            contentItem: Row {
                leftPadding: 10
                rightPadding: 10
                height: 36
                spacing: 8
                DSImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "SettingsGlyph"
                    tint: DSTokens.textPrimary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Settings"
                    font: DSTokens.label
                    color: DSTokens.textPrimary
                }
            }
        }
    }
    Component {
        id: setupLink
        SetupButtonStyle {
            kind: SetupButtonStyle.Link
            text: "Use System Settings"
            font: DSTokens.font(14, Font.Medium, -0.16)
            labelColor: DSTokens.setupLink
        }
    }
    Component {
        id: setupPreview
        SetupButtonStyle {
            kind: SetupButtonStyle.Preview
            contentItem: Row {
                leftPadding: 14
                rightPadding: 14
                width: 180
                height: 46
                spacing: 8
                DSRoundedRectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    radius: 6
                    color: DSTokens.brand
                    DSImage {
                        anchors.centerIn: parent
                        width: 13
                        height: 15
                        name: "Logo"
                        tint: "white"
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Kavori"
                    font: DSTokens.label
                    color: DSTokens.setupText
                }
            }
        }
    }
}
