pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The settings: one API key per service, the provider override and a model per service.
ApplicationWindow {
    id: window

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
        // Each tab reads the stores afresh every time it comes into view.
        onCurrentIndexChanged: window.showTab(currentIndex)
        Component.onCompleted: window.showTab(currentIndex)

        ApiKeysTab {
            id: apiKeys
        }
        AdvancedTab {
            id: advanced
        }
    }

    QuitShortcut {}

    function showTab(index: int) {
        if (index === 0)
            apiKeys.loadAllKeys()
        else
            advanced.loadModels()
    }
}
