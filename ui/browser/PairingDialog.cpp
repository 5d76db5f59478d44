/*
 * Lays out the pairing question as a column of heading, explanation, code and two buttons, and
 * holds back its Confirm button for a moment. Confirm and Refuse end the dialog through accept and
 * reject, so the answer reaches whoever listens to QDialog's finished signal. Confirm starts
 * disabled and is enabled by a timer that the first show event starts, so the dialog has to be
 * shown before that button works. The dialog deletes itself once closed, so a caller that keeps a
 * pointer to it needs a guarded one.
 */
#include "ui/browser/PairingDialog.h"

#include "ui/i18n/Dictionary.h"
#include "ui/i18n/LeftToRight.h"
#include "ui/i18n/TextTemplate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tamrel::ui {

PairingDialog::PairingDialog(const Dictionary& texts, const QString& browser, const QString& code, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("pairingDialog"));
    setWindowTitle(texts.text(QStringLiteral("pairingTitle")) + QStringLiteral(" · ") + code);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* title = new QLabel(texts.text(QStringLiteral("pairingTitle")), this);
    title->setProperty("role", QStringLiteral("heading"));
    // The browser's name may run in the other direction than the sentence around it; isolating it
    // keeps the two from reordering each other.
    auto* text = new QLabel(fillTemplate(texts.text(QStringLiteral("pairingText")),
                                         {{QStringLiteral("browser"), isolateByContent(browser)}}),
                            this);
    text->setObjectName(QStringLiteral("pairing-browser"));
    text->setWordWrap(true);
    text->setAccessibleName(text->text());
    auto* codeLabel = new QLabel(texts.text(QStringLiteral("pairingCodeLabel")), this);
    codeLabel->setProperty("role", QStringLiteral("muted"));
    auto* codeValue = new QLabel(code, this);
    codeValue->setObjectName(QStringLiteral("pairing-code"));
    codeValue->setProperty("role", QStringLiteral("title"));
    codeValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
    codeValue->setAccessibleName(texts.text(QStringLiteral("pairingCodeLabel")) + QStringLiteral(" ") + code);
    codeLabel->setBuddy(codeValue);

    m_refuse = new QPushButton(texts.text(QStringLiteral("pairingRefuse")), this);
    m_refuse->setObjectName(QStringLiteral("pairing-refuse"));
    m_refuse->setProperty("variant", QStringLiteral("outline"));
    m_refuse->setAccessibleName(m_refuse->text());
    // Push buttons in a dialog are auto-default, so Enter could press Refuse; turning that off
    // leaves Enter to Confirm, which does not react while it is disabled.
    m_refuse->setAutoDefault(false);
    m_confirm = new QPushButton(texts.text(QStringLiteral("pairingConfirm")), this);
    m_confirm->setObjectName(QStringLiteral("pairing-confirm"));
    m_confirm->setProperty("variant", QStringLiteral("primary"));
    m_confirm->setAccessibleName(m_confirm->text());
    m_confirm->setEnabled(false);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_refuse, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_refuse);
    buttons->addWidget(m_confirm);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(title);
    column->addWidget(text);
    column->addSpacing(4);
    column->addWidget(codeLabel);
    column->addWidget(codeValue);
    column->addSpacing(8);
    column->addLayout(buttons);
    setMinimumWidth(340);
}

void PairingDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show starts the delay: hiding and showing the dialog again neither restarts
    // it nor disables Confirm.
    if (m_armed)
        return;
    m_armed = true;
    // With `this` as the timer's context the callback is dropped when the dialog is destroyed
    // within the delay, so m_confirm is not touched after it is gone.
    QTimer::singleShot(kConfirmDelayMs, this, [this] {
        m_confirm->setEnabled(true);
        m_confirm->setDefault(true);
    });
}

} // namespace tamrel::ui

#include "moc_PairingDialog.cpp"
