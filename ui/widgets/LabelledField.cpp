/*
 * Stacks a label over a line edit and turns a few switches into the edit's settings. The kind and
 * the numeric flag are stored and feed applyHints, which works out the echo mode and input hints
 * afresh, so their setters can be called in either order. The PIN spacing lives in the edit's
 * font, which is why an event filter watches for font changes and applies it again.
 */
#include "ui/widgets/LabelledField.h"

#include "ui/widgets/LeftToRightInput.h"
#include "ui/widgets/StyleProperty.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tamrel::ui {

namespace {
// QLineEdit's own default when no limit is set.
constexpr int kUnlimited = 32767;
constexpr qreal kPinLetterSpacing = 12;
} // namespace

LabelledField::LabelledField(const QString& id, Kind kind, QWidget* parent)
    : QWidget(parent), m_label(new QLabel(this)), m_input(new QLineEdit(this)), m_kind(kind)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_label);
    layout->addWidget(m_input);

    // With a buddy set, a single ampersand in a plain label text marks a shortcut key that moves
    // focus to the input.
    m_label->setBuddy(m_input);
    m_label->setWordWrap(true);
    m_input->setObjectName(id);
    // Emails, passwords and codes read left to right whatever the page's direction.
    keepLeftToRight(m_input);
    applyHints();
    m_input->installEventFilter(this);
}

void LabelledField::setLabel(const QString& text)
{
    m_label->setText(text);
    m_input->setAccessibleName(text);
}

QString LabelledField::label() const
{
    return m_label->text();
}

QString LabelledField::text() const
{
    return m_input->text();
}

void LabelledField::clear()
{
    m_input->clear();
}

void LabelledField::setKind(Kind kind)
{
    m_kind = kind;
    applyHints();
}

void LabelledField::setNumeric(bool numeric)
{
    m_numeric = numeric;
    applyHints();
}

void LabelledField::setMaxLength(int length)
{
    // Negative lengths lift the limit as 0 does. Text already longer than a new limit is cut to it
    // by QLineEdit.
    m_input->setMaxLength(length > 0 ? length : kUnlimited);
}

void LabelledField::setMono(bool mono)
{
    setStyleProperty(m_input, "mono", mono);
}

void LabelledField::setPinStyle(bool pin)
{
    // Stored before the style property is set: if that changes the font, the event filter runs
    // applyLetterSpacing at once, and it reads this flag.
    m_pinStyle = pin;
    setStyleProperty(m_input, "pinInput", pin);
    // Called directly as well, since no event comes when the font stays the same.
    applyLetterSpacing();
    m_input->setAlignment((pin ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
}

bool LabelledField::eventFilter(QObject* watched, QEvent* event)
{
    // The style sheet sets the input's font anew whenever it polishes it.
    if (watched == m_input && event->type() == QEvent::FontChange)
        applyLetterSpacing();
    return QWidget::eventFilter(watched, event);
}

void LabelledField::applyLetterSpacing()
{
    // Style sheets cannot space letters; the font can.
    const qreal spacing = m_pinStyle ? kPinLetterSpacing : 0;
    QFont font = m_input->font();
    // setFont below raises another FontChange, which leads back here through eventFilter; this
    // return ends the loop once the spacing is right.
    if (font.letterSpacing() == spacing && font.letterSpacingType() == QFont::AbsoluteSpacing)
        return;
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    m_input->setFont(font);
}

void LabelledField::applyHints()
{
    m_input->setEchoMode(m_kind == Kind::Password ? QLineEdit::Password : QLineEdit::Normal);
    // Starting from none drops the hints of the previous kind. Email with the numeric flag ends up
    // with the email, no-uppercase and digits hints together.
    Qt::InputMethodHints hints = Qt::ImhNone;
    if (m_kind == Kind::Email)
        hints |= Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase;
    if (m_kind == Kind::Password)
        hints |= Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhHiddenText;
    if (m_numeric)
        hints |= Qt::ImhDigitsOnly;
    m_input->setInputMethodHints(hints);
}

} // namespace tamrel::ui

#include "moc_LabelledField.cpp"
