/*
 * Keeps the offline-copy switch and carries out what follows from it. flip() stores the new state
 * and redraws the card first, then starts syncCopy() or deleteCopy(), whose outcome does not turn
 * the switch back. m_on mirrors the stored preference; it is read at construction and in reset(),
 * and changed in flip().
 */
#include "ui/settings/OfflineCopyCard.h"

#include "bridge/HostBridge.h"
#include "engine/VaultEngine.h"
#include "ui/context/Guarded.h"
#include "ui/context/PreferenceStore.h"
#include "ui/context/Preferences.h"
#include "ui/context/RootContext.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tamrel::ui {

OfflineCopyCard::OfflineCopyCard(RootContext& root, bridge::HostBridge& bridge, QWidget* parent)
    : SettingsCard(parent), m_root(root), m_bridge(bridge), m_on(Preferences::offlineCopy())
{
    setObjectName(QStringLiteral("offlineCopyCard"));
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("offlineCopyToggle"));
    body()->addWidget(m_text);
    body()->addWidget(m_button, 0, Qt::AlignLeading);
    connect(m_button, &QPushButton::clicked, this, &OfflineCopyCard::flip);
    connect(&m_root, &ScreenContext::dictionaryChanged, this, &OfflineCopyCard::refresh);
    refresh();
}

void OfflineCopyCard::reset()
{
    m_on = Preferences::offlineCopy();
    refresh();
}

void OfflineCopyCard::refresh()
{
    const Dictionary& texts = m_root.dictionary();
    setTitle(texts.text(QStringLiteral("offlineCopyTitle")));
    m_text->setText(texts.text(m_on ? QStringLiteral("offlineCopyOn") : QStringLiteral("offlineCopyOff")));
    m_button->setText(texts.text(m_on ? QStringLiteral("offlineCopyDisable") : QStringLiteral("offlineCopyEnable")));
    m_button->setAccessibleName(m_button->text());
}

// The returned tasks are dropped here: a started QCoro coroutine runs on by itself, so the click
// returns without waiting for it.
void OfflineCopyCard::flip()
{
    m_on = !m_on;
    PreferenceStore::setValue(QStringLiteral("tamrel.offlineCopy"),
                              m_on ? QStringLiteral("on") : QStringLiteral("off"));
    refresh();
    if (m_on)
        syncCopy();
    else
        deleteCopy();
}

QCoro::Task<> OfflineCopyCard::syncCopy()
{
    // The engine outlives the page, and the copy is written after a successful sync.
    if (engine::VaultEngine* vault = m_root.engine()) {
        // The task is a named local, so it stays alive in the coroutine's frame while guarded()
        // waits on it. An empty result ends the coroutine before it touches the card again. With
        // no engine there is nothing to sync, and flipDone() follows at once.
        QCoro::Task<engine::EngineResult> pending = vault->sync(true);
        const std::optional<engine::EngineResult> synced = co_await guarded(this, pending);
        if (!synced)
            co_return;
    }
    Q_EMIT flipDone();
}

QCoro::Task<> OfflineCopyCard::deleteCopy()
{
    // The signal tells that the call came back, not that it succeeded: the result itself is not
    // looked at.
    QCoro::Task<host::CommandResult> pending = m_bridge.call(QStringLiteral("cache_delete"));
    const std::optional<host::CommandResult> deleted = co_await guarded(this, pending);
    if (deleted)
        Q_EMIT flipDone();
}

} // namespace tamrel::ui

#include "moc_OfflineCopyCard.cpp"
