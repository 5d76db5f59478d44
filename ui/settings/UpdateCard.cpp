/*
 * Runs the check for an update and its installation through the host, and shows how far they have
 * got. Both are coroutines started by the card's buttons. They move m_state through setState(),
 * and refresh() derives texts and visibility from m_state, m_update and m_source. A check goes
 * from Checking to Available, Current or Failed; an installation starts from Available and goes to
 * Installing. reset() returns to Idle and raises m_generation, by which check() notices that its
 * answer is out of date.
 */
#include "ui/settings/UpdateCard.h"

#include "bridge/HostCommandError.h"
#include "host/AppConfig.h"
#include "ui/context/Guarded.h"
#include "ui/context/ScreenContext.h"
#include "ui/i18n/LeftToRight.h"
#include "ui/i18n/TextTemplate.h"
#include "ui/widgets/StyleProperty.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tamrel::ui {
namespace {

// An empty `role` leaves the property unset, as for the outcome line, whose role refresh() chooses
// by state.
QLabel* makeLine(const QString& objectName, const QString& role, QWidget* parent)
{
    auto* line = new QLabel(parent);
    line->setObjectName(objectName);
    if (!role.isEmpty())
        line->setProperty("role", role);
    line->setWordWrap(true);
    return line;
}

} // namespace

UpdateCard::UpdateCard(ScreenContext& context, bridge::HostBridge& bridge, Source source, QWidget* parent)
    : SettingsCard(parent), m_context(context), m_bridge(bridge), m_source(source)
{
    setObjectName(QStringLiteral("updateCard"));
    m_version = makeLine(QStringLiteral("currentVersion"), QString(), this);
    m_available = makeLine(QStringLiteral("updateAvailable"), QString(), this);
    m_notes = makeLine(QStringLiteral("updateNotes"), QStringLiteral("muted"), this);
    // Notes are the publisher's text: shown as plain text, their line breaks kept.
    m_notes->setTextFormat(Qt::PlainText);
    m_install = new QPushButton(this);
    m_install->setObjectName(QStringLiteral("installUpdate"));
    m_install->setProperty("variant", QStringLiteral("primary"));
    m_check = new QPushButton(this);
    m_check->setObjectName(QStringLiteral("checkUpdates"));
    m_outcome = makeLine(QStringLiteral("updateOutcome"), QString(), this);
    m_signed = makeLine(QStringLiteral("updateSigned"), QStringLiteral("muted"), this);
    m_packageManager = makeLine(QStringLiteral("updatesFromPackageManager"), QStringLiteral("muted"), this);
    body()->addWidget(m_version);
    body()->addWidget(m_available);
    body()->addWidget(m_notes);
    // With an alignment the buttons keep their own width instead of filling the card, and stand at
    // the side where reading starts.
    body()->addWidget(m_install, 0, Qt::AlignLeading);
    body()->addWidget(m_check, 0, Qt::AlignLeading);
    body()->addWidget(m_outcome);
    body()->addWidget(m_signed);
    body()->addWidget(m_packageManager);

    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
    // being held.
    connect(m_check, &QPushButton::clicked, this, [this] { check(); });
    connect(m_install, &QPushButton::clicked, this, [this] { install(); });
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &UpdateCard::refresh);
    refresh();
}

// A check begun at generation 3 finds 4 after its await and leaves the card alone.
void UpdateCard::reset()
{
    ++m_generation;
    m_update.reset();
    setState(State::Idle);
}

// The refresh comes before the alert, so that the outcome line already holds the failure text when
// assistive technology is told of it. The signal goes out last, and also when the state is the
// same as before, as after reset() on an idle card.
void UpdateCard::setState(State state)
{
    m_state = state;
    refresh();
    if (state == State::Failed) {
        QAccessibleEvent announcement(m_outcome, QAccessible::Alert);
        QAccessible::updateAccessibility(&announcement);
    }
    Q_EMIT stateChanged(state);
}

// Sets the whole card from the members without regard to what it showed before, so it serves a
// change of state and a change of dictionary alike.
void UpdateCard::refresh()
{
    const Dictionary& texts = m_context.dictionary();
    setTitle(texts.text(QStringLiteral("updatesTitle")));
    m_version->setText(fillTemplate(texts.text(QStringLiteral("currentVersion")),
                                    {{QStringLiteral("version"), isolateLeftToRight(host::AppConfig::version())}}));
    const bool packaged = m_source == Source::PackageManager;
    m_packageManager->setVisible(packaged);
    m_packageManager->setText(texts.text(QStringLiteral("updatesFromPackageManager")));
    m_signed->setVisible(!packaged);

    // The test of m_update belongs here because the lines below dereference it whenever
    // `available` holds.
    const bool available = m_state == State::Available && m_update;
    m_available->setVisible(available);
    m_notes->setVisible(available && m_update->notes && !m_update->notes->isEmpty());
    m_install->setVisible(available);
    if (available) {
        m_available->setText(fillTemplate(texts.text(QStringLiteral("updateAvailable")),
                                          {{QStringLiteral("version"), isolateLeftToRight(m_update->version)}}));
        m_notes->setText(m_update->notes.value_or(QString()));
    }
    m_install->setText(texts.text(QStringLiteral("installUpdate")));
    m_install->setAccessibleName(m_install->text());

    // While installing, this button is back in place of the install button but disabled. After a
    // failure it is enabled again, so the way to another installation leads through a new check.
    m_check->setVisible(!available && !packaged);
    m_check->setText(
        texts.text(m_state == State::Checking ? QStringLiteral("loading") : QStringLiteral("checkUpdates")));
    m_check->setAccessibleName(m_check->text());
    m_check->setEnabled(m_state != State::Checking && m_state != State::Installing);

    // Idle, Checking and Available leave both strings empty, which hides the line and clears the
    // role of an earlier outcome.
    QString outcome;
    QString role;
    if (m_state == State::Current) {
        outcome = texts.text(QStringLiteral("upToDate"));
        role = QStringLiteral("success");
    } else if (m_state == State::Installing) {
        outcome = texts.text(QStringLiteral("updating"));
        role = QStringLiteral("status");
    } else if (m_state == State::Failed) {
        outcome = texts.text(QStringLiteral("updateFailed"));
        role = QStringLiteral("danger");
    }
    m_outcome->setText(outcome);
    m_outcome->setVisible(!outcome.isEmpty());
    setStyleProperty(m_outcome, "role", role);
    m_signed->setText(texts.text(QStringLiteral("updateSigned")));
}

// Refuses to start while a check or an installation is under way. A reset() in mid-check allows a
// second check while the first still waits; the generation tells the two apart.
QCoro::Task<> UpdateCard::check()
{
    if (m_source == Source::PackageManager || m_state == State::Checking || m_state == State::Installing)
        co_return;
    const int generation = m_generation;
    setState(State::Checking);
    std::optional<bridge::HostBridge::Update> update;
    bool failed = false;
    try {
        QCoro::Task<std::optional<bridge::HostBridge::Update>> pending = m_bridge.checkUpdate();
        // The outer optional says whether there is an answer to use at all; the inner one is empty
        // when the host offers no update, which ends in Current.
        std::optional<std::optional<bridge::HostBridge::Update>> answer = co_await guarded(this, pending);
        if (!answer)
            co_return;
        update = std::move(*answer);
    } catch (const bridge::HostCommandError&) {
        // Only noted here, so that a failure must pass the generation test below just as an answer
        // does.
        failed = true;
    }
    if (generation != m_generation)
        co_return;
    // Stored before the state changes, because refresh() reads it. After a failed check `update`
    // is empty, so no offer is kept.
    m_update = update;
    setState(failed ? State::Failed : update ? State::Available : State::Current);
}

QCoro::Task<> UpdateCard::install()
{
    if (m_state != State::Available)
        co_return;
    // Set before the await, so that a second click, or a check, finds Installing and returns.
    setState(State::Installing);
    try {
        QCoro::Task<> pending = m_bridge.installUpdate();
        co_await guarded(this, pending);
    } catch (const bridge::HostCommandError&) {
        setState(State::Failed); // a card that died meanwhile is given no exception
    }
    // On success the host restarts the application; when it found nothing to install the card stays here.
}

} // namespace tamrel::ui

#include "moc_UpdateCard.cpp"
