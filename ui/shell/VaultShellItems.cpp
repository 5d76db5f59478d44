// The vault frame's item panes (view, editor, merge), the transitions between them, and the generator tab.

#include "ui/context/Guarded.h"
#include "ui/context/RootContext.h"
#include "ui/generator/GeneratorPanel.h"
#include "ui/i18n/ErrorTexts.h"
#include "ui/item/ItemEditor.h"
#include "ui/item/ItemView.h"
#include "ui/item/MergeView.h"
#include "ui/shell/SideDrawer.h"
#include "ui/shell/VaultShell.h"
#include "ui/vault/ReviewBlock.h"
#include "ui/vault/VaultPage.h"
#include "ui/vault/VaultState.h"

#include <QBoxLayout>
#include <QScrollArea>

namespace tamrel::ui {

// The generator page must already be in m_pageWidgets with a box layout, because both are used
// directly. The panel goes in at index 1, after the page's first entry. A password sent from it
// opens an editor pane with no detail, so it starts a new item instead of changing a stored one.
void VaultShell::installGenerator()
{
    QWidget* page = m_pageWidgets.value(QStringLiteral("generator"));
    auto* panel = new GeneratorPanel(m_root, m_bridge, page);
    static_cast<QBoxLayout*>(page->layout())->insertWidget(1, panel);
    connect(panel, &GeneratorPanel::addToVault, this, [this](const QString& password) {
        Pane pane;
        pane.kind = Pane::Kind::Edit;
        pane.password = password;
        openPane(pane);
    });
}

// Swaps the pane directly, which the cancel paths use to leave a message on the drawer in place.
// Null content, from Kind::None or a missing engine, skips the scroll area and is handed to the
// drawer as null.
void VaultShell::showPane(const Pane& pane)
{
    QWidget* content = paneContent(pane);
    // The editor scrolls its own fields under a footer that holds its actions.
    if (content && !qobject_cast<ItemEditor*>(content)) {
        // Long items and small windows: the pane scrolls under the drawer's close button and message.
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("paneScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll area takes ownership of the content, so from here on `content` and
        // m_paneContent name the wrapper and not the item widget.
        scroll->setWidget(content);
        content = scroll;
    }
    m_paneContent = content;
    m_drawer->show(pane, paneTitle(pane), content);
}

QWidget* VaultShell::paneContent(const Pane& pane)
{
    // Every report is queued: the pane that follows deletes the reporting widget, often inside its own click.
    engine::VaultEngine* vault = m_root.engine();
    if (!vault)
        return nullptr;
    switch (pane.kind) {
    case Pane::Kind::View: {
        engine::ItemSummary summary;
        // An item missing from the list still gets a view: its summary then holds just the id and
        // a default version.
        summary.id = pane.id;
        for (const engine::ItemSummary& item : m_vaultState->items()) {
            if (item.id == pane.id)
                summary = item;
        }
        // The baseline redrawChangedView compares against, so the next refresh reloads the view
        // only if the listed version differs.
        m_viewVersion = summary.version;
        auto* view = new ItemView(m_root, *vault, m_bridge, summary, m_vaultState->sections(), m_vaultState->brands());
        connect(
            view, &ItemView::editRequested, this,
            [this](const engine::ItemDetail& detail) {
                Pane edit;
                edit.kind = Pane::Kind::Edit;
                edit.detail = detail;
                edit.itemKind = detail.item.kind;
                openPane(edit);
            },
            Qt::QueuedConnection);
        connect(
            view, &ItemView::deleted, this, [this] { itemDeleted(); }, Qt::QueuedConnection);
        connect(
            view, &ItemView::conflict, this, [this] { deleteConflicted(); }, Qt::QueuedConnection);
        connect(view, &ItemView::failed, this, &VaultShell::showItemError, Qt::QueuedConnection);
        return view;
    }
    case Pane::Kind::Edit: {
        ItemEditor::Start start{pane.detail, pane.itemKind, pane.folderId, pane.password};
        auto* editor = new ItemEditor(m_root, *vault, start, m_vaultState->sections(), m_vaultState->sharedVaults());
        connect(
            editor, &ItemEditor::saved, this, [this](const QString& id) { itemSaved(id); }, Qt::QueuedConnection);
        connect(editor, &ItemEditor::conflict, this, &VaultShell::openPane, Qt::QueuedConnection);
        // Copied out now because the slot runs later, when `pane` may be gone. Cancelling a stored
        // item's edit returns to its view; a new item has no id, so `next` stays empty and the
        // drawer closes.
        const std::optional<QString> id = pane.detail ? std::optional(pane.detail->id) : std::nullopt;
        connect(
            editor, &ItemEditor::cancelled, this,
            [this, id] {
                // The message stays: only the pane changes.
                Pane next;
                if (id) {
                    next.kind = Pane::Kind::View;
                    next.id = *id;
                }
                if (next.isOpen())
                    showPane(next);
                else
                    m_drawer->close();
            },
            Qt::QueuedConnection);
        return editor;
    }
    case Pane::Kind::Merge: {
        auto* merge = new MergeView(m_root, *vault, pane);
        connect(
            merge, &MergeView::saved, this, [this](const QString& id) { itemSaved(id); }, Qt::QueuedConnection);
        // A further conflict brings its own pane, which replaces this merge.
        connect(merge, &MergeView::conflict, this, &VaultShell::showPane, Qt::QueuedConnection);
        connect(
            merge, &MergeView::cancelled, this, [this, id = pane.id] { mergeCancelled(id); }, Qt::QueuedConnection);
        return merge;
    }
    case Pane::Kind::None:
        break;
    }
    return nullptr;
}

// Works on the list as last refreshed. A view drawn at version 4 reloads once when the list says
// 5, records 5, and ignores later refreshes that still say 5. The test is for a different version,
// not a higher one. If the item has left the list, nothing matches and the view stays as it is.
void VaultShell::redrawChangedView()
{
    // A view follows a newer version of its item in its own widgets, so focus and the drawer's scroll position
    // stay; an editor keeps its form across refreshes.
    const Pane& pane = m_drawer->pane();
    if (pane.kind != Pane::Kind::View)
        return;
    for (const engine::ItemSummary& item : m_vaultState->items()) {
        if (item.id != pane.id || item.version == m_viewVersion)
            continue;
        m_viewVersion = item.version;
        // The view sits inside the scroll area, so it is searched for among the drawer's
        // descendants.
        if (auto* view = m_drawer->findChild<ItemView*>())
            view->reload(item);
        else
            showPane(pane);
    }
}

// Refreshes before opening the view, since paneContent takes the summary and version from the
// list. `id` is taken by value because the coroutine outlives the signal's argument once it
// suspends.
QCoro::Task<> VaultShell::itemSaved(QString id)
{
    QCoro::Task<> refreshing = refresh();
    // The shell can be destroyed while the refresh runs, for example by a lock; after a false
    // result no member may be touched.
    const bool alive = co_await guarded(this, refreshing);
    if (!alive)
        co_return;
    Pane view;
    view.kind = Pane::Kind::View;
    view.id = id;
    openPane(view);
    m_drawer->setMessage(DrawerMessage{m_root.dictionary().text(QStringLiteral("saved")), DrawerMessage::Tone::Ok});
}

// Refreshes first, so the list is read again before the empty pane closes the drawer.
QCoro::Task<> VaultShell::itemDeleted()
{
    QCoro::Task<> refreshing = refresh();
    const bool alive = co_await guarded(this, refreshing);
    if (!alive)
        co_return;
    openPane(Pane{});
    m_drawer->setMessage(DrawerMessage{m_root.dictionary().text(QStringLiteral("deleted")), DrawerMessage::Tone::Ok});
}

// No member is used after the await, so the alive check made by the other coroutines is not needed
// here.
QCoro::Task<> VaultShell::deleteConflicted()
{
    showItemError(errorText(m_root.dictionary(), QStringLiteral("version_conflict")));
    // The refresh draws the view anew for the newer version; the message stays.
    co_await refresh();
}

// The item may have been deleted elsewhere while the merge was open, so the refreshed list decides
// between going back to its view and closing the drawer.
QCoro::Task<> VaultShell::mergeCancelled(QString id)
{
    QCoro::Task<> refreshing = refresh();
    const bool alive = co_await guarded(this, refreshing);
    if (!alive)
        co_return;
    const QList<engine::ItemSummary>& items = m_vaultState->items();
    const bool exists =
        std::any_of(items.cbegin(), items.cend(), [&id](const engine::ItemSummary& item) { return item.id == id; });
    if (!exists) {
        m_drawer->close();
        co_return;
    }
    Pane view;
    view.kind = Pane::Kind::View;
    view.id = id;
    showPane(view);
}

QCoro::Task<> VaultShell::openReview(QString id)
{
    engine::VaultEngine* vault = m_root.engine();
    if (!vault)
        co_return;
    QCoro::Task<std::optional<engine::ItemDetail>> loading = vault->item(id);
    // Two layers of optional: the outer one is empty when the shell went away during the load, the
    // inner one when the engine gave no item. Only the second is reported.
    std::optional<std::optional<engine::ItemDetail>> found = co_await guarded(this, loading);
    if (!found)
        co_return;
    std::optional<engine::ItemDetail>& detail = *found;
    if (!detail) {
        // The drawer stays closed, so its message line would go unseen: the block that was pressed says it.
        m_vaultPage->reviewBlock()->showError(errorText(m_root.dictionary(), QStringLiteral("not_found")));
        co_return;
    }
    Pane edit;
    edit.kind = Pane::Kind::Edit;
    // Must be read before the move on the next line, which empties the detail it comes from.
    edit.itemKind = detail->item.kind;
    edit.detail = std::move(detail);
    openPane(edit);
}

// Shared by a view's failures and deleteConflicted; expects text ready for display, not an error
// code.
void VaultShell::showItemError(const QString& text)
{
    m_drawer->setMessage(DrawerMessage{text, DrawerMessage::Tone::Error});
}

} // namespace tamrel::ui
