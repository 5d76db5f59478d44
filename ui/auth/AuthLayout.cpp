/*
 * Builds the widget tree once in the constructor and afterwards adapts it in place. Signals from
 * the context drive the content: a busy change shows or hides the working line, new messages
 * scroll their line into view, and a dictionary change sets the text again. Resize and font events
 * both lead to applyWidth, which swaps the brand panel for the narrow logo and limits the column.
 * Being shown also triggers the scroll, so a message set beforehand is not missed.
 */
#include "ui/auth/AuthLayout.h"

#include "host/AppConfig.h"
#include "ui/auth/BrandPanel.h"
#include "ui/context/ScreenContext.h"
#include "ui/i18n/LeftToRight.h"
#include "ui/widgets/AuthForm.h"
#include "ui/widgets/LanguageToggle.h"
#include "ui/widgets/LogoBlock.h"
#include "ui/widgets/MessagesLine.h"
#include "ui/widgets/ThemeToggle.h"

#include <QEvent>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tamrel::ui {

// The logo, column, working label and messages line start without a parent; the layouts they are
// put into later give them one.
AuthLayout::AuthLayout(ScreenContext& context, QWidget* screen, QWidget* parent)
    : QWidget(parent), m_context(context), m_screen(screen), m_brand(new BrandPanel(context, this)),
      m_narrowLogo(new LogoBlock(context, false)), m_column(new QWidget), m_working(new QLabel),
      m_messages(new MessagesLine(context))
{
    setObjectName(QStringLiteral("authLayout"));

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 0);
    header->setSpacing(8);
    header->addStretch(1);
    header->addWidget(new LanguageToggle(context));
    header->addWidget(new ThemeToggle(context));

    m_working->setObjectName(QStringLiteral("working"));
    m_working->setProperty("role", QStringLiteral("status"));
    m_working->setWordWrap(true);
    m_working->setVisible(context.busy());
    // Name and version keep their left-to-right order even when the language runs from right to
    // left.
    auto* footer = new QLabel(isolateLeftToRight(host::AppConfig::productName() + u' ' + host::AppConfig::version()));
    footer->setObjectName(QStringLiteral("versionFooter"));
    footer->setProperty("role", QStringLiteral("muted"));
    footer->setAlignment(Qt::AlignHCenter);
    footer->setLayoutDirection(Qt::LeftToRight);

    auto* columnLayout = new QVBoxLayout(m_column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(16);
    columnLayout->addWidget(m_narrowLogo);
    columnLayout->addSpacing(8);
    columnLayout->addWidget(screen);
    columnLayout->addWidget(m_working);
    // The search goes through all descendants of the screen. The messages line must end up in
    // exactly one place, so the column takes it only when there is no form or the form declines
    // it.
    auto* form = screen->findChild<AuthForm*>();
    if (!form || !form->placeMessages(m_messages))
        columnLayout->addWidget(m_messages);
    columnLayout->addSpacing(8);
    columnLayout->addWidget(footer);

    // The column stands in the middle and scrolls when the window is too low for it.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("contentPage"));
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(24, 24, 24, 24);
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(m_column);
    middle->addStretch(1);
    pageLayout->addStretch(1);
    // With 100 parts against 1 on each side the column gets nearly all the width. Once it reaches
    // its maximum width, the two stretches share the rest equally and so centre it.
    pageLayout->addLayout(middle, 100);
    pageLayout->addStretch(1);
    auto* scroll = new QScrollArea;
    m_scroll = scroll;
    scroll->setObjectName(QStringLiteral("contentScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The page grows with the viewport, which gives the stretches above and below the column room
    // to centre it.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(page);

    auto* second = new QWidget;
    second->setObjectName(QStringLiteral("contentArea"));
    auto* secondLayout = new QVBoxLayout(second);
    secondLayout->setContentsMargins(0, 0, 0, 0);
    secondLayout->setSpacing(0);
    secondLayout->addLayout(header);
    secondLayout->addWidget(scroll, 1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The brand panel is the slightly narrower of the two. It asks for no width of its own: a window sized
    // straight from wide to narrow would otherwise keep the sum of both columns' minimums, above 380 px.
    m_brand->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // At 1024 px the shares 9 and 11 come to about 461 and 563 px. While the panel is hidden, the
    // second column takes the whole width.
    layout->addWidget(m_brand, 9);
    layout->addWidget(second, 11);

    connect(&m_context, &ScreenContext::busyChanged, m_working, &QWidget::setVisible);
    connect(&m_context, &ScreenContext::messagesChanged, this, &AuthLayout::revealMessages);
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &AuthLayout::retranslate);
    // The signal reports only later changes, so the first text is set by hand.
    retranslate();
    applyWidth();
    // Focus given to this frame passes on to the screen.
    setFocusProxy(screen);
}

void AuthLayout::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

void AuthLayout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A screen that replaced another may come with its message (an expired second step).
    revealMessages();
}

void AuthLayout::changeEvent(QEvent* event)
{
    // The column's limit is a multiple of the font's pixel size and must be worked out again with
    // a new font.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        applyWidth();
}

void AuthLayout::applyWidth()
{
    // A width of 1023 px shows the logo in the column, 1024 px the brand panel; the two are never
    // switched on together.
    const bool wide = width() >= kWideFrom;
    m_brand->setVisible(wide);
    m_narrowLogo->setVisible(!wide);
    // QFontInfo gives a pixel size even for a font set in points, where QFont::pixelSize() would
    // return -1. A 16 px font limits the column to 28 * 16 = 448 px.
    m_column->setMaximumWidth(kColumnRem * QFontInfo(font()).pixelSize());
}

void AuthLayout::revealMessages()
{
    if (!m_context.lastError() && !m_context.feedback())
        return;
    // Once the line has its place: the layouts settle on the next turn.
    QTimer::singleShot(0, this, [this] {
        // The line counts as visible only if its parents are shown too; otherwise the later
        // showEvent asks again. The scroll leaves 16 px free above or below the line.
        if (m_messages->isVisible())
            m_scroll->ensureWidgetVisible(m_messages, 0, 16);
    });
}

void AuthLayout::retranslate()
{
    m_working->setText(m_context.dictionary().text(QStringLiteral("working")));
}

} // namespace tamrel::ui

#include "moc_AuthLayout.cpp"
