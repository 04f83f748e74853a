import QtQuick
import Kavori.UI

// The image assets as the views draw them, for the screenshots:
// "Logo" as a template in the menu bar's two colours and in white on the
// brand tile at the popover's and the setup window's sizes, the glyphs at
// their own sizes in the colours their views give them, the store codes
// and marks on the dark store card.
Rectangle {
    width: content.width + 48
    height: content.height + 48
    color: DSTokens.windowBackground

    Column {
        id: content
        x: 24
        y: 24
        spacing: 24

        Row {
            spacing: 24

            // The menu-bar icon's rectangle in a 22 × 22 image, black and white.
            Repeater {
                model: [DSTokens.textPrimary, DSTokens.windowBackground]
                Rectangle {
                    required property color modelData
                    width: 22
                    height: 22
                    color: modelData === DSTokens.textPrimary ? DSTokens.separator : DSTokens.textPrimary
                    DSImage {
                        x: 4.69
                        y: 3
                        width: 12.62
                        height: 16
                        name: "Logo"
                        tint: parent.modelData
                    }
                }
            }
            // The popover header's tile.
            DSRoundedRectangle {
                width: 28
                height: 28
                radius: 5.6
                color: DSTokens.brand
                DSImage {
                    anchors.centerIn: parent
                    width: 13.25
                    height: 16.8
                    name: "Logo"
                    tint: "white"
                }
            }
            // The setup mark's tile, with its glow and shadow.
            Item {
                width: 68
                height: 76
                DSShadow {
                    anchors.fill: tile
                    anchors.margins: -extent
                    radius: 13.6
                    continuous: false
                    color: DSTokens.markGlow
                    blur: 12
                    offsetY: 5
                }
                DSShadow {
                    anchors.fill: tile
                    anchors.margins: -extent
                    radius: 13.6
                    continuous: false
                    color: Qt.rgba(0, 0, 0, 0.2)
                    blur: 3.5
                    offsetY: 3
                }
                DSRoundedRectangle {
                    id: tile
                    width: 68
                    height: 68
                    radius: 13.6
                    continuous: false
                    color: DSTokens.brand
                    DSImage {
                        anchors.centerIn: parent
                        width: 32.16
                        height: 40.8
                        name: "Logo"
                        tint: "white"
                    }
                }
            }
        }

        Row {
            spacing: 20
            Repeater {
                model: [
                    { name: "BackGlyph", frame: 36 },
                    { name: "SettingsGlyph", frame: 16 },
                    { name: "OpensInBrowser", frame: 16 },
                    { name: "PasskeyReady", frame: 16 },
                    { name: "CopyGlyph", frame: 14 },
                    { name: "CheckForUpdates", frame: 24 }
                ]
                Column {
                    id: glyph
                    required property var modelData
                    spacing: 6
                    Rectangle {
                        width: glyph.modelData.frame
                        height: glyph.modelData.frame
                        color: DSTokens.recessedFill
                        DSImage {
                            anchors.centerIn: parent
                            name: glyph.modelData.name
                            tint: glyph.modelData.name === "PasskeyReady" ? DSTokens.accentGlyph
                                : glyph.modelData.name === "OpensInBrowser" ? DSTokens.iconMuted
                                : glyph.modelData.name === "CopyGlyph" ? DSTokens.link
                                : DSTokens.textPrimary
                        }
                    }
                    Text {
                        text: glyph.modelData.name
                        font: DSTokens.caption
                        color: DSTokens.textSecondary
                    }
                }
            }
        }

        // The store marks on their cards, with the codes of two store pages
        // (the build names none).
        SetupDownloads {
            cards: PhoneAppPanel.cardsOf("https://apps.apple.com/app/kavori/id6450000000",
                                         "https://play.google.com/store/apps/details?id=org.kavori.app")
        }
    }
}
