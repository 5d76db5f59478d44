/*
 * Stacks a title, a subtitle and a column of rows, and funnels button clicks and Enter into the
 * single submitted() signal. Enter passes a check on the submit button first, while a click goes
 * straight to requestSubmit().
 */
#include "ui/widgets/AuthForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tamrel::ui {

AuthForm::AuthForm(QWidget* parent)
    : QWidget(parent), m_title(new QLabel(this)), m_subtitle(new QLabel(this)), m_rows(new QVBoxLayout)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_title->setProperty("role", QStringLiteral("title"));
    m_title->setWordWrap(true);
    m_subtitle->setProperty("role", QStringLiteral("subtitle"));
    m_subtitle->setWordWrap(true);
    m_subtitle->hide();
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
    layout->addSpacing(18);
    m_rows->setSpacing(16);
    layout->addLayout(m_rows);
}

void AuthForm::setTitle(const QString& title)
{
    m_title->setText(title);
}

void AuthForm::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void AuthForm::addRow(QWidget* row)
{
    m_rows->addWidget(row);
    watchInputs(row);
}

void AuthForm::addRow(QWidget* row, Qt::Alignment alignment)
{
    m_rows->addWidget(row, 0, alignment);
    watchInputs(row);
}

void AuthForm::setSubmitButton(QPushButton* button)
{
    // The button is only wired here, not laid out; the caller places it, for example with
    // addRow().
    m_submit = button;
    connect(button, &QPushButton::clicked, this, &AuthForm::requestSubmit);
}

void AuthForm::addMessagesPlace()
{
    // An empty row takes no room and no spacing until the line in it shows.
    m_messagesPlace = new QVBoxLayout;
    m_messagesPlace->setContentsMargins(0, 0, 0, 0);
    m_rows->addLayout(m_messagesPlace);
}

bool AuthForm::placeMessages(QWidget* line)
{
    // Needs an earlier addMessagesPlace(), whose position among the addRow() calls fixes where the
    // line appears.
    if (!m_messagesPlace)
        return false;
    m_messagesPlace->addWidget(line);
    return true;
}

void AuthForm::requestSubmit()
{
    Q_EMIT submitted();
}

void AuthForm::submitFromKeyboard()
{
    // isHidden() is true only for a button hidden itself, whereas isVisible() would also be false
    // while a parent is not shown. Without a button, or after its destruction, Enter submits
    // unchecked.
    if (m_submit && (!m_submit->isEnabled() || m_submit->isHidden()))
        return;
    requestSubmit();
}

void AuthForm::watchInputs(QWidget* row)
{
    // The search runs once, when the row is added, so inputs put into the row later are not
    // connected. It covers descendants only, hence the separate test of the row itself.
    QList<QLineEdit*> inputs = row->findChildren<QLineEdit*>();
    if (auto* input = qobject_cast<QLineEdit*>(row))
        inputs.append(input);
    for (QLineEdit* input : inputs)
        connect(input, &QLineEdit::returnPressed, this, &AuthForm::submitFromKeyboard);
}

} // namespace tamrel::ui

#include "moc_AuthForm.cpp"
