#pragma once

#include "engine/ItemViews.h"
#include "engine/VaultEngine.h"
#include "ui/context/Pane.h"
#include "ui/shell/Banners.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QTimer;
class QVBoxLayout;

namespace tamrel::bridge {
class HostBridge;
}

namespace tamrel::ui {

class AppFrame;
class PageHeader;
class RootContext;
class SideDrawer;
class TeamsPage;
class VaultPage;
class VaultState;

// The unlocked vault: the frame with its tabs and pages, the messages line, the banners and the side
// drawer, over the one store of the vault's lists (VaultState), which follows the engine. It refreshes the
// lists when it first appears, forces a sync and refreshes every 60 s, and asks
// the host for an update 10 s after it first shows and then every 6 hours. Everything it holds (lists,
// tab, drawer, timers) goes with it when the vault locks. Main thread only; `root` and `bridge` outlive it.
class VaultShell : public QWidget
{
    Q_OBJECT

public:
    VaultShell(RootContext& root, bridge::HostBridge& bridge, QWidget* parent = nullptr);
    ~VaultShell() override;

    QStringList tabs() const { return m_tabs; }
    // The tab shown: the chosen one while it exists, else "vault".
    QString currentTab() const;
    void setTab(const QString& tab);

    // The drawer: opening moves focus into it; Kind::None closes it.
    void openPane(const Pane& pane);
    SideDrawer* drawer() const { return m_drawer; }
    AppFrame* frame() const { return m_frame; }

    // Reads the items, sections and shared collections again.
    QCoro::Task<> refresh();

    const QList<engine::ItemSummary>& items() const;
    const QList<engine::SharedVaultInfo>& sharedVaults() const;

    static constexpr int kSyncIntervalMs = 60000;
    static constexpr int kFirstUpdateCheckMs = 10000;
    static constexpr int kUpdateIntervalMs = 21600000;

Q_SIGNALS:
    // A refresh finished (for tests and the pages that follow it).
    void refreshed();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int kNarrowWindow = 640;

    QWidget* buildContent();
    void applyTabs();
    void retranslate();
    void lockNow();
    void signOut();
    void syncAndRefresh();
    QCoro::Task<> forcedSync();
    QCoro::Task<> checkForUpdate();
    QString paneTitle(const Pane& pane) const;

    // The item panes and the generator tab (VaultShellItems.cpp).
    void installGenerator();
    void showPane(const Pane& pane);
    QWidget* paneContent(const Pane& pane);
    void redrawChangedView();
    QCoro::Task<> itemSaved(QString id);
    QCoro::Task<> itemDeleted();
    QCoro::Task<> deleteConflicted();
    QCoro::Task<> mergeCancelled(QString id);
    // A review entry: the editor on the item as stored, or a note in the review block when it cannot be read.
    QCoro::Task<> openReview(QString id);
    void showItemError(const QString& text);
    // The vault and teams pages over one shared state, fed by the refresh.
    QWidget* buildListPage(const QString& tab);
    void connectListPages();

    RootContext& m_root;
    bridge::HostBridge& m_bridge;
    AppFrame* m_frame = nullptr;
    Banners* m_banners = nullptr;
    QVBoxLayout* m_contentColumn = nullptr;
    QWidget* m_pages = nullptr;
    QVBoxLayout* m_pageColumn = nullptr;
    QHash<QString, PageHeader*> m_headers;
    QHash<QString, QWidget*> m_pageWidgets;
    SideDrawer* m_drawer = nullptr;
    QTimer* m_syncTimer = nullptr;
    QTimer* m_updateTimer = nullptr;

    QStringList m_tabs;
    QString m_chosenTab = QStringLiteral("vault");
    std::optional<UpdateNotice> m_update;
    bool m_shownOnce = false;
    QPointer<QWidget> m_paneContent; // what the drawer shows for the current pane
    qint64 m_viewVersion = -1;       // the version the item view was drawn for

    VaultState* m_vaultState = nullptr;
    VaultPage* m_vaultPage = nullptr;
    TeamsPage* m_teamsPage = nullptr;
};

} // namespace tamrel::ui
