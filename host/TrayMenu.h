#pragma once

#include "host/CommandResult.h"

#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace tamrel::host {

class HostCommands;
class HostEvents;

// The tray icon and its menu: "open" (shows the window), "lock" (locks the vault), a separator and "quit"
// (locks, then ends the process), first labelled in Arabic until the page sends its own labels through
// "tray_labels". A left click on the icon shows the window; the menu opens on a right click. Main thread
// only; construct after the application's window icon is set, which the tray shows.
class TrayMenu : public QObject
{
    Q_OBJECT

public:
    // Maximum label length in characters (code points).
    static constexpr int labelLimit = 40;

    // `events` must outlive this object. `showMainWindow` shows, restores and focuses the window; `quit`
    // ends the process with code 0 (the lock event "quit" is already sent when it is called).
    TrayMenu(HostEvents& events, std::function<void()> showMainWindow, std::function<void()> quit,
             QObject* parent = nullptr);
    ~TrayMenu() override;

    // "tray_labels" (`open`, `lock`, `quit`: texts) → null.
    void registerCommands(HostCommands& commands);

    // Sets the items' labels in the order open, lock, quit, each cut to its first labelLimit characters and
    // shown literally ("&" is no mnemonic).
    CommandResult setLabels(const QString& open, const QString& lock, const QString& quit);

    QSystemTrayIcon* icon() const { return m_icon.get(); }
    QMenu* menu() const { return m_menu.get(); }
    // The item with id "open", "lock" or "quit"; null for any other id.
    QAction* item(const QString& id) const;

private:
    void choose(const QString& id);
    void activated(QSystemTrayIcon::ActivationReason reason);

    HostEvents& m_events;
    std::function<void()> m_showMainWindow;
    std::function<void()> m_quit;
    std::unique_ptr<QMenu> m_menu; // outlives the icon that shows it
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

} // namespace tamrel::host
