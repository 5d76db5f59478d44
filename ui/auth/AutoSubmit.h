#pragma once

#include <QObject>
#include <QString>

class QLineEdit;

namespace tamrel::ui {

class AuthForm;
class ScreenContext;

// Submits a form by itself once its code input is complete: after each change of the input, while the
// context is not busy, the value without white space is tested against exactly `digits` decimal digits,
// and on a match the form is submitted on the next turn of the event loop.
class AutoSubmit : public QObject
{
    Q_OBJECT

public:
    AutoSubmit(QLineEdit* input, AuthForm* form, ScreenContext& context, int digits = 0);

    // 0 turns the automatic submission off.
    void setDigits(int digits) { m_digits = digits; }
    int digits() const { return m_digits; }

    // Whether `value` with all white space removed is exactly `digits` ASCII digits.
    static bool isComplete(const QString& value, int digits);

private:
    void inputChanged(const QString& value);

    AuthForm* m_form;
    ScreenContext& m_context;
    int m_digits;
};

} // namespace tamrel::ui
