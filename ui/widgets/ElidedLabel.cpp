/*
 * Keeps the full text apart from the shown one and cuts it anew on each text change or resize, so
 * widening the label brings characters back.
 */
#include "ui/widgets/ElidedLabel.h"

#include "ui/i18n/LeftToRight.h"

namespace tamrel::ui {

ElidedLabel::ElidedLabel(Isolation isolation, QWidget* parent) : QLabel(parent), m_isolation(isolation)
{
    setMinimumWidth(0);
}

void ElidedLabel::setFullText(const QString& text)
{
    m_full = text;
    // Aligned like the surrounding text, whatever the direction of the value itself.
    setAlignment((isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
    setToolTip(text);
    setAccessibleName(text);
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // A zero width lets layouts shrink the label below its text.
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    // Cut before isolating, so the ellipsis cannot remove the isolation. A width of 1 would give
    // -1, which is raised to 0.
    const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, qMax(0, width() - 2));
    switch (m_isolation) {
    case Isolation::LeftToRight:
        setText(isolateLeftToRight(shown));
        return;
    case Isolation::ByContent:
        setText(isolateByContent(shown));
        return;
    case Isolation::None:
        break;
    }
    setText(shown);
}

} // namespace tamrel::ui

#include "moc_ElidedLabel.cpp"
