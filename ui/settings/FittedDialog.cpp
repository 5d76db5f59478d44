/*
 * Gives a dialog a heading, a scrolling body and a footer, and ties its size and place to its
 * parent window. fitToWindow does the sizing each time the dialog is shown and, through an event
 * filter on the parent, whenever the parent moves or is resized while the dialog is visible. Tall
 * content scrolls, while the heading and footer stay in view.
 */
#include "ui/settings/FittedDialog.h"

#include "ui/widgets/StyleProperty.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tamrel::ui {
namespace {

// Wide enough for a table of a few columns, and no wider: a dialog as wide as a large window reads badly.
constexpr int kWidestEm = 34;
// An em here is the height of the dialog's font: at 20 px the limits are 680 px wide and 880 px
// tall.
constexpr int kTallestEm = 44;
constexpr int kWindowMargin = 12;

} // namespace

// The parent becomes the top-level window of the widget given, since that window is what
// fitToWindow measures and the filter watches.
FittedDialog::FittedDialog(QWidget* parent) : QDialog(parent ? parent->window() : nullptr)
{
    setWindowModality(Qt::WindowModal);
    setStyleProperty(this, "role", QStringLiteral("card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("dialogHeading"));
    m_heading->setProperty("role", QStringLiteral("heading"));
    m_heading->setWordWrap(true);
    m_heading->setAccessibleName(QString());
    column->addWidget(m_heading);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(m_scroll);
    m_body = new QVBoxLayout(content);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(12);
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);

    m_footer = new QHBoxLayout;
    m_footer->setSpacing(8);
    m_footer->addStretch();
    column->addLayout(m_footer);

    if (parentWidget())
        parentWidget()->installEventFilter(this);
}

void FittedDialog::setHeading(const QString& text)
{
    m_heading->setText(text);
    setWindowTitle(text);
    setAccessibleName(text);
}

void FittedDialog::fitToWindow()
{
    QWidget* window = parentWidget();
    if (!window)
        return;
    setLayoutDirection(window->layoutDirection());
    const int em = fontMetrics().height();
    const QRect area = window->geometry();
    // For a window of 1000 by 700 px and an em of 20, the width is min(976, 680) = 680 and the
    // height min(676, 880) = 676.
    const int width = std::min(area.width() - 2 * kWindowMargin, kWidestEm * em);
    const int height = std::min(area.height() - 2 * kWindowMargin, kTallestEm * em);
    setMinimumSize(0, 0);
    // A window under 24 px would give a negative size, hence the floor of 0.
    setFixedSize(std::max(width, 0), std::max(height, 0));
    move(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2);
}

void FittedDialog::showEvent(QShowEvent* event)
{
    fitToWindow();
    QDialog::showEvent(event);
}

bool FittedDialog::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden dialog can skip this, as showEvent fits it anyway.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Move) && isVisible())
        fitToWindow();
    return QDialog::eventFilter(watched, event);
}

} // namespace tamrel::ui

#include "moc_FittedDialog.cpp"
