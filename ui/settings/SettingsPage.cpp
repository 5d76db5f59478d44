/*
 * Builds the settings tab as one column of cards and decides when their state starts over. The
 * constructor creates the header and the cards, passes the general card's sign-out request on, and
 * has the header rewritten when the dictionary changes. Each showing that is not spontaneous leads
 * from showEvent() to restart(), which resets the cards that keep passing state and asks about the
 * tray again.
 */
#include "ui/settings/SettingsPage.h"

#include "host/AppConfig.h"
#include "host/CloseBehaviour.h"
#include "ui/context/RootContext.h"
#include "ui/settings/AutoSaveCard.h"
#include "ui/settings/DisplayCard.h"
#include "ui/settings/ExchangeCard.h"
#include "ui/settings/GeneralCard.h"
#include "ui/settings/HelloCard.h"
#include "ui/settings/OfflineCopyCard.h"
#include "ui/settings/PairedBrowsersCard.h"
#include "ui/settings/PinCard.h"
#include "ui/settings/UpdateCard.h"
#include "ui/widgets/PageHeader.h"

#include <QShowEvent>
#include <QVBoxLayout>

namespace tamrel::ui {

// An empty `trayAvailable` is replaced by host::systemTrayAvailable here, so restart() can call
// the member without testing it.
SettingsPage::SettingsPage(RootContext& root, bridge::HostBridge& bridge, std::function<bool()> trayAvailable,
                           QWidget* parent)
    : QWidget(parent), m_root(root),
      m_trayAvailable(trayAvailable ? std::move(trayAvailable) : host::systemTrayAvailable)
{
    setObjectName(QStringLiteral("page-settings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_header = new PageHeader(this);
    m_pin = new PinCard(m_root, this);
    m_display = new DisplayCard(m_root, this);
    m_update = new UpdateCard(
        m_root, bridge,
        host::AppConfig::selfUpdate() ? UpdateCard::Source::SelfUpdate : UpdateCard::Source::PackageManager, this);
    m_hello = new HelloCard(m_root, bridge, this);
    m_autoSave = new AutoSaveCard(m_root, this);
    m_offlineCopy = new OfflineCopyCard(m_root, bridge, this);
    m_exchange = new ExchangeCard(m_root, this);
    m_general = new GeneralCard(m_root, this);
    column->addWidget(m_header);
    // The browsers belong with the automatic saving they do.
    if (browserlink::PairingStore* pairings = m_root.browserPairings())
        m_pairedBrowsers = new PairedBrowsersCard(m_root, *pairings, this);
    // The list sets the order from top to bottom. m_pairedBrowsers is still null when the root has
    // no pairing store, so the loop skips null entries.
    for (QWidget* card : std::initializer_list<QWidget*>{m_pin, m_display, m_update, m_hello, m_autoSave,
                                                         m_pairedBrowsers, m_offlineCopy, m_exchange, m_general}) {
        if (card)
            column->addWidget(card);
    }
    column->addStretch();

    connect(m_general, &GeneralCard::signOutRequested, this, &SettingsPage::signOutRequested);
    connect(&m_root, &ScreenContext::dictionaryChanged, this, &SettingsPage::retranslate);
    retranslate();
}

// The display and exchange cards are left as they are, and the general card is only told the
// tray's present answer.
void SettingsPage::restart()
{
    m_pin->reset();
    m_update->reset();
    m_hello->reset();
    m_autoSave->reset();
    m_offlineCopy->reset();
    if (m_pairedBrowsers)
        m_pairedBrowsers->reload();
    m_general->setTrayAvailable(m_trayAvailable());
}

void SettingsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Un-minimising the window shows the page spontaneously and keeps it as it was; showing the tab again (or
    // the window after it was hidden) starts it afresh.
    if (!event->spontaneous())
        restart();
}

// Writes the header's texts only. The constructor calls it once itself, because the signal reports
// later changes and not the first dictionary.
void SettingsPage::retranslate()
{
    const Dictionary& texts = m_root.dictionary();
    m_header->setTitle(texts.text(QStringLiteral("settingsTitle")));
    m_header->setSubtitle(texts.text(QStringLiteral("settingsSubtitle")));
}

} // namespace tamrel::ui

#include "moc_SettingsPage.cpp"
