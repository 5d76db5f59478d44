/*
 * Assembles the unlocked window: a frame with tabs, a scrolled column of pages and a drawer for
 * single items. Pages and drawer report through signals, which the shell turns into tab changes,
 * panes and engine calls. The first show starts the data flow: refresh() reloads the shared
 * VaultState, derives the tabs from it and emits refreshed(), and a timer repeats this after a
 * forced sync. Coroutines await through guarded() and stop when the shell has gone in the
 * meantime. The engine belongs to the root context and may be absent, so each use checks for it.
 */
#include "ui/shell/VaultShell.h"

#include "bridge/HostBridge.h"
#include "bridge/HostCommandError.h"
#include "host/AppConfig.h"
#include "ui/context/Guarded.h"
#include "ui/context/RootContext.h"
#include "ui/settings/SettingsPage.h"
#include "ui/shell/AppFrame.h"
#include "ui/shell/SideDrawer.h"
#include "ui/shell/Tabs.h"
#include "ui/vault/TeamsPage.h"
#include "ui/vault/VaultPage.h"
#include "ui/vault/VaultState.h"
#include "ui/widgets/MessagesLine.h"
#include "ui/widgets/PageHeader.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tamrel::ui {
namespace {

// The title keys of each tab's page: heading and subtitle.
std::pair<QString, QString> pageTitleKeys(const QString& tab)
{
    if (tab == QLatin1String("generator"))
        return {QStringLiteral("generatorTitle"), QStringLiteral("generatorSubtitle")};
    if (tab == QLatin1String("teams"))
        return {QStringLiteral("tabs.teams"), QStringLiteral("teamsSubtitle")};
    // The empty subtitle key makes retranslate() set an empty subtitle instead of looking one up.
    return {QStringLiteral("vaultTitle"), QString()};
}

} // namespace

VaultShell::VaultShell(RootContext& root, bridge::HostBridge& bridge, QWidget* parent)
    : QWidget(parent), m_root(root), m_bridge(bridge)
{
    setObjectName(QStringLiteral("vaultShell"));
    // buildContent() runs here and creates the banners, the vault state and the pages, which the
    // connections below rely on.
    m_frame = new AppFrame(m_root, buildContent(), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    // Created after the frame as its sibling, so it stacks above it.
    m_drawer = new SideDrawer(m_root, this);

    connect(m_frame, &AppFrame::tabRequested, this, &VaultShell::setTab);
    connect(m_frame, &AppFrame::lockRequested, this, &VaultShell::lockNow);
    connect(m_frame, &AppFrame::signOutRequested, this, &VaultShell::signOut);
    connect(m_banners, &Banners::openSettings, this, [this] {
        // The drawer stays open: only the page behind it changes.
        m_chosenTab = QStringLiteral("settings");
        applyTabs();
    });
    // The drawer only asks to be closed; this is where it happens. connectListPages() adds a
    // second handler that clears the open item on the pages.
    connect(m_drawer, &SideDrawer::closeRequested, this, [this] { openPane(Pane{}); });
    connect(&m_root, &ScreenContext::statusChanged, this, [this] {
        m_banners->setOffline(m_root.status().offline);
        m_frame->setEmail(m_root.status().email.value_or(QString()));
    });
    connect(&m_root, &ScreenContext::dictionaryChanged, this, &VaultShell::retranslate);

    m_syncTimer = new QTimer(this);
    m_syncTimer->setInterval(kSyncIntervalMs);
    connect(m_syncTimer, &QTimer::timeout, this, &VaultShell::syncAndRefresh);
    m_updateTimer = new QTimer(this);
    m_updateTimer->setSingleShot(true);
    // The first tick comes after the short initial delay set in showEvent(). It then restarts the
    // timer as a repeating one at the regular interval; later ticks find that interval in place
    // and leave the timer running.
    connect(m_updateTimer, &QTimer::timeout, this, [this] {
        checkForUpdate();
        m_updateTimer->setSingleShot(false);
        if (m_updateTimer->interval() != kUpdateIntervalMs)
            m_updateTimer->start(kUpdateIntervalMs);
    });

    installGenerator();
    connect(this, &VaultShell::refreshed, this, &VaultShell::redrawChangedView);

    connectListPages();
    // Starts without the teams tab; refresh() adds it once shared vaults are known.
    m_tabs = frameTabs(false);
    // The shell is built in response to a status that has already been announced, so the current
    // values are read here instead of waiting for the next signal.
    m_banners->setOffline(m_root.status().offline);
    m_frame->setEmail(m_root.status().email.value_or(QString()));
    applyTabs();
    retranslate();
}

VaultShell::~VaultShell() = default;

QWidget* VaultShell::buildContent()
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("contentScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("contentArea"));
    auto* column = new QVBoxLayout(content);
    m_contentColumn = column;
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(16);
    m_banners = new Banners(m_root, content);
    column->addWidget(m_banners);
    column->addWidget(new MessagesLine(m_root, content));
    // One column of pages with only the current one shown, rather than a stacked widget: a stack reports
    // the height-for-width of its tallest page (settings), and every tab would scroll that far.
    m_pages = new QWidget(content);
    m_pages->setObjectName(QStringLiteral("pages"));
    m_pageColumn = new QVBoxLayout(m_pages);
    m_pageColumn->setContentsMargins(0, 0, 0, 0);
    m_pageColumn->setSpacing(0);
    // Must exist before the loop below, since the list pages are built with a reference to it.
    m_vaultState = new VaultState(this);
    if (engine::VaultEngine* vault = m_root.engine())
        m_vaultState->follow(*vault, m_root.dictionary().lang());
    // Builds the page of every possible tab, teams included, so that a tab appearing later only
    // has to be shown.
    for (const QString& tab : frameTabs(true)) {
        if (QWidget* listPage = buildListPage(tab)) {
            m_pageColumn->addWidget(listPage, 1);
            m_pageWidgets.insert(tab, listPage);
            continue;
        }
        if (tab == QLatin1String("settings")) {
            auto* settings = new SettingsPage(m_root, m_bridge, {}, m_pages);
            connect(settings, &SettingsPage::signOutRequested, this, &VaultShell::signOut);
            m_pageColumn->addWidget(settings, 1);
            m_pageWidgets.insert(tab, settings);
            continue;
        }
        auto* page = new QWidget(m_pages);
        page->setObjectName(QStringLiteral("page-") + tab);
        auto* pageColumn = new QVBoxLayout(page);
        pageColumn->setContentsMargins(0, 0, 0, 0);
        auto* header = new PageHeader(page);
        pageColumn->addWidget(header);
        pageColumn->addStretch();
        m_pageColumn->addWidget(page, 1);
        // Only these plain pages enter m_headers, so retranslate() sets the titles of these alone.
        m_headers.insert(tab, header);
        m_pageWidgets.insert(tab, page);
    }
    column->addWidget(m_pages, 1);
    scroll->setWidget(content);
    return scroll;
}

void VaultShell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Phone-width windows give the content the room the margins would take.
    const int side = event->size().width() < kNarrowWindow ? 16 : 24;
    m_contentColumn->setContentsMargins(side, 20, side, 24);
}

QString VaultShell::currentTab() const
{
    // m_chosenTab is kept even when its tab is missing. If "teams" vanishes, "vault" shows in its
    // place, and "teams" comes back by itself when the tab returns.
    return visibleTab(m_chosenTab, m_tabs);
}

void VaultShell::setTab(const QString& tab)
{
    // Changing tab closes the drawer first.
    openPane(Pane{});
    m_chosenTab = tab;
    applyTabs();
}

void VaultShell::applyTabs()
{
    m_frame->setTabs(m_tabs);
    m_frame->setCurrentTab(currentTab());
    // Never null as long as the tab is one of those built in buildContent(): currentTab() gives a
    // member of m_tabs or "vault". A new tab therefore needs its page there.
    QWidget* current = m_pageWidgets.value(currentTab());
    // Hidden pages take no room in the column, in width or height. The current one shows first, so the
    // focus that leaves a hidden page has somewhere to go.
    current->show();
    for (QWidget* page : std::as_const(m_pageWidgets)) {
        if (page != current)
            page->hide();
    }
}

void VaultShell::retranslate()
{
    const Dictionary& texts = m_root.dictionary();
    for (auto it = m_headers.begin(); it != m_headers.end(); ++it) {
        const auto [title, subtitle] = pageTitleKeys(it.key());
        it.value()->setTitle(texts.text(title));
        it.value()->setSubtitle(subtitle.isEmpty() ? QString() : texts.text(subtitle));
    }
    // Shows the open pane again to renew its title; the drawer keeps a content widget that is
    // passed to it unchanged.
    if (m_drawer->isOpen())
        m_drawer->show(m_drawer->pane(), paneTitle(m_drawer->pane()), m_paneContent);
}

void VaultShell::openPane(const Pane& pane)
{
    if (!pane.isOpen()) {
        m_drawer->close();
        return;
    }
    // A message belongs to the pane it was set for, so it is dropped before another one opens.
    m_drawer->setMessage(std::nullopt);
    showPane(pane);
}

QString VaultShell::paneTitle(const Pane& pane) const
{
    const Dictionary& texts = m_root.dictionary();
    switch (pane.kind) {
    case Pane::Kind::View:
        // The name comes from the loaded list, so an item that is no longer in it gets an empty
        // title.
        for (const engine::ItemSummary& item : m_vaultState->items()) {
            if (item.id == pane.id)
                return item.name;
        }
        return {};
    case Pane::Kind::Edit:
        return texts.text(pane.detail ? QStringLiteral("edit") : QStringLiteral("add"));
    case Pane::Kind::Merge:
        return texts.text(QStringLiteral("mergeTitle"));
    case Pane::Kind::None:
        break;
    }
    return {};
}

void VaultShell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events repeat, for example after the window was hidden, but loading and the timers must
    // start only once.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    refresh();
    m_syncTimer->start();
    // A system package has no update commands: its package manager announces new releases.
    if (host::AppConfig::selfUpdate())
        m_updateTimer->start(kFirstUpdateCheckMs);
}

const QList<engine::ItemSummary>& VaultShell::items() const
{
    return m_vaultState->items();
}

const QList<engine::SharedVaultInfo>& VaultShell::sharedVaults() const
{
    return m_vaultState->sharedVaults();
}

QCoro::Task<> VaultShell::refresh()
{
    if (!m_root.engine())
        co_return;
    QCoro::Task<> reloading = m_vaultState->reload();
    // False means the shell was destroyed during the reload, so the members below must not be
    // touched.
    const bool reloaded = co_await guarded(this, reloading);
    if (!reloaded)
        co_return;
    // The tabs are settled before refreshed() goes out, so its listeners see the new items and
    // tabs together.
    m_tabs = frameTabs(!m_vaultState->sharedVaults().isEmpty());
    applyTabs();
    // The engine may have ended the frame meanwhile (a sync that signed out); it is then deleted later.
    Q_EMIT refreshed();
}

void VaultShell::syncAndRefresh()
{
    forcedSync();
}

QCoro::Task<> VaultShell::forcedSync()
{
    engine::VaultEngine* vault = m_root.engine();
    if (!vault)
        co_return;
    // Outside `run`: the result is not shown, and it never makes the screens busy.
    QCoro::Task<engine::EngineResult> syncing = vault->sync(true);
    const std::optional<engine::EngineResult> synced = co_await guarded(this, syncing);
    // An empty optional means the shell is gone. A sync that returned an error still goes on to
    // refresh(), because the result itself is not examined.
    if (!synced)
        co_return;
    co_await refresh();
}

QCoro::Task<> VaultShell::checkForUpdate()
{
    // Two layers with different meanings: the outer one is empty when the shell was destroyed
    // during the wait, the inner one when the host has no update to offer.
    std::optional<std::optional<bridge::HostBridge::Update>> update;
    try {
        // Both the call and the wait stand inside the try block, since an exception from the task
        // surfaces at the co_await.
        QCoro::Task<std::optional<bridge::HostBridge::Update>> checking = m_bridge.checkUpdate();
        update = co_await guarded(this, checking);
    } catch (const bridge::HostCommandError&) {
        co_return; // a failed check is silent
    }
    if (!update || !*update)
        co_return;
    m_update = UpdateNotice{(*update)->version, (*update)->notes};
    m_banners->setUpdate(m_update);
}

void VaultShell::lockNow()
{
    // Directly, not through `run`: locking never waits and never fails.
    if (engine::VaultEngine* vault = m_root.engine())
        vault->lock();
}

void VaultShell::signOut()
{
    // The lambda captures nothing: a coroutine does not copy its closure into its frame, so
    // captures could dangle after a suspension. signOut() yields a bare status, which is wrapped
    // into the result type that run() expects.
    m_root.run([](engine::VaultEngine& vault) -> QCoro::Task<engine::EngineResult> {
        engine::EngineStatus status = co_await vault.signOut();
        co_return engine::EngineResult{status, std::nullopt, std::nullopt};
    });
}

// --- The vault and teams pages ---

QWidget* VaultShell::buildListPage(const QString& tab)
{
    if (tab == QLatin1String("vault")) {
        SectionEditor editor = [this](crypto::SectionEdit edit) -> QCoro::Task<engine::SectionsResult> {
            // Looked up at each edit, not when the editor is made; without an engine the edit ends
            // as Failed instead of dereferencing null.
            engine::VaultEngine* vault = m_root.engine();
            if (!vault)
                co_return engine::SectionsResult(engine::EngineError::Failed);
            // Named first (docs/coroutines.md).
            QCoro::Task<engine::SectionsResult> pending = vault->editSections(std::move(edit));
            engine::SectionsResult result = co_await std::move(pending);
            co_return result;
        };
        m_vaultPage = new VaultPage(*m_vaultState, m_root, std::move(editor), m_pages);
        return m_vaultPage;
    }
    if (tab == QLatin1String("teams")) {
        m_teamsPage = new TeamsPage(*m_vaultState, m_root, m_pages);
        return m_teamsPage;
    }
    return nullptr;
}

void VaultShell::connectListPages()
{
    // Shared by both list pages. The item is marked as open on each of them, so the mark is right
    // whichever tab is looked at next.
    const auto openItem = [this](const QString& id) {
        Pane pane;
        pane.kind = Pane::Kind::View;
        pane.id = id;
        openPane(pane);
        m_vaultPage->setOpenId(id);
        m_teamsPage->setOpenId(id);
    };
    connect(m_vaultPage, &VaultPage::openItem, this, openItem);
    connect(m_teamsPage, &TeamsPage::openItem, this, openItem);
    connect(m_vaultPage, &VaultPage::reviewItem, this, [this](const QString& id) { openReview(id); });
    // No id or detail is filled in, since the item does not exist yet; paneTitle() titles an edit
    // pane without detail "add".
    connect(m_vaultPage, &VaultPage::addItem, this, [this](engine::ItemKind kind, const QString& folderId) {
        Pane pane;
        pane.kind = Pane::Kind::Edit;
        pane.itemKind = kind;
        pane.folderId = folderId;
        openPane(pane);
    });
    // Connected after retranslate() in the constructor, so on a language change the titles are
    // renewed first and the state's language follows.
    connect(&m_root, &ScreenContext::dictionaryChanged, this,
            [this] { m_vaultState->setLanguage(m_root.dictionary().lang()); });
    connect(m_drawer, &SideDrawer::closeRequested, this, [this] {
        m_vaultPage->setOpenId(QString());
        m_teamsPage->setOpenId(QString());
    });
}

} // namespace tamrel::ui

#include "moc_VaultShell.cpp"
