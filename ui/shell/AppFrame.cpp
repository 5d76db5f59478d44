/*
 * Builds the sidebar layout and the bar layout once and shows one of them according to the frame's
 * width. Each tab has a button in both navigations, kept in two hashes under the tab's name.
 * setTabs() rebuilds these buttons, setCurrentTab() marks one in each navigation, and
 * retranslate() fills in texts, icons and colours. Choosing a tab only emits tabRequested();
 * m_current changes when setCurrentTab() is called.
 */
#include "ui/shell/AppFrame.h"

#include "ui/context/ScreenContext.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/widgets/ChoiceButton.h"
#include "ui/widgets/ElidedLabel.h"
#include "ui/widgets/LanguageToggle.h"
#include "ui/widgets/LogoBlock.h"
#include "ui/widgets/ThemeToggle.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace tamrel::ui {
namespace {

constexpr int kSidebarWidth = 264;
constexpr int kTopBarHeight = 64;

// A name not listed here gets the vault icon, so a new tab needs its own branch to look different.
IconName tabIcon(const QString& tab)
{
    if (tab == QLatin1String("generator"))
        return IconName::Key;
    if (tab == QLatin1String("teams"))
        return IconName::People;
    if (tab == QLatin1String("settings"))
        return IconName::Gear;
    return IconName::Vault;
}

// Qt matches style sheet rules on a dynamic property when a widget is polished, so a changed
// property shows only after this.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

AppFrame::AppFrame(ScreenContext& context, QWidget* content, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("appFrame"));
    // Both builders must run before the first retranslate(), which writes to the labels and
    // buttons they create.
    m_sidebar = buildSidebar();
    m_sidebarEdge = new QFrame(this);
    m_sidebarEdge->setProperty("role", QStringLiteral("sidebarEdge"));
    m_sidebarEdge->setFixedWidth(1);
    m_topBar = buildTopBar();
    m_bottomNav = new QFrame(this);
    m_bottomNav->setObjectName(QStringLiteral("bottomNav"));
    m_bottomNav->setProperty("role", QStringLiteral("bottomNav"));
    m_bottomColumns = new QHBoxLayout(m_bottomNav);
    m_bottomColumns->setContentsMargins(4, 4, 4, 4);
    m_bottomColumns->setSpacing(0);
    // One exclusive group per navigation: in a shared group a tab's sidebar row and its bottom
    // button could not both be checked.
    m_navGroup = new QButtonGroup(this);
    m_navGroup->setExclusive(true);
    m_bottomGroup = new QButtonGroup(this);
    m_bottomGroup->setExclusive(true);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_topBar);
    column->addWidget(content, 1);
    column->addWidget(m_bottomNav);

    // The sidebar comes first, so it stands at the start side in either direction.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_sidebar);
    row->addWidget(m_sidebarEdge);
    row->addLayout(column, 1);

    // The member starts as true and setWide() returns when nothing changes, so without this line
    // the first setWide(true) would leave the top bar and bottom navigation visible beside the
    // sidebar.
    m_wide = false;
    setWide(true);
    retranslate();
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &AppFrame::retranslate);
    // A theme change needs the same pass, because the icons are drawn in palette colours and do
    // not follow the theme by themselves.
    connect(&m_context, &ScreenContext::themeChanged, this, &AppFrame::retranslate);
}

// Creates the navigation empty and the labels without text; rebuildNavigation() and retranslate()
// fill them.
QFrame* AppFrame::buildSidebar()
{
    auto* sidebar = new QFrame(this);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setProperty("role", QStringLiteral("sidebar"));
    sidebar->setFixedWidth(kSidebarWidth);

    m_navigation = new QWidget(sidebar);
    m_navigation->setObjectName(QStringLiteral("navigation"));
    m_navigationRows = new QVBoxLayout(m_navigation);
    m_navigationRows->setContentsMargins(0, 0, 0, 0);
    m_navigationRows->setSpacing(4);

    auto* rule = new QFrame(sidebar);
    rule->setProperty("role", QStringLiteral("rule"));
    rule->setFixedHeight(1);

    m_badge = new QLabel(sidebar);
    m_badge->setObjectName(QStringLiteral("accountBadge"));
    m_badge->setProperty("role", QStringLiteral("badge"));
    m_badge->setAlignment(Qt::AlignCenter);
    m_accountWord = new QLabel(sidebar);
    m_accountWord->setProperty("role", QStringLiteral("muted"));
    auto* email = new ElidedLabel(ElidedLabel::Isolation::LeftToRight, sidebar);
    email->setObjectName(QStringLiteral("accountEmail"));
    // Kept as a plain QLabel pointer, but it must point to an ElidedLabel: retranslate() casts it
    // back without a check.
    m_accountEmail = email;
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(m_accountWord);
    names->addWidget(m_accountEmail);
    auto* account = new QHBoxLayout;
    account->setSpacing(10);
    account->addWidget(m_badge);
    account->addLayout(names, 1);

    auto* toggles = new QHBoxLayout;
    toggles->setSpacing(8);
    toggles->addWidget(new LanguageToggle(m_context, sidebar), 1);
    toggles->addWidget(new ThemeToggle(m_context, sidebar));

    m_lock = new QPushButton(sidebar);
    m_lock->setObjectName(QStringLiteral("lockNow"));
    m_lock->setProperty("variant", QStringLiteral("nav"));
    connect(m_lock, &QPushButton::clicked, this, &AppFrame::lockRequested);
    m_signOut = new QPushButton(sidebar);
    m_signOut->setObjectName(QStringLiteral("signOut"));
    m_signOut->setProperty("variant", QStringLiteral("nav"));
    m_signOut->setProperty("danger", true);
    connect(m_signOut, &QPushButton::clicked, this, &AppFrame::signOutRequested);

    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(16, 20, 16, 16);
    column->setSpacing(12);
    column->addWidget(new LogoBlock(m_context, true, sidebar));
    column->addSpacing(12);
    column->addWidget(m_navigation);
    // The stretch holds the navigation at the top and pushes the account row, toggles and buttons
    // to the bottom.
    column->addStretch();
    column->addWidget(rule);
    column->addLayout(account);
    column->addLayout(toggles);
    column->addWidget(m_lock);
    column->addWidget(m_signOut);
    return sidebar;
}

// Has a theme toggle and a lock button of its own, since those in the sidebar are hidden in this
// layout. Both lock buttons emit the same lockRequested().
QFrame* AppFrame::buildTopBar()
{
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("topBar"));
    bar->setProperty("role", QStringLiteral("topbar"));
    bar->setFixedHeight(kTopBarHeight);
    m_topLock = new QPushButton(bar);
    m_topLock->setObjectName(QStringLiteral("lockNowIcon"));
    m_topLock->setProperty("variant", QStringLiteral("icon"));
    m_topLock->setIconSize(QSize(20, 20));
    connect(m_topLock, &QPushButton::clicked, this, &AppFrame::lockRequested);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 12, 0);
    row->addWidget(new LogoBlock(m_context, false, bar));
    row->addStretch();
    row->addWidget(new ThemeToggle(m_context, bar));
    row->addWidget(m_topLock);
    return bar;
}

void AppFrame::setTabs(const QStringList& tabs)
{
    // An unchanged list keeps its buttons, and with them the keyboard focus. The comparison
    // includes the order, so the same tabs in another order are rebuilt.
    if (tabs == m_tabs)
        return;
    m_tabs = tabs;
    rebuildNavigation();
}

// A tab without a button yet is remembered, and rebuildNavigation() marks it once setTabs() brings
// it, so the two calls may come in either order. Checking a button makes its exclusive group
// uncheck the previous one.
void AppFrame::setCurrentTab(const QString& tab)
{
    // Set before the buttons are checked, so their toggled signals do not ask for the tab again.
    m_current = tab;
    for (auto it = m_navButtons.begin(); it != m_navButtons.end(); ++it) {
        it.value()->setProperty("current", it.key() == tab);
        if (it.key() == tab)
            it.value()->setChecked(true);
        repolish(it.value());
    }
    for (auto it = m_bottomButtons.begin(); it != m_bottomButtons.end(); ++it) {
        const bool current = it.key() == tab;
        it.value()->setProperty("current", current);
        if (current)
            it.value()->setChecked(true);
        // The name label carries its own "current" property for the style, so it is repolished
        // separately from its button.
        QLabel* name = it.value()->findChild<QLabel*>(QStringLiteral("tabName"));
        name->setProperty("current", current);
        repolish(name);
        repolish(it.value());
    }
    // Icon colours and the screen reader's description depend on the current tab, so they are
    // redone here.
    retranslate();
}

void AppFrame::setEmail(const QString& email)
{
    m_email = email;
    retranslate();
}

void AppFrame::rebuildNavigation()
{
    // Deleting a button also takes it out of its layout and its button group, so only the hashes
    // need clearing.
    qDeleteAll(m_navButtons);
    m_navButtons.clear();
    qDeleteAll(m_bottomButtons);
    m_bottomButtons.clear();
    // Toggled, not clicked: the keyboard and assistive technology check a tab without a click.
    const auto request = [this](const QString& tab) {
        // Each button gets its own copy of `tab`, while m_current is read when the signal comes.
        // Going from "generator" to "teams" toggles two buttons: the first reports false and is
        // ignored, the second reports true and makes the one request.
        return [this, tab](bool checked) {
            if (checked && tab != m_current)
                Q_EMIT tabRequested(tab);
        };
    };
    for (const QString& tab : std::as_const(m_tabs)) {
        auto* row = new ChoiceButton(ChoiceButton::Role::Tab, m_navigation);
        // The prefixes keep a tab's two buttons apart: "nav-teams" in the sidebar, "tab-teams" at
        // the bottom.
        row->setObjectName(QStringLiteral("nav-") + tab);
        row->setProperty("variant", QStringLiteral("nav"));
        row->setIconSize(QSize(18, 18));
        m_navGroup->addButton(row);
        connect(row, &QPushButton::toggled, this, request(tab));
        m_navigationRows->addWidget(row);
        m_navButtons.insert(tab, row);

        // The icon above its name, laid out inside the button, which has no text of its own.
        auto* column = new ChoiceButton(ChoiceButton::Role::Tab, m_bottomNav);
        column->setObjectName(QStringLiteral("tab-") + tab);
        column->setProperty("variant", QStringLiteral("bottomTab"));
        column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* inner = new QVBoxLayout(column);
        inner->setContentsMargins(2, 4, 2, 4);
        inner->setSpacing(2);
        auto* glyph = new QLabel(column);
        // setCurrentTab() and retranslate() look up the labels by these object names and use the
        // result without a null test, so the names must match there.
        glyph->setObjectName(QStringLiteral("tabIcon"));
        glyph->setAlignment(Qt::AlignCenter);
        auto* name = new QLabel(column);
        name->setObjectName(QStringLiteral("tabName"));
        name->setProperty("role", QStringLiteral("tabName"));
        name->setAlignment(Qt::AlignCenter);
        for (QLabel* label : {glyph, name}) {
            // The labels lie over the button, so they let the mouse through and a press on the
            // icon or name reaches it.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            inner->addWidget(label);
        }
        m_bottomGroup->addButton(column);
        connect(column, &QPushButton::toggled, this, request(tab));
        m_bottomColumns->addWidget(column, 1);
        m_bottomButtons.insert(tab, column);
    }
    // The new buttons have no mark, and the sidebar rows no text or icon. This call marks the
    // current tab and ends in retranslate(), which supplies the rest.
    setCurrentTab(m_current);
}

// Expects a button in both hashes for every entry of m_tabs, which is why setTabs() rebuilds the
// navigation directly after storing the list.
void AppFrame::retranslate()
{
    const Dictionary& texts = m_context.dictionary();
    const bool dark = m_context.isDarkTheme();
    m_navigation->setAccessibleName(texts.text(QStringLiteral("navLabel")));
    m_bottomNav->setAccessibleName(texts.text(QStringLiteral("navLabel")));
    for (const QString& tab : std::as_const(m_tabs)) {
        const bool current = tab == m_current;
        const QString name = texts.text(QStringLiteral("tabs.") + tab);
        const QColor navColor = paletteColor(current ? ColorRole::OnSoft : ColorRole::MutedForeground, dark);
        QPushButton* row = m_navButtons.value(tab);
        row->setText(name);
        row->setIcon(makeIcon(tabIcon(tab), navColor));
        // Screen readers hear which row is the current page.
        row->setAccessibleDescription(current ? QStringLiteral("current page") : QString());
        QPushButton* column = m_bottomButtons.value(tab);
        // The button has no text for a screen reader to read, so the name is given to it as well
        // as to the visible label.
        column->setAccessibleName(name);
        column->findChild<QLabel*>(QStringLiteral("tabName"))->setText(name);
        // Drawn for the screen's pixel ratio to stay sharp: at a ratio of 2 the 20 by 20 icon has
        // 40 by 40 pixels.
        column->findChild<QLabel*>(QStringLiteral("tabIcon"))
            ->setPixmap(
                makeIcon(tabIcon(tab), paletteColor(current ? ColorRole::Primary : ColorRole::MutedForeground, dark))
                    .pixmap(QSize(20, 20), devicePixelRatioF()));
    }
    m_accountWord->setText(texts.text(QStringLiteral("account")));
    // The badge is the first character in upper case; while no email is set it stays empty.
    m_badge->setText(m_email.left(1).toUpper());
    static_cast<ElidedLabel*>(m_accountEmail)->setFullText(m_email);

    const QString lock = texts.text(QStringLiteral("lockNow"));
    const QColor muted = paletteColor(ColorRole::MutedForeground, dark);
    m_lock->setText(lock);
    m_lock->setIcon(makeIcon(IconName::Lock, muted));
    m_topLock->setIcon(makeIcon(IconName::Lock, paletteColor(ColorRole::Foreground, dark)));
    // This button shows an icon only, so its words go to the accessible name and the tool tip.
    m_topLock->setAccessibleName(lock);
    m_topLock->setToolTip(lock);
    m_signOut->setText(texts.text(QStringLiteral("signOut")));
    // The exit arrow points to the reading end.
    m_signOut->setIcon(makeIcon(IconName::Exit, muted, texts.isRightToLeft()));
}

void AppFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The event carries the new width: 1023 gives the bars, 1024 the sidebar.
    setWide(event->size().width() >= kWideWindow);
}

// Resizing calls this at every step, and the early return leaves the widgets alone until the limit
// is crossed. The content sits in the same column in both layouts, so a switch changes only the
// visibility of the parts around it.
void AppFrame::setWide(bool wide)
{
    if (wide == m_wide)
        return;
    m_wide = wide;
    m_sidebar->setVisible(wide);
    m_sidebarEdge->setVisible(wide);
    m_topBar->setVisible(!wide);
    m_bottomNav->setVisible(!wide);
}

} // namespace tamrel::ui

#include "moc_AppFrame.cpp"
