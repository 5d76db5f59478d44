#pragma once

#include <QValidator>

namespace tamrel::ui {

// Keeps only the decimal digits of what is typed or pasted into a PIN input, and at most the first four
// of them: "12a34" becomes "1234".
class PinDigitsValidator : public QValidator
{
    Q_OBJECT

public:
    static constexpr int kLength = 4;

    using QValidator::QValidator;

    State validate(QString& input, int& position) const override;
    // The digits of `text`, at most four.
    static QString keepDigits(const QString& text);
};

} // namespace tamrel::ui
