/*
 * Turns the device PIN on or off and shows which of the two holds. refresh() draws everything from
 * the context's status and busy flag, the typed text and m_mismatch, and it runs on every change
 * of these. Both actions go through ScreenContext::run() as an operation on the engine. The card
 * never switches its own view after one; it follows the status when statusChanged() arrives.
 */
#include "ui/settings/PinCard.h"

#include "engine/DeviceUnlockChange.h"
#include "engine/VaultEngine.h"
#include "ui/auth/AutoSubmit.h"
#include "ui/auth/PinDigitsValidator.h"
#include "ui/context/ScreenContext.h"
#include "ui/widgets/LabelledField.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tamrel::ui {
namespace {

// Both PIN fields are built here so that they share one validator type and length; canSubmit()
// measures them against the same kLength.
LabelledField* makePinField(const QString& id, QWidget* parent)
{
    auto* field = new LabelledField(id, LabelledField::Kind::Password, parent);
    field->input()->setValidator(new PinDigitsValidator(field->input()));
    field->setNumeric(true);
    field->setMono(true);
    field->setMaxLength(PinDigitsValidator::kLength);
    return field;
}

} // namespace

PinCard::PinCard(ScreenContext& context, QWidget* parent) : SettingsCard(parent), m_context(context)
{
    setObjectName(QStringLiteral("pinCard"));
    m_onText = new QLabel(this);
    m_onText->setWordWrap(true);
    m_disable = new QPushButton(this);
    m_disable->setObjectName(QStringLiteral("pinDisable"));
    connect(m_disable, &QPushButton::clicked, this, [this] { disable(); });
    body()->addWidget(m_onText);
    body()->addWidget(m_disable, 0, Qt::AlignLeading);

    m_form = new QWidget(this);
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);
    m_offText = new QLabel(m_form);
    m_offText->setWordWrap(true);
    m_master = new LabelledField(QStringLiteral("pin-master"), LabelledField::Kind::Password, m_form);
    m_pin = makePinField(QStringLiteral("pin-new"), m_form);
    m_again = makePinField(QStringLiteral("pin-again"), m_form);
    m_mismatchLine = new QLabel(m_form);
    m_mismatchLine->setObjectName(QStringLiteral("pinMismatch"));
    m_mismatchLine->setProperty("role", QStringLiteral("danger"));
    m_mismatchLine->setWordWrap(true);
    m_enable = new QPushButton(m_form);
    m_enable->setObjectName(QStringLiteral("pinEnable"));
    m_enable->setProperty("variant", QStringLiteral("primary"));
    connect(m_enable, &QPushButton::clicked, this, &PinCard::submit);
    for (QWidget* widget :
         {static_cast<QWidget*>(m_offText), static_cast<QWidget*>(m_master), static_cast<QWidget*>(m_pin),
          static_cast<QWidget*>(m_again), static_cast<QWidget*>(m_mismatchLine)})
        form->addWidget(widget);
    form->addWidget(m_enable, 0, Qt::AlignLeading);
    body()->addWidget(m_form);

    // Typing in a field redraws the card, which is how the enable button follows canSubmit() with
    // each character.
    for (LabelledField* field : {m_master, m_pin, m_again})
        connect(field->input(), &QLineEdit::textChanged, this, &PinCard::refresh);
    setSubmitHandler([this] { submit(); });
    connect(&m_context, &ScreenContext::statusChanged, this, &PinCard::refresh);
    connect(&m_context, &ScreenContext::busyChanged, this, &PinCard::refresh);
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &PinCard::refresh);
    refresh();
}

// The flag is lowered first, since clearing a filled field already calls refresh() through
// textChanged(). The last call covers fields that were empty and so sent no signal.
void PinCard::reset()
{
    m_mismatch = false;
    for (LabelledField* field : {m_master, m_pin, m_again})
        field->clear();
    refresh();
}

void PinCard::refresh()
{
    const Dictionary& texts = m_context.dictionary();
    const bool on = m_context.status().pin;
    setTitle(texts.text(QStringLiteral("pinTitle")));
    m_onText->setVisible(on);
    m_onText->setText(texts.text(QStringLiteral("pinOn")));
    m_disable->setVisible(on);
    m_disable->setText(texts.text(QStringLiteral("pinDisable")));
    m_disable->setAccessibleName(m_disable->text());
    m_disable->setEnabled(!m_context.busy());

    // The form and the "on" part are never shown together: the status picks one of them.
    m_form->setVisible(!on);
    m_offText->setText(texts.text(QStringLiteral("pinOff")));
    m_master->setLabel(texts.text(QStringLiteral("master")));
    m_pin->setLabel(texts.text(QStringLiteral("pinNew")));
    m_again->setLabel(texts.text(QStringLiteral("pinRepeat")));
    m_mismatchLine->setText(texts.text(QStringLiteral("pinMismatch")));
    // The mismatch line stays while the user corrects the PIN; it goes with the next submit of two
    // equal PINs or with reset().
    m_mismatchLine->setVisible(m_mismatch);
    m_enable->setText(texts.text(QStringLiteral("pinEnable")));
    m_enable->setAccessibleName(m_enable->text());
    m_enable->setEnabled(canSubmit());
}

bool PinCard::canSubmit() const
{
    return !m_context.busy() && !m_master->text().isEmpty() &&
           AutoSubmit::isComplete(m_pin->text(), PinDigitsValidator::kLength) &&
           AutoSubmit::isComplete(m_again->text(), PinDigitsValidator::kLength);
}

// Reached from the button and from the card's submit handler, so it checks the conditions itself
// rather than rely on the button being disabled.
void PinCard::submit()
{
    if (m_context.status().pin || !canSubmit())
        return;
    if (m_pin->text() != m_again->text()) {
        // Nothing is sent, and the fields keep what was typed so only the PIN needs correcting.
        m_mismatch = true;
        refresh();
        // The line's appearance alone may go unnoticed by a screen reader, so it is announced as
        // an alert. This comes after refresh(), which has made the line visible.
        QAccessibleEvent announcement(m_mismatchLine, QAccessible::Alert);
        QAccessible::updateAccessibility(&announcement);
        return;
    }
    m_mismatch = false;
    // The texts are copied out before the fields are cleared, so the master password and PIN do
    // not stay in the form while the engine works. With the fields empty canSubmit() is false, and
    // a second submit stops at the check above.
    const QString master = m_master->text();
    const QString pin = m_pin->text();
    for (LabelledField* field : {m_master, m_pin, m_again})
        field->clear();
    refresh();
    enable(master, pin);
}

// The parameters are taken by value because submit() returns, and its own strings end, while this
// coroutine may still be waiting. The operation captures copies too, so it does not depend on this
// frame. The message is looked up before the run starts, in the language of that moment.
QCoro::Task<> PinCard::enable(QString masterPassword, QString pin)
{
    ScreenContext::Operation operation = [masterPassword, pin](engine::VaultEngine& engine) {
        return engine.setDeviceUnlock(engine::SetUpPin{engine::MasterPassword(masterPassword), pin});
    };
    // Named first (docs/coroutines.md).
    QCoro::Task<std::optional<engine::EngineResult>> pending =
        m_context.run(operation, m_context.dictionary().text(QStringLiteral("pinEnabled")));
    co_await std::move(pending);
}

// Needs neither the master password nor the PIN. The button that starts it is disabled while the
// context is busy.
QCoro::Task<> PinCard::disable()
{
    ScreenContext::Operation operation = [](engine::VaultEngine& engine) {
        return engine.setDeviceUnlock(engine::TurnPinOff{});
    };
    QCoro::Task<std::optional<engine::EngineResult>> pending =
        m_context.run(operation, m_context.dictionary().text(QStringLiteral("pinDisabled")));
    co_await std::move(pending);
}

} // namespace tamrel::ui

#include "moc_PinCard.cpp"
