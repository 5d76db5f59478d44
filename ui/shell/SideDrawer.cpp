/*
 * Lays a dimmed overlay with a sliding panel over the parent and keeps keyboard focus inside it
 * while a pane is open. show() stores the pane, swaps the content widget and calls setOpen(),
 * which remembers the focus, installs an application-wide event filter and starts the animations;
 * close() undoes this. User gestures only emit closeRequested(), so the drawer stays open until
 * its owner calls close(). The margins follow the layout direction and the scroll bars, which the
 * same event filter watches.
 */
#include "ui/shell/SideDrawer.h"

#include "ui/context/ScreenContext.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Palette.h"

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tamrel::ui {
namespace {

constexpr int kNarrowWindow = 640;
constexpr qreal kMaxWidthRem = 32;
constexpr int kSlideMs = 240;
constexpr int kFadeMs = 180;
constexpr int kMargin = 20; // the panel's inner margin at the sides

} // namespace

SideDrawer::SideDrawer(ScreenContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("sideDrawer"));
    // paintEvent() draws only the translucent overlay, so the frame behind has to show through.
    setAttribute(Qt::WA_NoSystemBackground);
    hide();

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("drawerPanel"));
    m_panel->setProperty("role", QStringLiteral("drawer"));
    m_panel->setAccessibleDescription(QStringLiteral("dialog"));
    m_close = new QPushButton(m_panel);
    m_close->setObjectName(QStringLiteral("close"));
    m_close->setProperty("variant", QStringLiteral("icon"));
    m_close->setIconSize(QSize(20, 20));
    connect(m_close, &QPushButton::clicked, this, &SideDrawer::closeRequested);
    m_message = new QLabel(m_panel);
    m_message->setObjectName(QStringLiteral("drawerMessage"));
    m_message->setWordWrap(true);
    m_message->hide();

    auto* top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(m_close);
    auto* messageRow = new QHBoxLayout;
    messageRow->addWidget(m_message);
    m_headerRows = {top, messageRow};
    auto* column = new QVBoxLayout(m_panel);
    m_column = column;
    // Needs m_column and m_headerRows, both set just above. There is no content yet, so its call
    // to fitScrollAreas() returns at once.
    placeMargins();
    column->setSpacing(12);
    column->addLayout(top);
    column->addLayout(messageRow);
    m_contentLayout = new QVBoxLayout;
    // Keeps the close button and message at the top while the pane has no content.
    m_contentLayout->addStretch();
    column->addLayout(m_contentLayout, 1);

    // Animates the position only; setOpen() gives the panel its size beforehand.
    m_slide = new QPropertyAnimation(m_panel, "pos", this);
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);

    if (parent)
        parent->installEventFilter(this);
    retranslate();
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &SideDrawer::retranslate);
    connect(&m_context, &ScreenContext::themeChanged, this, &SideDrawer::retranslate);
}

SideDrawer::~SideDrawer()
{
    // The filter sits on the application while a pane is open, so a drawer destroyed in that state
    // takes it off itself.
    if (m_pane.isOpen())
        qApp->removeEventFilter(this);
}

void SideDrawer::retranslate()
{
    const QString label = m_context.dictionary().text(QStringLiteral("close"));
    m_close->setAccessibleName(label);
    m_close->setToolTip(label);
    // The icon is drawn in a theme colour, which is why a theme change also leads here.
    m_close->setIcon(makeIcon(IconName::Close, paletteColor(ColorRole::Foreground, m_context.isDarkTheme())));
    update();
}

void SideDrawer::show(const Pane& pane, const QString& title, QWidget* content)
{
    if (!pane.isOpen()) {
        close();
        return;
    }
    m_pane = pane;
    m_panel->setAccessibleName(title);
    // Takes over the content: a different pointer, null included, deletes the previous widget, so
    // callers must not reuse one they replaced. Passing the same pointer keeps the widget and its
    // state and renews only the pane and title.
    if (m_content != content) {
        delete m_content.data();
        m_content = content;
        if (content)
            m_contentLayout->insertWidget(0, content, 1);
        fitScrollAreas();
    }
    setOpen(true);
}

void SideDrawer::placeMargins()
{
    // The column reaches the end edge so that a pane's scroll bar stands there; the rows above the pane keep
    // the margin on their own. Layout margins are not mirrored: the end is the left in right-to-left.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    m_column->setContentsMargins(rightToLeft ? 0 : kMargin, 12, rightToLeft ? kMargin : 0, 20);
    for (QBoxLayout* row : std::as_const(m_headerRows))
        row->setContentsMargins(rightToLeft ? kMargin : 0, 0, rightToLeft ? 0 : kMargin, 0);
    fitScrollAreas();
}

void SideDrawer::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        placeMargins();
}

void SideDrawer::fitScrollAreas()
{
    if (!m_content)
        return;
    // findChildren() does not return the widget it is called on, so content that is itself the
    // scroll area is added by hand below.
    QList<QScrollArea*> areas = m_content->findChildren<QScrollArea*>(QStringLiteral("paneScroll"));
    if (auto* own = qobject_cast<QScrollArea*>(m_content.data()); own && own->objectName() == u"paneScroll")
        areas.prepend(own);
    for (QScrollArea* area : std::as_const(areas)) {
        QScrollBar* bar = area->verticalScrollBar();
        // Repeated calls are harmless: Qt moves a filter that is already installed instead of
        // adding it twice.
        bar->installEventFilter(this);
        QWidget* scrolled = area->widget();
        if (!scrolled)
            continue;
        // The bar takes its width out of the margin while it shows.
        const int end = kMargin - (bar->isVisibleTo(area) ? bar->sizeHint().width() : 0);
        // With the margin of 20, a visible bar 14 px wide leaves 6 px beside the pane, and a
        // hidden bar leaves all 20, so the text keeps its width either way.
        const bool rightToLeft = area->layoutDirection() == Qt::RightToLeft;
        scrolled->setContentsMargins(rightToLeft ? end : 0, 0, rightToLeft ? 0 : end, 0);
    }
}

void SideDrawer::close()
{
    // Cleared first, because eventFilter() pulls focus back only while a pane is open. Deleting
    // the focused content would otherwise send focus to the close button.
    m_pane = Pane{};
    delete m_content.data();
    setOpen(false);
}

void SideDrawer::setMessage(const std::optional<DrawerMessage>& message)
{
    m_message->setVisible(message.has_value());
    if (!message)
        return;
    const bool error = message->tone == DrawerMessage::Tone::Error;
    m_message->setText(message->text);
    m_message->setAccessibleName(message->text);
    m_message->setProperty("role", error ? QStringLiteral("danger") : QStringLiteral("success"));
    // A style sheet does not re-evaluate its property selectors when a dynamic property changes;
    // unpolish and polish make the new role take effect.
    m_message->style()->unpolish(m_message);
    m_message->style()->polish(m_message);
    // Sent after the accessible name is set, so a screen reader that reacts finds the new text.
    // Errors go out as alerts, successes as a plain name change.
    QAccessibleEvent announcement(m_message, error ? QAccessible::Alert : QAccessible::NameChanged);
    QAccessible::updateAccessibility(&announcement);
}

void SideDrawer::setOpen(bool open)
{
    // Moving from one pane to another while open stops here, so the slide does not replay and
    // m_returnFocus still names the widget from before the first opening.
    if (open == isVisible())
        return;
    if (open) {
        m_returnFocus = QApplication::focusWidget();
        // The overlay must have its size before panelGeometry() runs, which works from width() and
        // height().
        if (parentWidget())
            setGeometry(parentWidget()->rect());
        QWidget::show();
        raise();
        qApp->installEventFilter(this);
        const QRect target = panelGeometry();
        m_panel->setGeometry(target);
        if (reducedMotion()) {
            m_dim = 1.0;
        } else {
            // From just beyond the end side: the right in left-to-right, the left in right-to-left.
            const int offscreen = isRightToLeft() ? -target.width() : width();
            // In a window 1000 px wide with a 512 px panel, x runs from 1000 to 488 in
            // left-to-right and from -512 to 0 in right-to-left.
            m_slide->setStartValue(QPoint(offscreen, 0));
            m_slide->setEndValue(target.topLeft());
            m_slide->start();
            auto* fade = new QVariantAnimation(this);
            fade->setDuration(kFadeMs);
            fade->setStartValue(0.0);
            fade->setEndValue(1.0);
            connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
                m_dim = value.toReal();
                update();
            });
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        }
        m_close->setFocus(Qt::PopupFocusReason);
    } else {
        qApp->removeEventFilter(this);
        m_slide->stop();
        QWidget::hide();
        // The guarded pointer is null if that widget was deleted while the drawer was open.
        if (m_returnFocus)
            m_returnFocus->setFocus(Qt::PopupFocusReason);
        m_returnFocus = nullptr;
    }
}

QRect SideDrawer::panelGeometry() const
{
    const int full = width();
    // With a rem of 16 px the cap is 32 * 16 = 512: a 1000 px window gets a 512 px panel at x =
    // 488, a 639 px window a panel of its full width. Larger text raises the cap, and qMin keeps
    // the panel inside the window.
    const int drawerWidth = full < kNarrowWindow
                                ? full
                                : qMin(full, qRound(kMaxWidthRem * remPixels(textSizeFactor(m_context.fontSize()))));
    const int x = isRightToLeft() ? 0 : full - drawerWidth;
    return {x, 0, drawerWidth, height()};
}

bool SideDrawer::eventFilter(QObject* watched, QEvent* event)
{
    // Later, not now: a bar also hides while its pane is being deleted.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && qobject_cast<QScrollBar*>(watched))
        QMetaObject::invokeMethod(this, &SideDrawer::fitScrollAreas, Qt::QueuedConnection);
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        setGeometry(parentWidget()->rect());
        // A running slide aims at the position for the old width and would move the panel back
        // there.
        m_slide->stop();
        m_panel->setGeometry(panelGeometry());
    }
    // Modal: focus that wanders outside the panel (Tab past its last control) comes back to it.
    if (event->type() == QEvent::FocusIn && m_pane.isOpen()) {
        // Only widgets of this window are pulled back, so a separate dialog or popup keeps its own
        // focus.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == window() && !m_panel->isAncestorOf(widget) && widget != m_panel)
            m_close->setFocus(Qt::TabFocusReason);
    }
    if (event->type() == QEvent::KeyPress && m_pane.isOpen()) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // Caught ahead of the focused widget, so a field that handles Escape itself cannot keep
        // the drawer open; returning true ends the event here.
        if (key->key() == Qt::Key_Escape && widget && widget->window() == window()) {
            Q_EMIT closeRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SideDrawer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), overlayColor(m_dim));
}

void SideDrawer::mousePressEvent(QMouseEvent* event)
{
    // Presses the panel's own widgets leave unhandled reach here too; only the overlay closes.
    event->accept();
    if (!m_panel->geometry().contains(event->position().toPoint()))
        Q_EMIT closeRequested();
}

void SideDrawer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tamrel::ui

#include "moc_SideDrawer.cpp"
