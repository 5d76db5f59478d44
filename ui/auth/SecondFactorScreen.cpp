/*
 * Shows one form that asks for a second factor in PIN, authenticator or email mode and sends the
 * answer to the engine. refresh() derives the whole view from the context's status, dictionary and
 * busy flag together with m_mode, m_emailSent and m_attemptsLeft, so whatever changes one of these
 * ends there. A submitted value goes from the form through submit(), which empties the field, to
 * the answer() coroutine, which runs the engine call and keeps the number of attempts left. Email
 * mode has a step before that: requestEmailCode() must succeed before the input appears.
 */
#include "ui/auth/SecondFactorScreen.h"

#include "ui/auth/AutoSubmit.h"
#include "ui/context/Guarded.h"
#include "ui/context/ScreenContext.h"
#include "ui/i18n/TextTemplate.h"
#include "ui/widgets/AuthForm.h"
#include "ui/widgets/LabelledField.h"
#include "ui/widgets/StyleProperty.h"

#include "engine/VaultEngine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace tamrel::ui {

namespace {

const QString kPin = QStringLiteral("pin");
const QString kEmail = QStringLiteral("email");

QPushButton* makeLink(QWidget* parent)
{
    auto* link = new QPushButton(parent);
    link->setProperty("variant", QStringLiteral("link"));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    return link;
}

// Tells an authenticator code from a backup code in answer(): "123456" matches, while "12345" and
// "12345a" do not and are sent as backup codes.
bool isSixDigits(const QString& value)
{
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    return sixDigits.match(value).hasMatch();
}

} // namespace

// The starting mode is read from the status once: PIN when it is among the methods, else the
// authenticator code. Members are initialised in the order the header declares them, and
// m_autoSubmit is built from m_code and m_form, so it must stay declared after both.
SecondFactorScreen::SecondFactorScreen(ScreenContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_mode(context.status().methods.contains(kPin) ? Mode::Pin : Mode::Code),
      m_form(new AuthForm(this)), m_hint(new QLabel(this)),
      m_code(new LabelledField(QStringLiteral("code"), LabelledField::Kind::Text, this)),
      m_autoSubmit(new AutoSubmit(m_code->input(), m_form, context)), m_attempts(new QLabel(this)),
      m_submit(new QPushButton(this)), m_send(new QPushButton(this)), m_usePin(makeLink(this)),
      m_useAppCode(makeLink(this)), m_useEmailCode(makeLink(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_form);

    m_hint->setProperty("role", QStringLiteral("muted"));
    m_hint->setWordWrap(true);
    m_code->setMono(true);
    m_attempts->setProperty("role", QStringLiteral("danger"));
    m_attempts->setWordWrap(true);
    m_submit->setObjectName(QStringLiteral("submit"));
    m_submit->setProperty("variant", QStringLiteral("primary"));
    m_send->setObjectName(QStringLiteral("sendEmailCode"));
    m_usePin->setObjectName(QStringLiteral("usePin"));
    m_useAppCode->setObjectName(QStringLiteral("useAppCode"));
    m_useEmailCode->setObjectName(QStringLiteral("useEmailCode"));

    auto* links = new QWidget(this);
    auto* linksLayout = new QVBoxLayout(links);
    linksLayout->setContentsMargins(0, 0, 0, 0);
    linksLayout->setSpacing(2);
    for (QPushButton* link : {m_usePin, m_useAppCode, m_useEmailCode})
        linksLayout->addWidget(link, 0, Qt::AlignHCenter);

    m_form->addRow(m_hint);
    m_form->addRow(m_code);
    m_form->addRow(m_attempts);
    m_form->addRow(m_submit);
    m_form->addRow(m_send);
    m_form->addMessagesPlace();
    m_form->addRow(links);
    m_form->setSubmitButton(m_submit);

    connect(m_form, &AuthForm::submitted, this, &SecondFactorScreen::submit);
    connect(m_send, &QPushButton::clicked, this, &SecondFactorScreen::sendCode);
    connect(m_usePin, &QPushButton::clicked, this, [this] { switchTo(Mode::Pin); });
    connect(m_useAppCode, &QPushButton::clicked, this, [this] { switchTo(Mode::Code); });
    connect(m_useEmailCode, &QPushButton::clicked, this, [this] { switchTo(Mode::Email); });
    connect(m_code->input(), &QLineEdit::textChanged, this, &SecondFactorScreen::refresh);
    // The braced list needs one common type, so a signal can join it only if its signature matches
    // the others.
    for (auto signal :
         {&ScreenContext::statusChanged, &ScreenContext::dictionaryChanged, &ScreenContext::messagesChanged})
        connect(&m_context, signal, this, &SecondFactorScreen::refresh);
    connect(&m_context, &ScreenContext::busyChanged, this, &SecondFactorScreen::refresh);
    // No text has been set so far and m_inputMode is still empty, so this first call fills in the
    // labels and configures the input.
    refresh();
    setFocusProxy(m_code->input());
}

// m_mode itself is left alone, so the PIN comes back if a later status offers it again. Read the
// mode through here, not from m_mode, or the view and the sent answer could disagree.
SecondFactorScreen::Mode SecondFactorScreen::effectiveMode() const
{
    return m_mode == Mode::Pin && !offers(kPin) ? Mode::Code : m_mode;
}

bool SecondFactorScreen::offers(const QString& method) const
{
    return m_context.status().methods.contains(method);
}

// The mode is set before the field is cleared because a text change runs refresh(), which must
// already see the new mode.
void SecondFactorScreen::switchTo(Mode mode)
{
    m_mode = mode;
    m_code->clear();
    // The refusal of one method says nothing about the other.
    m_attemptsLeft.reset();
    m_context.clearMessages();
    refresh();
    // refresh() has just decided the visibility, so it must run first. In email mode before a code
    // was sent the input is hidden and gets no focus.
    if (m_code->isVisibleTo(this))
        m_code->input()->setFocus();
}

// refresh() calls this on every keystroke; the early return keeps the input from being set up
// again while the user types.
void SecondFactorScreen::configureInput(Mode mode)
{
    if (m_inputMode == mode)
        return;
    m_inputMode = mode;
    switch (mode) {
    case Mode::Pin:
        m_code->setKind(LabelledField::Kind::Password);
        m_code->setNumeric(true);
        m_code->setMaxLength(4);
        // The same number as the field's maximum length, so a full field is also a complete PIN;
        // change both together.
        m_autoSubmit->setDigits(4);
        break;
    case Mode::Email:
        m_code->setKind(LabelledField::Kind::Text);
        m_code->setNumeric(true);
        m_code->setMaxLength(6);
        m_autoSubmit->setDigits(6);
        break;
    // The field is not numeric and takes up to 16 characters because backup codes are typed here
    // too. Auto-submit is still set to six, the length isSixDigits() expects of an authenticator
    // code.
    case Mode::Code:
        m_code->setKind(LabelledField::Kind::Text);
        m_code->setNumeric(false);
        m_code->setMaxLength(16);
        m_autoSubmit->setDigits(6);
        break;
    }
}

void SecondFactorScreen::refresh()
{
    const Dictionary& texts = m_context.dictionary();
    const Mode mode = effectiveMode();
    const bool busy = m_context.busy();
    // Done here and not only in switchTo(), because a new status can change the mode as well: when
    // the PIN is withdrawn, the field must drop its four-character limit to take a code.
    configureInput(mode);

    m_form->setTitle(texts.text(QStringLiteral("twoFactorTitle")));
    QString hint;
    if (mode == Mode::Pin)
        hint = texts.text(QStringLiteral("twoFactorPinHint"));
    else if (mode == Mode::Email)
        hint = texts.text(m_emailSent ? QStringLiteral("emailCodeSent") : QStringLiteral("emailCodeHint"));
    m_hint->setText(hint);
    // Code mode picks no hint, so the text stays empty and the label is hidden.
    m_hint->setVisible(!hint.isEmpty());

    // In email mode there is nothing to type until a code has been sent, so the field and the
    // confirm button stay hidden until then.
    const bool inputShown = mode != Mode::Email || m_emailSent;
    // Indexed by the numeric value of Mode, so the order must follow the enum: Pin is 0, Code is
    // 1, Email is 2.
    static const QString labelKeys[] = {QStringLiteral("pinLabel"), QStringLiteral("code"),
                                        QStringLiteral("emailCodeLabel")};
    m_code->setLabel(texts.text(labelKeys[int(mode)]));
    m_code->setVisible(inputShown);

    m_attempts->setVisible(m_attemptsLeft.has_value());
    if (m_attemptsLeft)
        m_attempts->setText(
            fillTemplate(texts.text(QStringLiteral("attemptsLeft")), {{QStringLiteral("count"), *m_attemptsLeft}}));

    m_submit->setText(texts.text(QStringLiteral("confirm")));
    m_submit->setVisible(inputShown);
    // Trimmed as in submit(), so a field holding only spaces keeps the button disabled.
    m_submit->setEnabled(!busy && !m_code->text().trimmed().isEmpty());

    m_send->setVisible(mode == Mode::Email);
    m_send->setText(texts.text(m_emailSent ? QStringLiteral("resendEmailCode") : QStringLiteral("sendEmailCode")));
    // Before the first code this is the main button, as confirm is hidden. Afterwards both are
    // visible and confirm alone stays primary.
    setStyleProperty(m_send, "variant", m_emailSent ? QStringLiteral("outline") : QStringLiteral("primary"));
    m_send->setEnabled(!busy);

    m_usePin->setText(texts.text(QStringLiteral("usePin")));
    m_usePin->setVisible(offers(kPin) && mode != Mode::Pin);
    m_useAppCode->setText(texts.text(QStringLiteral("useAppCode")));
    // Not tied to offers(), since the code is also the fallback mode. With the methods "pin" and
    // "email", PIN mode shows the app code and email links, and code mode shows the PIN and email
    // links.
    m_useAppCode->setVisible(mode != Mode::Code);
    m_useEmailCode->setText(texts.text(QStringLiteral("useEmailCode")));
    m_useEmailCode->setVisible(offers(kEmail) && mode != Mode::Email);
}

// Repeats the conditions behind the button's state, because the form's submitted signal, not the
// button's click, leads here. The visibility test rejects a submit in email mode before a code was
// sent.
void SecondFactorScreen::submit()
{
    const QString value = m_code->text().trimmed();
    if (m_context.busy() || value.isEmpty() || !m_code->isVisibleTo(this))
        return;
    m_code->clear();
    // The mode is passed by value, so switching during the engine call does not change how this
    // value is sent. The task is not kept: QCoro starts it at once and it runs on by itself.
    answer(value, effectiveMode());
}

// Fills exactly one of the answer's value fields, chosen by mode and, in code mode, by the shape
// of the value. The parameters are taken by value because the coroutine outlives the call in
// submit().
QCoro::Task<> SecondFactorScreen::answer(QString value, Mode mode)
{
    engine::SecondFactorAnswer answer;
    if (mode == Mode::Pin)
        answer.pin = value;
    else if (mode == Mode::Email)
        answer.emailCode = value;
    else if (isSixDigits(value))
        answer.code = value;
    else
        answer.backupCode = value;
    answer.replaceDevice = false;
    // The answer is captured by copy, so the operation does not refer to this coroutine's locals.
    ScreenContext::Operation operation = [answer](engine::VaultEngine& engine) {
        return engine.secondFactor(answer);
    };
    QCoro::Task<std::optional<engine::EngineResult>> pending = m_context.run(operation);
    const std::optional<std::optional<engine::EngineResult>> outcome = co_await guarded(this, pending);
    // The outer optional comes from guarded(), the inner one from run(). If either is empty, the
    // coroutine ends without touching a member.
    if (!outcome || !*outcome)
        co_return;
    const engine::EngineResult& result = **outcome;
    // Only a wrong PIN carries a count worth showing. Any other outcome, success included, empties
    // it, and refresh() then hides the line.
    m_attemptsLeft = result.error == engine::EngineError::InvalidPin ? result.attemptsLeft : std::nullopt;
    refresh();
}

void SecondFactorScreen::sendCode()
{
    if (!m_context.busy())
        requestEmailCode();
}

QCoro::Task<> SecondFactorScreen::requestEmailCode()
{
    ScreenContext::Operation operation = [](engine::VaultEngine& engine) {
        return engine.sendLoginEmailCode();
    };
    QCoro::Task<std::optional<engine::EngineResult>> pending = m_context.run(operation);
    const std::optional<std::optional<engine::EngineResult>> answer = co_await guarded(this, pending);
    if (!answer || !*answer || (*answer)->error)
        co_return;
    // Not set back within this class, so coming back to email mode later shows the input and the
    // resend text straight away.
    m_emailSent = true;
    refresh();
    // Comes after refresh(), which makes the input visible; a hidden field could not take the
    // focus yet.
    m_code->input()->setFocus();
}

} // namespace tamrel::ui

#include "moc_SecondFactorScreen.cpp"
