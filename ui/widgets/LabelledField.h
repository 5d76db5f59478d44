#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace tamrel::ui {

// A label over a single-line input. The input is always left-to-right, carries the field's id as its
// object name and the label's text as its accessible name.
class LabelledField : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { Text, Email, Password };

    LabelledField(const QString& id, Kind kind, QWidget* parent = nullptr);

    void setLabel(const QString& text);
    QString label() const;
    QLineEdit* input() const { return m_input; }
    QString text() const;
    void clear();

    void setKind(Kind kind);
    // Asks on-screen keyboards and input methods for digits.
    void setNumeric(bool numeric);
    // At most `length` characters; 0 for no limit.
    void setMaxLength(int length);
    // Fixed-width text.
    void setMono(bool mono);
    // The large, centred, widely spaced PIN look.
    void setPinStyle(bool pin);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyHints();
    void applyLetterSpacing();

    QLabel* m_label;
    QLineEdit* m_input;
    Kind m_kind;
    bool m_numeric = false;
    bool m_pinStyle = false;
};

} // namespace tamrel::ui
