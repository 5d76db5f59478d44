/*
 * Collects an email address and a master password and passes them to the engine as a sign-in
 * request. retranslate() sets the dictionary texts and ends in refresh(), which looks after the
 * submit button alone. submit() builds the request and signIn() runs it without reading the
 * result. The context's last error links one try to the next: after a device-limit refusal the
 * following submit asks to replace a device.
 */
#include "ui/auth/SignInScreen.h"

#include "ui/context/ScreenContext.h"
#include "ui/widgets/AuthForm.h"
#include "ui/widgets/LabelledField.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace tamrel::ui {

namespace {} // namespace

SignInScreen::SignInScreen(ScreenContext& context, bool signedOutNotice, QWidget* parent)
    : QWidget(parent), m_context(context), m_form(new AuthForm(this)), m_notice(new QLabel(this)),
      m_email(new LabelledField(QStringLiteral("email"), LabelledField::Kind::Email, this)),
      m_master(new LabelledField(QStringLiteral("master"), LabelledField::Kind::Password, this)),
      m_submit(new QPushButton(this)), m_privacy(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_form);

    m_notice->setProperty("role", QStringLiteral("warningBox"));
    m_notice->setWordWrap(true);
    // Set only here, so the notice keeps this visibility for the life of the screen.
    m_notice->setVisible(signedOutNotice);
    m_submit->setObjectName(QStringLiteral("submit"));
    m_submit->setProperty("variant", QStringLiteral("primary"));
    m_privacy->setObjectName(QStringLiteral("privacy"));
    m_privacy->setProperty("role", QStringLiteral("muted"));
    m_privacy->setWordWrap(true);

    m_form->addRow(m_notice);
    m_form->addRow(m_email);
    m_form->addRow(m_master);
    m_form->addRow(m_submit);
    m_form->addMessagesPlace();
    m_form->addRow(m_privacy);
    m_form->setSubmitButton(m_submit);

    connect(m_form, &AuthForm::submitted, this, &SignInScreen::submit);
    connect(m_email->input(), &QLineEdit::textChanged, this, &SignInScreen::refresh);
    connect(m_master->input(), &QLineEdit::textChanged, this, &SignInScreen::refresh);
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &SignInScreen::retranslate);
    connect(&m_context, &ScreenContext::busyChanged, this, &SignInScreen::refresh);
    connect(&m_context, &ScreenContext::messagesChanged, this, &SignInScreen::refresh);
    // retranslate() and not refresh(), because no widget has a text yet; it calls refresh()
    // itself.
    retranslate();
    setFocusProxy(m_email->input());
}

void SignInScreen::retranslate()
{
    const Dictionary& texts = m_context.dictionary();
    m_form->setTitle(texts.text(QStringLiteral("signInTitle")));
    m_form->setSubtitle(texts.text(QStringLiteral("signInSubtitle")));
    m_notice->setText(texts.text(QStringLiteral("signedOutNotice")));
    m_email->setLabel(texts.text(QStringLiteral("email")));
    m_master->setLabel(texts.text(QStringLiteral("master")));
    m_privacy->setText(texts.text(QStringLiteral("privacy")));
    refresh();
}

void SignInScreen::refresh()
{
    // After a refusal with DeviceLimit the button shows the "replace" text, and submit() makes the
    // same test, so label and request agree. Keep the two in step.
    const bool replace = m_context.lastError() == engine::EngineError::DeviceLimit;
    m_submit->setText(m_context.dictionary().text(replace ? QStringLiteral("replace") : QStringLiteral("signIn")));
    m_submit->setEnabled(canSubmit());
}

bool SignInScreen::canSubmit() const
{
    // The email is trimmed but the password is not, since spaces may be part of it: "  " is no
    // email, yet it counts as a password.
    return !m_context.busy() && !m_email->text().trimmed().isEmpty() && !m_master->text().isEmpty();
}

void SignInScreen::submit()
{
    if (!canSubmit())
        return;
    engine::SignInRequest request;
    request.email = m_email->text().trimmed();
    request.password = m_master->text();
    // The password leaves the field before anything is awaited.
    m_master->clear();
    request.deviceId = m_context.storedDeviceId();
    // Read before signIn() starts a new operation, while the last error still belongs to the
    // previous try. As the password field was cleared then, the user types the password again to
    // confirm a replacement.
    request.replaceDevice = m_context.lastError() == engine::EngineError::DeviceLimit;
    signIn(std::move(request));
}

QCoro::Task<> SignInScreen::signIn(engine::SignInRequest request)
{
    // The request holds the password in a move-only buffer; the operation runs once and moves it out.
    auto pending = std::make_shared<engine::SignInRequest>(std::move(request));
    // Capturing the shared pointer keeps the lambda copyable, which a captured move-only request
    // would not. A second call would find the request already moved out.
    ScreenContext::Operation operation = [pending](engine::VaultEngine& engine) {
        return engine.signIn(std::move(*pending));
    };
    // What follows (errors, the next screen) reaches the screen through the context's signals.
    co_await m_context.run(operation);
}

} // namespace tamrel::ui

#include "moc_SignInScreen.cpp"
