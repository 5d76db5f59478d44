/*
 * Lets the user back into a locked vault by PIN, master password or platform key, or signs out,
 * running each as an engine operation through the context. m_pinMode decides which of the two
 * fields is in use, and currentField() turns it into the widget that submitting and focus work on.
 * refresh() derives all texts, visibility and enabled states from the context and the members.
 * Typed values go through submit() to unlock(), which reads the result for the attempts left; the
 * platform key and sign-out leave their results to the context.
 */
#include "ui/auth/UnlockScreen.h"

#include "ui/auth/AutoSubmit.h"
#include "ui/auth/PinDigitsValidator.h"
#include "ui/context/Guarded.h"
#include "ui/context/ScreenContext.h"
#include "ui/i18n/LeftToRight.h"
#include "ui/i18n/TextTemplate.h"
#include "ui/widgets/AuthForm.h"
#include "ui/widgets/LabelledField.h"
#include "ui/widgets/StyleProperty.h"

#include "engine/UnlockMethod.h"
#include "engine/VaultEngine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tamrel::ui {

namespace {

QPushButton* makeLink(const QString& objectName, QWidget* parent)
{
    auto* link = new QPushButton(parent);
    link->setObjectName(objectName);
    link->setProperty("variant", QStringLiteral("link"));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    return link;
}

QLabel* makeLine(const QString& role, QWidget* parent)
{
    auto* line = new QLabel(parent);
    line->setProperty("role", role);
    line->setWordWrap(true);
    return line;
}

// signOut yields a bare status; `run` takes results.
QCoro::Task<engine::EngineResult> signOutAsResult(engine::VaultEngine& engine)
{
    // Only the status is filled in; the other fields keep their defaults.
    engine::EngineResult result;
    result.status = co_await engine.signOut();
    co_return result;
}

} // namespace

// Both flags start from the status, so the screen opens on the PIN when one is set up. They part
// later: m_pinMode follows the user's choice, while m_statusPin remembers what the last status
// said.
UnlockScreen::UnlockScreen(ScreenContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_pinMode(context.status().pin), m_statusPin(context.status().pin),
      m_form(new AuthForm(this)), m_hello(new QPushButton(this)),
      m_offlineHelloHint(makeLine(QStringLiteral("muted"), this)), m_or(makeLine(QStringLiteral("muted"), this)),
      m_pin(new LabelledField(QStringLiteral("pin"), LabelledField::Kind::Password, this)),
      m_master(new LabelledField(QStringLiteral("master"), LabelledField::Kind::Password, this)),
      m_attempts(makeLine(QStringLiteral("danger"), this)), m_offlinePinHint(makeLine(QStringLiteral("muted"), this)),
      m_submit(new QPushButton(this)), m_toggleMode(makeLink(QStringLiteral("toggleMode"), this)),
      m_signOut(makeLink(QStringLiteral("signOut"), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_form);

    m_hello->setObjectName(QStringLiteral("helloUnlock"));
    m_hello->setProperty("variant", QStringLiteral("primary"));
    m_hello->setProperty("buttonSize", QStringLiteral("large"));
    m_or->setAlignment(Qt::AlignHCenter);
    // No length limit on the input itself: the filter keeps the first four digits of a longer paste.
    m_pin->input()->setValidator(new PinDigitsValidator(m_pin->input()));
    m_pin->setNumeric(true);
    m_pin->setMono(true);
    m_pin->setPinStyle(true);
    // The length is the one canSubmit() uses, so auto-submit and the unlock button agree on when a
    // PIN is complete.
    new AutoSubmit(m_pin->input(), m_form, context, PinDigitsValidator::kLength);
    m_submit->setObjectName(QStringLiteral("submit"));
    // Muted at rest, like the frame's sign-out.
    m_signOut->setProperty("variant", QStringLiteral("muted-link"));

    auto* bottom = new QWidget(this);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addWidget(m_toggleMode);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(m_signOut);

    m_form->addRow(m_hello);
    m_form->addRow(m_offlineHelloHint);
    m_form->addRow(m_or);
    m_form->addRow(m_pin);
    m_form->addRow(m_master);
    m_form->addRow(m_attempts);
    m_form->addRow(m_offlinePinHint);
    m_form->addRow(m_submit);
    m_form->addMessagesPlace();
    m_form->addRow(bottom);
    m_form->setSubmitButton(m_submit);

    connect(m_form, &AuthForm::submitted, this, &UnlockScreen::submit);
    // Tests the busy flag itself, besides refresh() disabling the button, so that a second
    // operation is not started while one is running.
    connect(m_hello, &QPushButton::clicked, this, [this] {
        if (!m_context.busy())
            unlockWithHello();
    });
    connect(m_toggleMode, &QPushButton::clicked, this, [this] {
        // The refusal of one method says nothing about the other.
        m_attemptsLeft.reset();
        m_context.clearMessages();
        setPinMode(!m_pinMode);
        // Must follow setPinMode(): only then does currentField() give the new field, and
        // refresh() has made it visible.
        currentField()->input()->setFocus();
    });
    connect(m_signOut, &QPushButton::clicked, this, [this] {
        if (!m_context.busy())
            signOut();
    });
    for (LabelledField* field : {m_pin, m_master})
        connect(field->input(), &QLineEdit::textChanged, this, &UnlockScreen::refresh);
    // The status has its own handler because it can change the mode; the other context signals
    // only need a redraw.
    connect(&m_context, &ScreenContext::statusChanged, this, &UnlockScreen::statusChanged);
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &UnlockScreen::refresh);
    connect(&m_context, &ScreenContext::messagesChanged, this, &UnlockScreen::refresh);
    connect(&m_context, &ScreenContext::busyChanged, this, &UnlockScreen::refresh);
    refresh();
}

LabelledField* UnlockScreen::currentField() const
{
    return m_pinMode ? m_pin : m_master;
}

void UnlockScreen::statusChanged()
{
    // A PIN that the engine forgot (too many wrong tries) takes the screen back to the master password.
    const bool statusPin = m_context.status().pin;
    // Acts only when the PIN's availability changes, so other status updates keep the user's
    // choice and typed text. With a PIN set up and the master password chosen, m_statusPin is true
    // and m_pinMode false; a further status with the PIN leaves both as they are, and one without
    // it sets both to false.
    if (statusPin != m_statusPin) {
        m_statusPin = statusPin;
        setPinMode(statusPin);
    }
    refresh();
}

// Clears both fields so that nothing typed stays behind in the one being hidden. The mode is set
// first because clearing can run refresh() through the text signals.
void UnlockScreen::setPinMode(bool pinMode)
{
    m_pinMode = pinMode;
    m_pin->clear();
    m_master->clear();
    refresh();
}

// Runs on every keystroke and context signal, so it only derives the view and must not change the
// fields' text, which would call it again.
void UnlockScreen::refresh()
{
    const Dictionary& texts = m_context.dictionary();
    const engine::EngineStatus status = m_context.status();
    const bool busy = m_context.busy();
    // Taken from the last error, not from a check of the connection, so the offline hints show
    // while the latest error is a network one.
    const bool offline = m_context.lastError() == engine::EngineError::Network;

    m_form->setTitle(texts.text(QStringLiteral("lockedTitle")));
    m_form->setSubtitle(
        fillTemplate(texts.text(QStringLiteral("lockedAs")),
                     {{QStringLiteral("email"), isolateLeftToRight(status.email.value_or(QString()))}}));

    m_hello->setVisible(status.hello);
    m_hello->setText(texts.text(QStringLiteral("helloUnlock")));
    m_hello->setEnabled(!busy);
    m_offlineHelloHint->setVisible(status.hello && offline);
    m_offlineHelloHint->setText(texts.text(QStringLiteral("offlineHelloHint")));
    m_or->setVisible(status.hello);
    m_or->setText(texts.text(QStringLiteral("orBelow")));

    m_pin->setVisible(m_pinMode);
    m_pin->setLabel(texts.text(QStringLiteral("pinLabel")));
    m_master->setVisible(!m_pinMode);
    m_master->setLabel(texts.text(QStringLiteral("master")));
    // Set on each refresh because the visible field changes with the mode; a proxy left on the
    // hidden field would lose the focus.
    setFocusProxy(currentField()->input());

    m_attempts->setVisible(m_attemptsLeft.has_value());
    if (m_attemptsLeft)
        m_attempts->setText(
            fillTemplate(texts.text(QStringLiteral("attemptsLeft")), {{QStringLiteral("count"), *m_attemptsLeft}}));
    m_offlinePinHint->setVisible(m_pinMode && offline);
    m_offlinePinHint->setText(texts.text(QStringLiteral("offlinePinHint")));

    m_submit->setText(texts.text(QStringLiteral("unlock")));
    // With the platform key on offer its button is the primary one, so this one steps back to an
    // outline.
    setStyleProperty(m_submit, "variant", status.hello ? QStringLiteral("outline") : QStringLiteral("primary"));
    m_submit->setEnabled(canSubmit());

    // Without a PIN there is nothing to switch to. The text names the other mode: in PIN mode the
    // link offers the master password.
    m_toggleMode->setVisible(status.pin);
    m_toggleMode->setText(texts.text(m_pinMode ? QStringLiteral("useMaster") : QStringLiteral("usePin")));
    m_signOut->setText(texts.text(QStringLiteral("signOut")));
    m_signOut->setEnabled(!busy);
}

bool UnlockScreen::canSubmit() const
{
    if (m_context.busy())
        return false;
    // A PIN has to be complete before the button is enabled, while a master password needs just
    // one character and is not trimmed.
    if (m_pinMode)
        return AutoSubmit::isComplete(m_pin->text(), PinDigitsValidator::kLength);
    return !m_master->text().isEmpty();
}

void UnlockScreen::submit()
{
    const QString value = currentField()->text();
    if (m_context.busy() || value.isEmpty())
        return;
    // The value is already copied, so the field can be emptied before the engine runs; after a
    // refusal the user types it again.
    currentField()->clear();
    unlock(value, m_pinMode);
}

// Value and mode are taken by copy, so toggling the mode while the engine works does not change
// how the value is read.
QCoro::Task<> UnlockScreen::unlock(QString value, bool pinMode)
{
    ScreenContext::Operation operation = [value, pinMode](engine::VaultEngine& engine) {
        // Both branches are converted to UnlockMethod because the conditional operator needs one
        // common type.
        return engine.unlock(pinMode ? engine::UnlockMethod(engine::Pin{value})
                                     : engine::UnlockMethod(engine::MasterPassword(value)));
    };
    QCoro::Task<std::optional<engine::EngineResult>> pending = m_context.run(operation);
    const std::optional<std::optional<engine::EngineResult>> answer = co_await guarded(this, pending);
    // Either empty layer, from guarded() or from run(), ends the coroutine before it touches the
    // screen.
    if (!answer || !*answer)
        co_return;
    const engine::EngineResult& result = **answer;
    // A count is kept only for a wrong PIN. After a refusal with 2 attempts left the line shows 2;
    // if the next try ends in a network error, the count is dropped and the line hidden.
    m_attemptsLeft = result.error == engine::EngineError::InvalidPin ? result.attemptsLeft : std::nullopt;
    refresh();
}

// Uses no guarded() because nothing here touches the screen after the await. Code added below it
// that uses a member would need the wrapper, as in unlock().
QCoro::Task<> UnlockScreen::unlockWithHello()
{
    ScreenContext::Operation operation = [](engine::VaultEngine& engine) {
        return engine.unlock(engine::PlatformKey{});
    };
    co_await m_context.run(operation);
}

// Like unlockWithHello(), touches no member after the await; the context deals with the result.
QCoro::Task<> UnlockScreen::signOut()
{
    ScreenContext::Operation operation = [](engine::VaultEngine& engine) {
        return signOutAsResult(engine);
    };
    co_await m_context.run(operation);
}

} // namespace tamrel::ui

#include "moc_UnlockScreen.cpp"
