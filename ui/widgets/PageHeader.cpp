/*
 * Stacks a title and subtitle in one grid cell and keeps a strip of actions beside or below them.
 * resizeEvent compares the window's width with the limit and calls placeActions only when the
 * answer changes, with m_wide holding the last one.
 */
#include "ui/widgets/PageHeader.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tamrel::ui {
namespace {

constexpr int kWideWindow = 768;

} // namespace

PageHeader::PageHeader(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pageHeader"));
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    m_title->setProperty("role", QStringLiteral("title"));
    m_title->setWordWrap(true);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("pageSubtitle"));
    m_subtitle->setProperty("role", QStringLiteral("subtitle"));
    m_subtitle->setWordWrap(true);
    m_subtitle->hide();
    m_actions = new QWidget(this);
    auto* actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    // Stays hidden until addAction puts something in it, so an empty strip takes no grid spacing.
    m_actions->hide();

    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(16);
    m_grid->setVerticalSpacing(12);
    m_grid->addLayout(titles, 0, 0);
    // The titles take the spare width, which pushes the actions to the far edge.
    m_grid->setColumnStretch(0, 1);
    placeActions();
}

void PageHeader::setTitle(const QString& title)
{
    m_title->setText(title);
    m_title->setAccessibleName(title);
}

void PageHeader::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void PageHeader::addAction(QWidget* action)
{
    m_actions->layout()->addWidget(action);
    m_actions->show();
}

void PageHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The window is measured, not the header: a 600 px header in a 900 px window counts as wide.
    // At 767 px the actions go below, at 768 beside.
    const bool wide = window()->width() >= kWideWindow;
    if (wide != m_wide) {
        m_wide = wide;
        placeActions();
    }
}

void PageHeader::placeActions()
{
    m_grid->removeWidget(m_actions);
    // Without AlignAbsolute, AlignLeft means the leading side, so the lower position mirrors in
    // right-to-left layouts.
    if (m_wide)
        m_grid->addWidget(m_actions, 0, 1, Qt::AlignTop);
    else
        m_grid->addWidget(m_actions, 1, 0, Qt::AlignLeft);
}

} // namespace tamrel::ui

#include "moc_PageHeader.cpp"
