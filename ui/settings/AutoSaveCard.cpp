/*
 * Shows one switch for logins and one for cards and keeps them equal to the engine's auto-save
 * settings. m_settings is the card's own copy: it is filled from the engine, and refresh draws the
 * switches from it. A click runs change, which sends the new value through the root context and
 * redraws after the answer. load and change are coroutines that wait through guarded and leave the
 * card untouched when it gives nothing.
 */
#include "ui/settings/AutoSaveCard.h"

#include "ui/context/Guarded.h"
#include "ui/context/RootContext.h"
#include "ui/widgets/SwitchButton.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tamrel::ui {
namespace {

QLabel* makeText(const QString& role, QWidget* parent)
{
    auto* label = new QLabel(parent);
    if (!role.isEmpty())
        label->setProperty("role", role);
    label->setWordWrap(true);
    return label;
}

} // namespace

AutoSaveCard::AutoSaveCard(RootContext& root, QWidget* parent) : SettingsCard(parent), m_root(root)
{
    setObjectName(QStringLiteral("autoSaveCard"));
    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(16);
    rows->setVerticalSpacing(4);
    rows->setColumnStretch(0, 1);
    // Takes the pointers by reference, so the call fills the card's members with the widgets it
    // makes.
    const auto addRow = [this, rows](const QString& kind, QLabel*& title, QLabel*& text, SwitchButton*& toggle) {
        const int row = rows->rowCount();
        title = makeText(QString(), this);
        QFont bold = title->font();
        bold.setWeight(QFont::Medium);
        title->setFont(bold);
        text = makeText(QStringLiteral("muted"), this);
        toggle = new SwitchButton(this);
        toggle->setObjectName(QStringLiteral("autoSave-") + kind);
        title->setBuddy(toggle);
        rows->addWidget(title, row, 0);
        rows->addWidget(text, row + 1, 0);
        rows->addWidget(toggle, row, 1, 2, 1, Qt::AlignVCenter);
        // The third row of a kind is an empty gap. Setting its height also raises rowCount past
        // it, so the next kind starts below.
        rows->setRowMinimumHeight(row + 2, 12);
    };
    addRow(QStringLiteral("logins"), m_loginsTitle, m_loginsText, m_logins);
    addRow(QStringLiteral("cards"), m_cardsTitle, m_cardsText, m_cards);
    body()->addLayout(rows);
    m_note = makeText(QStringLiteral("muted"), this);
    body()->addWidget(m_note);

    // Both switches share change(); its first argument picks logins when true and cards when
    // false.
    connect(m_logins, &SwitchButton::clicked, this, [this](bool on) { change(true, on); });
    connect(m_cards, &SwitchButton::clicked, this, [this](bool on) { change(false, on); });
    connect(&m_root, &ScreenContext::busyChanged, this, &AutoSaveCard::refresh);
    connect(&m_root, &ScreenContext::dictionaryChanged, this, &AutoSaveCard::refresh);
    // Without an engine, m_settings keeps its initial value.
    if (engine::VaultEngine* vault = m_root.engine())
        m_settings = vault->autoSaveSettings();
    refresh();
}

void AutoSaveCard::reset()
{
    if (engine::VaultEngine* vault = m_root.engine())
        m_settings = vault->autoSaveSettings();
    refresh();
    // The settings the engine already holds are drawn first, and load then replaces them with
    // those it reads. The returned task can be dropped, as a QCoro coroutine starts at the call
    // and runs on without it.
    load();
}

QCoro::Task<> AutoSaveCard::load()
{
    engine::VaultEngine* vault = m_root.engine();
    if (!vault)
        co_return;
    QCoro::Task<engine::AutoSaveSettings> pending = vault->loadAutoSave();
    const std::optional<engine::AutoSaveSettings> settings = co_await guarded(this, pending);
    if (!settings)
        co_return;
    m_settings = *settings;
    refresh();
    // Sent after refresh, so a listener finds the switches already up to date.
    Q_EMIT settingsRead();
}

void AutoSaveCard::refresh()
{
    const Dictionary& texts = m_root.dictionary();
    setTitle(texts.text(QStringLiteral("autoSaveTitle")));
    setDescription(texts.text(QStringLiteral("autoSaveDesc")));
    m_loginsTitle->setText(texts.text(QStringLiteral("autoSaveLogins")));
    m_loginsText->setText(texts.text(QStringLiteral("autoSaveLoginsDesc")));
    m_cardsTitle->setText(texts.text(QStringLiteral("autoSaveCards")));
    m_cardsText->setText(texts.text(QStringLiteral("autoSaveCardsDesc")));
    m_note->setText(texts.text(QStringLiteral("autoSaveNote")));
    const bool busy = m_root.busy();
    for (auto [toggle, title, on] : {std::tuple{m_logins, m_loginsTitle, m_settings.logins},
                                     std::tuple{m_cards, m_cardsTitle, m_settings.cards}}) {
        toggle->setAccessibleName(title->text());
        toggle->setChecked(on);
        // While the context is busy neither switch can be used; busyChanged calls refresh again
        // when that ends.
        toggle->setEnabled(!busy);
    }
}

QCoro::Task<> AutoSaveCard::change(bool logins, bool on)
{
    // The switch shows the settings, not the click: it changes only once the account has taken the change.
    refresh();
    // Only the kind that was clicked is filled in; the other field keeps its default.
    engine::AutoSaveChange change;
    if (logins)
        change.logins = on;
    else
        change.cards = on;
    ScreenContext::Operation operation = [change](engine::VaultEngine& engine) {
        return engine.setAutoSave(change);
    };
    QCoro::Task<std::optional<engine::EngineResult>> pending = m_root.run(operation);
    // Two layers of optional: the outer one is empty when guarded gives nothing, and the card is
    // then left alone. The inner one is empty when the run brought no result, which is handled
    // below like an error.
    const std::optional<std::optional<engine::EngineResult>> answer = co_await guarded(this, pending);
    if (!answer)
        co_return;
    const std::optional<engine::EngineResult>& result = *answer;
    // Asked for again after the wait, since the engine may have gone in the meantime.
    engine::VaultEngine* vault = m_root.engine();
    if (result && !result->error && vault)
        m_settings = vault->autoSaveSettings();
    refresh();
    Q_EMIT settingsRead();
}

} // namespace tamrel::ui

#include "moc_AutoSaveCard.cpp"
