#pragma once

#include <QHash>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

namespace tamrel::ui {

class ScreenContext;

// The layout of the unlocked frame around its content. From 1024 px: a 264 px sidebar at the start side
// (logo with company line; the navigation with one row per tab, the current one marked; the account row;
// language and theme toggles; lock; sign out). Below: a 64 px top bar (logo, theme toggle, lock) and a
// bottom navigation of equal columns. Switches layout on resize. Main thread only.
class AppFrame : public QWidget
{
    Q_OBJECT

public:
    // Takes ownership of `content`.
    AppFrame(ScreenContext& context, QWidget* content, QWidget* parent = nullptr);

    void setTabs(const QStringList& tabs);
    void setCurrentTab(const QString& tab);
    void setEmail(const QString& email);
    bool isWide() const { return m_wide; }

    static constexpr int kWideWindow = 1024;

Q_SIGNALS:
    void tabRequested(const QString& tab);
    void lockRequested();
    void signOutRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QFrame* buildSidebar();
    QFrame* buildTopBar();
    void rebuildNavigation();
    void retranslate();
    void setWide(bool wide);

    ScreenContext& m_context;
    QStringList m_tabs;
    QString m_current;
    QString m_email;
    bool m_wide = true;

    QFrame* m_sidebar = nullptr;
    QFrame* m_sidebarEdge = nullptr;
    QWidget* m_navigation = nullptr;
    QVBoxLayout* m_navigationRows = nullptr;
    QHash<QString, QPushButton*> m_navButtons;
    QButtonGroup* m_navGroup = nullptr;
    QLabel* m_badge = nullptr;
    QLabel* m_accountWord = nullptr;
    QLabel* m_accountEmail = nullptr;
    QPushButton* m_lock = nullptr;
    QPushButton* m_signOut = nullptr;

    QFrame* m_topBar = nullptr;
    QPushButton* m_topLock = nullptr;
    QFrame* m_bottomNav = nullptr;
    QHBoxLayout* m_bottomColumns = nullptr;
    QHash<QString, QPushButton*> m_bottomButtons;
    QButtonGroup* m_bottomGroup = nullptr;
};

} // namespace tamrel::ui
