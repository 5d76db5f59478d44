/*
 * Lists the pairings held by the store, one row of widgets for each, and lets a row revoke its
 * own. The constructor sets the texts but reads nothing, so the rows first appear with a reload(),
 * called from outside or by a signal. Revoking does not touch the rows directly: the store's
 * changed() signal leads back to reload(), which builds the list anew.
 */
#include "ui/settings/PairedBrowsersCard.h"

#include "browserlink/PairingStore.h"
#include "ui/context/Guarded.h"
#include "ui/context/RootContext.h"
#include "ui/i18n/LeftToRight.h"
#include "ui/i18n/ListDate.h"
#include "ui/i18n/TextTemplate.h"
#include "ui/widgets/ElidedLabel.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tamrel::ui {

PairedBrowsersCard::PairedBrowsersCard(RootContext& root, browserlink::PairingStore& pairings, QWidget* parent)
    : SettingsCard(parent), m_root(root), m_pairings(pairings)
{
    setObjectName(QStringLiteral("pairedBrowsersCard"));
    m_empty = new QLabel(this);
    m_empty->setProperty("role", QStringLiteral("muted"));
    m_empty->setWordWrap(true);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(10);
    body()->addWidget(m_empty);
    body()->addLayout(m_rows);
    // The rows take their texts and date format when they are built, so a change of language has
    // to rebuild them as well as the fixed texts.
    connect(&m_root, &ScreenContext::dictionaryChanged, this, [this] {
        retranslate();
        reload();
    });
    connect(&m_pairings, &browserlink::PairingStore::changed, this, &PairedBrowsersCard::reload);
    retranslate();
}

void PairedBrowsersCard::retranslate()
{
    const Dictionary& texts = m_root.dictionary();
    setTitle(texts.text(QStringLiteral("browsersTitle")));
    setDescription(texts.text(QStringLiteral("browsersDesc")));
    m_empty->setText(texts.text(QStringLiteral("browsersNone")));
}

// The old rows stay until the new list has arrived. From there on nothing is awaited, so when two
// reloads overlap, each clears and fills the rows in one go and no pairing is shown twice.
QCoro::Task<> PairedBrowsersCard::reload()
{
    QCoro::Task<QList<browserlink::BrowserPairing>> reading = m_pairings.pairings();
    const std::optional<QList<browserlink::BrowserPairing>> pairings = co_await guarded(this, reading);
    if (!pairings)
        co_return;
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here; the labels and the button go with their parent row.
    while (QLayoutItem* row = m_rows->takeAt(0)) {
        delete row->widget();
        delete row;
    }
    const Dictionary& texts = m_root.dictionary();
    for (const browserlink::BrowserPairing& pairing : *pairings) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("pairedBrowser-") + pairing.id);
        auto* name = new ElidedLabel(ElidedLabel::Isolation::ByContent, row);
        name->setFullText(pairing.browser);
        QFont bold = name->font();
        bold.setWeight(QFont::Medium);
        name->setFont(bold);
        // createdAt counts milliseconds since the epoch and is written out as an ISO date in UTC
        // for formatListDate(): 86400000 becomes 1970-01-02T00:00:00.000Z.
        const QString day = formatListDate(
            QDateTime::fromMSecsSinceEpoch(pairing.createdAt, Qt::UTC).toString(Qt::ISODateWithMs), m_root.language());
        auto* when = new QLabel(fillTemplate(texts.text(QStringLiteral("browsersPairedOn")),
                                             {{QStringLiteral("date"), isolateLeftToRight(day)}}),
                                row);
        when->setProperty("role", QStringLiteral("muted"));
        auto* revokeButton = new QPushButton(texts.text(QStringLiteral("browsersRevoke")), row);
        revokeButton->setObjectName(QStringLiteral("revokeBrowser"));
        revokeButton->setProperty("variant", QStringLiteral("outline"));
        // The row's button alone would read "Revoke" in a screen reader's list of buttons: say what it revokes.
        revokeButton->setAccessibleName(revokeButton->text() + QStringLiteral(" — ") + pairing.browser);
        // The id is captured by value, because `pairing` refers into a list that ends with this
        // coroutine while the button lives on.
        connect(revokeButton, &QPushButton::clicked, this, [this, id = pairing.id] { revoke(id); });
        auto* words = new QVBoxLayout;
        words->setSpacing(2);
        words->addWidget(name);
        words->addWidget(when);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addLayout(words, 1);
        line->addWidget(revokeButton, 0, Qt::AlignVCenter);
        m_rows->addWidget(row);
    }
    m_empty->setVisible(pairings->isEmpty());
    Q_EMIT listed();
}

// Takes the id by value so that the coroutine's frame holds its own copy across the wait. The
// answer is not used.
QCoro::Task<> PairedBrowsersCard::revoke(QString id)
{
    QCoro::Task<bool> revoking = m_pairings.revoke(id);
    // The store tells of the change, and the list follows it.
    co_await guarded(this, revoking);
}

} // namespace tamrel::ui

#include "moc_PairedBrowsersCard.cpp"
