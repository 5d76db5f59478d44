/*
 * Offers to turn device unlock on or off and chooses what to show from two inputs: the status in
 * the context and the host's answer in m_available. reset() starts a question, askHost() stores
 * its answer, and refresh() derives visibility and enabled states from both. Changes go to the
 * engine through ScreenContext::run(), and the card follows the result through statusChanged
 * rather than by setting its own state.
 */
#include "ui/settings/HelloCard.h"

#include "bridge/HostBridge.h"
#include "engine/DeviceUnlockChange.h"
#include "engine/VaultEngine.h"
#include "ui/context/Guarded.h"
#include "ui/context/ScreenContext.h"
#include "ui/widgets/LabelledField.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tamrel::ui {

HelloCard::HelloCard(ScreenContext& context, bridge::HostBridge& bridge, QWidget* parent)
    : SettingsCard(parent), m_context(context), m_bridge(bridge)
{
    setObjectName(QStringLiteral("helloCard"));
    m_onText = new QLabel(this);
    m_onText->setWordWrap(true);
    m_disable = new QPushButton(this);
    m_disable->setObjectName(QStringLiteral("helloDisable"));
    // The lambda drops the task: a QCoro task starts when it is called and runs on without being
    // awaited.
    connect(m_disable, &QPushButton::clicked, this, [this] { disable(); });
    m_unavailable = new QLabel(this);
    m_unavailable->setObjectName(QStringLiteral("helloUnavailableNote"));
    m_unavailable->setProperty("role", QStringLiteral("muted"));
    m_unavailable->setWordWrap(true);
    body()->addWidget(m_onText);
    body()->addWidget(m_disable, 0, Qt::AlignLeading);
    body()->addWidget(m_unavailable);

    m_form = new QWidget(this);
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);
    m_offText = new QLabel(m_form);
    m_offText->setProperty("role", QStringLiteral("muted"));
    m_offText->setWordWrap(true);
    m_master = new LabelledField(QStringLiteral("hello-master"), LabelledField::Kind::Password, m_form);
    m_enable = new QPushButton(m_form);
    m_enable->setObjectName(QStringLiteral("helloEnable"));
    m_enable->setProperty("variant", QStringLiteral("primary"));
    connect(m_enable, &QPushButton::clicked, this, &HelloCard::submit);
    form->addWidget(m_offText);
    form->addWidget(m_master);
    form->addWidget(m_enable, 0, Qt::AlignLeading);
    body()->addWidget(m_form);

    connect(m_master->input(), &QLineEdit::textChanged, this, &HelloCard::refresh);
    setSubmitHandler([this] { submit(); });
    connect(&m_context, &ScreenContext::statusChanged, this, &HelloCard::refresh);
    connect(&m_context, &ScreenContext::busyChanged, this, &HelloCard::refresh);
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &HelloCard::refresh);
    refresh();
}

// refresh() runs before the new question, so while the answer is awaited the card no longer shows
// the old one and the enable button is off.
void HelloCard::reset()
{
    m_available.reset();
    m_master->clear();
    refresh();
    askHost();
}

QCoro::Task<> HelloCard::askHost()
{
    // Numbers the question. If reset() runs twice quickly, the questions are 1 and 2; when the
    // answer to 1 arrives, m_asked is 2 and the answer is dropped.
    const int question = ++m_asked;
    QCoro::Task<host::CommandResult> pending = m_bridge.call(QStringLiteral("hello_available"));
    const std::optional<host::CommandResult> answer = co_await guarded(this, pending);
    if (!answer || question != m_asked)
        co_return;
    m_available = answer->ok && answer->value.toBool(false);
    refresh();
    Q_EMIT availabilityKnown(*m_available);
}

void HelloCard::refresh()
{
    const Dictionary& texts = m_context.dictionary();
    const bool on = m_context.status().hello;
    const bool busy = m_context.busy();
    setTitle(texts.text(QStringLiteral("helloTitle")));
    m_onText->setVisible(on);
    m_onText->setText(texts.text(QStringLiteral("helloOn")));
    m_disable->setVisible(on);
    m_disable->setText(texts.text(QStringLiteral("helloDisable")));
    m_disable->setAccessibleName(m_disable->text());
    m_disable->setEnabled(!busy);

    // An empty optional does not equal false, so an unanswered question keeps the form visible
    // instead of showing the note.
    const bool unavailable = !on && m_available == false;
    m_unavailable->setVisible(unavailable);
    m_unavailable->setText(texts.text(QStringLiteral("helloUnavailableNote")));

    m_form->setVisible(!on && !unavailable);
    m_offText->setText(texts.text(QStringLiteral("helloOff")));
    m_master->setLabel(texts.text(QStringLiteral("master")));
    m_enable->setText(texts.text(QStringLiteral("helloEnable")));
    m_enable->setAccessibleName(m_enable->text());
    // The form is hidden once the answer is no, so on a visible form has_value() means yes.
    m_enable->setEnabled(!busy && !m_master->text().isEmpty() && m_available.has_value());
}

// Checks the button's conditions again because the submit handler also leads here without a click.
// `m_available != true` refuses both an open question and a no.
void HelloCard::submit()
{
    if (m_context.status().hello || m_available != true || m_context.busy() || m_master->text().isEmpty())
        return;
    // The copy must be taken before clear(), which empties the field and, through textChanged,
    // runs refresh().
    const QString master = m_master->text();
    m_master->clear();
    enable(master);
}

// Takes the password by value: submit() returns at the first suspension, and a reference to its
// local would then dangle. The operation captures its own copy for the same reason.
QCoro::Task<> HelloCard::enable(QString masterPassword)
{
    ScreenContext::Operation operation = [masterPassword](engine::VaultEngine& engine) {
        return engine.setDeviceUnlock(engine::SetUpPlatformKey{engine::MasterPassword(masterPassword)});
    };
    QCoro::Task<std::optional<engine::EngineResult>> pending =
        m_context.run(operation, m_context.dictionary().text(QStringLiteral("helloEnabled")));
    co_await std::move(pending);
}

QCoro::Task<> HelloCard::disable()
{
    ScreenContext::Operation operation = [](engine::VaultEngine& engine) {
        return engine.setDeviceUnlock(engine::TurnPlatformKeyOff{});
    };
    QCoro::Task<std::optional<engine::EngineResult>> pending =
        m_context.run(operation, m_context.dictionary().text(QStringLiteral("helloDisabled")));
    co_await std::move(pending);
}

} // namespace tamrel::ui

#include "moc_HelloCard.cpp"
