/*
 * Checks the input's text on every change and, once it is complete, queues a submit on the form.
 */
#include "ui/auth/AutoSubmit.h"

#include "ui/context/ScreenContext.h"
#include "ui/widgets/AuthForm.h"

#include <QLineEdit>
#include <QTimer>

namespace tamrel::ui {

// The input is the parent, so this object is deleted with it.
AutoSubmit::AutoSubmit(QLineEdit* input, AuthForm* form, ScreenContext& context, int digits)
    : QObject(input), m_form(form), m_context(context), m_digits(digits)
{
    connect(input, &QLineEdit::textChanged, this, &AutoSubmit::inputChanged);
}

bool AutoSubmit::isComplete(const QString& value, int digits)
{
    // Without this, an empty value would match a count of 0.
    if (digits <= 0)
        return false;
    int count = 0;
    for (const QChar character : value) {
        if (character.isSpace())
            continue;
        // "123 456" passes for 6 digits, while "12345a" fails whatever the count.
        if (character < u'0' || character > u'9')
            return false;
        ++count;
    }
    return count == digits;
}

void AutoSubmit::inputChanged(const QString& value)
{
    if (m_context.busy() || !isComplete(value, m_digits))
        return;
    // The next turn lets the change finish drawing first, as a typed key would.
    QTimer::singleShot(0, m_form, &AuthForm::requestSubmit);
}

} // namespace tamrel::ui

#include "moc_AutoSubmit.cpp"
