/*
 * Shows the context's last error and its feedback in two labels, one above the other. refresh
 * reads both from the context, so the signals need to carry nothing, and a change of dictionary
 * builds the error text again in the new language. showText then updates each label and announces
 * it only when there is something new to read.
 */
#include "ui/widgets/MessagesLine.h"

#include "ui/context/ScreenContext.h"
#include "ui/i18n/ErrorTexts.h"

#include <QAccessible>
#include <QLabel>
#include <QVBoxLayout>

namespace tamrel::ui {
namespace {

QLabel* messageLabel(const QString& name, const QString& role, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setProperty("role", role);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hidden explicitly, so the label stays hidden when its parent is shown, until showText has a
    // text for it.
    label->hide();
    return label;
}

// Shows `text` (hides the label when there is none) and announces a new text with `event`.
void showText(QLabel* label, const std::optional<QString>& text, QAccessible::Event event)
{
    const QString shown = text.value_or(QString());
    // isHidden() tells the label's own state even while the whole line is hidden. It equals
    // has_value() when the label must flip, which catches a text that is set but empty. Refreshing
    // "Saved" over a shown "Saved" gives false, so it is not announced twice.
    const bool changed = label->text() != shown || label->isHidden() == text.has_value();
    label->setText(shown);
    label->setAccessibleName(shown);
    label->setVisible(text.has_value());
    if (changed && text.has_value()) {
        // Sent after the name and visibility are set, so a screen reader that queries the label on
        // the event finds the new text.
        QAccessibleEvent announcement(label, event);
        QAccessible::updateAccessibility(&announcement);
    }
}

} // namespace

MessagesLine::MessagesLine(ScreenContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("messages"));
    m_alert = messageLabel(QStringLiteral("alert"), QStringLiteral("danger"), this);
    m_alert->setAccessibleDescription(QStringLiteral("alert"));
    m_status = messageLabel(QStringLiteral("feedback"), QStringLiteral("success"), this);
    m_status->setAccessibleDescription(QStringLiteral("status"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_alert);
    column->addWidget(m_status);

    connect(&m_context, &ScreenContext::messagesChanged, this, &MessagesLine::refresh);
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &MessagesLine::refresh);
    refresh();
}

void MessagesLine::refresh()
{
    std::optional<QString> error;
    if (const std::optional<engine::EngineError> failure = m_context.lastError())
        error = errorText(m_context.dictionary(), *failure);
    showText(m_alert, error, QAccessible::Alert);
    // A polite announcement: screen readers read a changed name of a visible text.
    showText(m_status, m_context.feedback(), QAccessible::NameChanged);
    // With neither message the whole line is hidden, so it takes no room in the layout around it.
    setVisible(error.has_value() || m_context.feedback().has_value());
}

} // namespace tamrel::ui

#include "moc_MessagesLine.cpp"
