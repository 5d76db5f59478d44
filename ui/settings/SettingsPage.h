#pragma once

#include <QWidget>

#include <functional>

namespace tamrel::bridge {
class HostBridge;
}

namespace tamrel::ui {

class AutoSaveCard;
class DisplayCard;
class ExchangeCard;
class GeneralCard;
class HelloCard;
class OfflineCopyCard;
class PairedBrowsersCard;
class PageHeader;
class PinCard;
class RootContext;
class UpdateCard;

// The "settings" tab: its header, then the PIN, display, updates, hello, automatic-saving, offline-copy,
// import-and-export and general cards in that order. Its state starts afresh each time the tab is shown: the update
// card "idle", the hello availability and the auto-save settings asked again, the tray note chosen by whether the
// desktop has a notification area now. Main thread only; `root` and `bridge` outlive it.
class SettingsPage : public QWidget
{
    Q_OBJECT

public:
    // `trayAvailable` is asked each time the page starts; by default the desktop's answer.
    SettingsPage(RootContext& root, bridge::HostBridge& bridge, std::function<bool()> trayAvailable = {},
                 QWidget* parent = nullptr);

    PinCard* pinCard() const { return m_pin; }
    DisplayCard* displayCard() const { return m_display; }
    UpdateCard* updateCard() const { return m_update; }
    HelloCard* helloCard() const { return m_hello; }
    AutoSaveCard* autoSaveCard() const { return m_autoSave; }
    OfflineCopyCard* offlineCopyCard() const { return m_offlineCopy; }
    ExchangeCard* exchangeCard() const { return m_exchange; }
    GeneralCard* generalCard() const { return m_general; }
    // Null when the root keeps no paired browsers.
    PairedBrowsersCard* pairedBrowsersCard() const { return m_pairedBrowsers; }

    // Starts the page's state afresh (as each showing of the tab does).
    void restart();

Q_SIGNALS:
    void signOutRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();

    RootContext& m_root;
    std::function<bool()> m_trayAvailable;
    PageHeader* m_header = nullptr;
    PinCard* m_pin = nullptr;
    DisplayCard* m_display = nullptr;
    UpdateCard* m_update = nullptr;
    HelloCard* m_hello = nullptr;
    AutoSaveCard* m_autoSave = nullptr;
    OfflineCopyCard* m_offlineCopy = nullptr;
    ExchangeCard* m_exchange = nullptr;
    GeneralCard* m_general = nullptr;
    PairedBrowsersCard* m_pairedBrowsers = nullptr;
};

} // namespace tamrel::ui
