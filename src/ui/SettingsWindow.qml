pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

// The settings: one API key per service, the provider override and a model per service.
ApplicationWindow {
    id: window

    required property AdvancedSettings choices

    objectName: "settings"
    title: "Velmorra Settings"
    width: 500
    height: 340
    minimumWidth: 500
    maximumWidth: 500
    minimumHeight: 340
    maximumHeight: 340

    header: TabBar {
        id: tabs
        objectName: "settingsTabs"

        TabButton {
            objectName: "apiKeysTabButton"
            text: "API Keys"
            icon.source: "image://symbol/key.fill"
            icon.width: 16
            icon.height: 16
        }
        TabButton {
            objectName: "advancedTabButton"
            text: "Advanced"
            icon.source: "image://symbol/gearshape"
            icon.width: 16
            icon.height: 16
        }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: tabs.currentIndex
        // The key file is read afresh every time its tab comes into view; the Advanced tab
        // follows its settings as they change, and stores a model id that is missing or retired.
        onCurrentIndexChanged: window.showTab(currentIndex)
        Component.onCompleted: window.showTab(currentIndex)

        ApiKeysTab {
            id: apiKeys
        }
        AdvancedTab {
            choices: window.choices
        }
    }

    QuitShortcut {}

    function showTab(index: int) {
        if (index === 0)
            apiKeys.loadAllKeys()
        else
            window.choices.storeShownModels()
    }
}
