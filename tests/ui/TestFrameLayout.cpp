// The vault frame's geometry at the window's default and smallest sizes, with the real fonts and style sheet:
// each tab's page takes the height of its own content, and the controls a page or pane is for stand in view;
// and its navigation as a screen reader drives it, in the sidebar and in the narrow layout's bottom bar.

#include "tests/support/EngineFixture.h"
#include "tests/ui/AccessibleDriver.h"
#include "tests/ui/HostFixture.h"
#include "ui/context/PreferenceStore.h"
#include "ui/context/RootContext.h"
#include "ui/i18n/DictionaryFiles.h"
#include "ui/shell/SideDrawer.h"
#include "ui/shell/VaultShell.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace tamrel;
using namespace tamrel::test;
using namespace Qt::StringLiterals;

namespace {

// The unlocked frame over a real engine and the scripted server, refreshed once, at `size`.
struct ShownFrame
{
    HostFixture host{u"framelayout"_s};
    Fixture fixture;
    ui::RootContext root{ui::DictionaryFiles::embedded()};
    std::unique_ptr<ui::VaultShell> shell;

    ShownFrame(const QString& lang, QSize size, const QString& textSize = u"default"_s,
               const QJsonObject& items = itemsAnswer())
    {
        fixture.startUnlocked(items);
        root.setLanguage(lang);
        root.setFontSize(textSize);
        root.setEngine(std::move(fixture.engine));
        shell = std::make_unique<ui::VaultShell>(root, host.bridge);
        QSignalSpy refreshed(shell.get(), &ui::VaultShell::refreshed);
        shell->resize(size);
        shell->show();
        QTRY_COMPARE(refreshed.size(), 1);
        settle();
    }

    // The settings page asks the host whenever it is shown, and the answers arrive on later turns of the
    // event loop: let them arrive while the page lives, or their coroutines are never finished.
    ~ShownFrame()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    template <typename T = QWidget> T* child(const QString& name) const
    {
        T* found = shell->findChild<T*>(name);
        if (!found)
            qFatal("no child named %s", qPrintable(name));
        return found;
    }

    static void settle() { QTest::qWait(30); }
};

// Whether `widget` is drawn whole: not clipped by a scrolling viewport, the drawer's edge or the window's.
bool wholeInView(const QWidget* widget)
{
    return widget->isVisible() && widget->visibleRegion().boundingRect() == widget->rect();
}

} // namespace

class TestFrameLayout : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;

private Q_SLOTS:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8()); }

    void eachPageIsAsTallAsItsContent_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QSize>("size");
        for (const QSize size : {QSize(1100, 760), QSize(380, 560)}) {
            for (const char* tab : {"vault", "generator", "settings"})
                QTest::addRow("%s, %d", tab, size.width()) << QString::fromLatin1(tab) << size;
        }
    }

    // The pages share one scrolling column; the tallest one (settings) must not stretch the others.
    void eachPageIsAsTallAsItsContent()
    {
        QFETCH(QString, tab);
        QFETCH(QSize, size);
        ShownFrame frame(u"en"_s, size);
        frame.shell->setTab(tab);
        ShownFrame::settle();
        const QWidget* page = tab == u"vault"_s ? frame.child(u"vaultPage"_s) : frame.child(u"page-"_s + tab);
        const int own = page->hasHeightForWidth() ? page->heightForWidth(page->width()) : page->sizeHint().height();
        const auto* scroll = frame.child<QScrollArea>(u"contentScroll"_s);
        QVERIFY2(page->height() <= qMax(own, scroll->viewport()->height()),
                 qPrintable(u"%1 px for %2 px of content"_s.arg(page->height()).arg(own)));
    }

    void generatorOptionsAreInView_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("ar") << u"ar"_s;
        QTest::newRow("en") << u"en"_s;
    }

    void generatorOptionsAreInView()
    {
        QFETCH(QString, lang);
        ShownFrame frame(lang, {1100, 760});
        frame.shell->setTab(u"generator"_s);
        ShownFrame::settle();
        QVERIFY(wholeInView(frame.child(u"generatorLength"_s)));
        const QList<QCheckBox*> classes = frame.child(u"generatorPanel"_s)->findChildren<QCheckBox*>();
        QVERIFY(!classes.isEmpty());
        for (const QCheckBox* option : classes) {
            if (!option->isHidden() && option->isVisibleTo(frame.shell.get()))
                QVERIFY2(wholeInView(option), qPrintable(option->objectName()));
        }
    }

    // Activating a navigation tab through its accessible action opens its page; one tab stays checked, also
    // when the current one is activated again.
    void navigationFollowsTheAccessibilityAction_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("prefix");
        for (const QString& lang : {u"ar"_s, u"en"_s}) {
            QTest::addRow("%s, sidebar", qPrintable(lang)) << lang << QSize(1100, 760) << u"nav-"_s;
            QTest::addRow("%s, bottom bar", qPrintable(lang)) << lang << QSize(380, 560) << u"tab-"_s;
        }
    }

    void navigationFollowsTheAccessibilityAction()
    {
        QFETCH(QString, lang);
        QFETCH(QSize, size);
        QFETCH(QString, prefix);
        ShownFrame frame(lang, size);
        QList<QAbstractButton*> tabs;
        for (QAbstractButton* button : frame.shell->findChildren<QAbstractButton*>()) {
            if (button->objectName().startsWith(prefix))
                tabs.append(button);
        }
        QVERIFY(tabs.size() >= 3);
        for (const QString& target : {u"generator"_s, u"generator"_s, u"settings"_s, u"vault"_s}) {
            auto* button = frame.child<QAbstractButton>(prefix + target);
            QVERIFY(button->isVisible());
            QCOMPARE(accessibleRole(button), QAccessible::PageTab);
            QVERIFY(activateAccessibly(button));
            QTRY_COMPARE(frame.shell->currentTab(), target);
            for (QAbstractButton* tab : std::as_const(tabs))
                QVERIFY2(accessiblyChecked(tab) == (tab == button), qPrintable(tab->objectName()));
        }
    }

    void editorActionsStayInView_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("stored");
        for (const QSize size : {QSize(1100, 760), QSize(380, 560)}) {
            for (const char* lang : {"ar", "en"}) {
                for (const bool stored : {false, true})
                    QTest::addRow("%s, %d, %s", lang, size.width(), stored ? "stored" : "new")
                        << QString::fromLatin1(lang) << size << stored;
            }
        }
    }

    // However long the form, Save and Cancel stand at the drawer's bottom, inside the window.
    void editorActionsStayInView()
    {
        QFETCH(QString, lang);
        QFETCH(QSize, size);
        QFETCH(bool, stored);
        ShownFrame frame(lang, size);
        ui::Pane pane;
        pane.kind = ui::Pane::Kind::Edit;
        if (stored) {
            const QList<engine::ItemSummary> items = run(frame.root.engine()->items());
            QVERIFY(!items.isEmpty());
            pane.detail = run(frame.root.engine()->item(items.first().id));
            QVERIFY(pane.detail);
        }
        frame.shell->openPane(pane);
        ShownFrame::settle();
        const QFrame* panel = frame.shell->drawer()->panel();
        for (const QString& action : {u"save"_s, u"cancel"_s}) {
            const auto* button = panel->findChild<QPushButton*>(action);
            QVERIFY(button);
            QVERIFY2(wholeInView(button), qPrintable(action));
            const QRect inShell(button->mapTo(frame.shell.get(), QPoint(0, 0)), button->size());
            QVERIFY(frame.shell->rect().contains(inShell));
        }
    }

    void sectionFormOpensInView_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("openedWide");
        for (const char* lang : {"ar", "en"}) {
            QTest::addRow("%s, opened at 380", lang) << QString::fromLatin1(lang) << false;
            QTest::addRow("%s, opened at 1100, then narrowed", lang) << QString::fromLatin1(lang) << true;
        }
    }

    // The new-section form opens where it can be used, and stays there when the window narrows: its Save above
    // the narrow window's bottom bar.
    void sectionFormOpensInView()
    {
        QFETCH(QString, lang);
        QFETCH(bool, openedWide);
        ShownFrame frame(lang, openedWide ? QSize(1100, 760) : QSize(380, 560));
        frame.child<QPushButton>(u"sectionAdd"_s)->click();
        ShownFrame::settle();
        if (openedWide) {
            frame.shell->resize(380, 560);
            ShownFrame::settle();
        }
        const auto* save = frame.child<QPushButton>(u"sectionSave"_s);
        const QWidget* bar = frame.child(u"bottomNav"_s);
        QVERIFY(bar->isVisible());
        const QRect inShell(save->mapTo(frame.shell.get(), QPoint(0, 0)), save->size());
        const int barTop = bar->mapTo(frame.shell.get(), QPoint(0, 0)).y();
        QVERIFY2(
            inShell.top() >= 0 && inShell.bottom() < barTop,
            qPrintable(QStringLiteral("save %1..%2, bar at %3").arg(inShell.top()).arg(inShell.bottom()).arg(barTop)));
    }

    void vaultPageHasOneScrollBar_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QSize>("size");
        for (const QSize size : {QSize(1100, 760), QSize(800, 600), QSize(380, 560)}) {
            for (const char* lang : {"ar", "en"})
                QTest::addRow("%s, %d", lang, size.width()) << QString::fromLatin1(lang) << size;
        }
    }

    // Either the page scrolls or its list does, never both at once.
    void vaultPageHasOneScrollBar()
    {
        QFETCH(QString, lang);
        QFETCH(QSize, size);
        QJsonArray logins;
        for (int number = 1; number <= 12; ++number) {
            const QJsonObject login{{u"name"_s, u"Login %1"_s.arg(number)},
                                    {u"kind"_s, u"login"_s},
                                    {u"username"_s, u"amal"_s},
                                    {u"password"_s, u"pw"_s}};
            logins.append(
                account().serverItem(u"10000000-0000-4000-8000-%1"_s.arg(number, 12, 10, QChar(u'0')), login));
        }
        ShownFrame frame(lang, size, u"default"_s, {{u"items"_s, logins}, {u"revision"_s, 3}});
        const auto* page = frame.child<QScrollArea>(u"contentScroll"_s)->verticalScrollBar();
        const auto* list = frame.child<QAbstractScrollArea>(u"itemList"_s)->verticalScrollBar();
        QVERIFY(frame.child<QAbstractItemView>(u"itemList"_s)->model()->rowCount() > 1);
        QVERIFY2(page->maximum() == 0 || list->maximum() == 0,
                 qPrintable(u"page scrolls %1 px, list %2 px"_s.arg(page->maximum()).arg(list->maximum())));
    }

    void pagesFitTheWindowAtEveryTextSize_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("textSize");
        for (const char* lang : {"ar", "en"}) {
            for (const char* textSize : {"small", "default", "large", "larger"})
                QTest::addRow("%s, %s", lang, textSize) << QString::fromLatin1(lang) << QString::fromLatin1(textSize);
        }
    }

    // At the narrowest window no page is wider than the window, and the search field keeps room to type in.
    void pagesFitTheWindowAtEveryTextSize()
    {
        QFETCH(QString, lang);
        QFETCH(QString, textSize);
        ShownFrame frame(lang, {380, 560}, textSize);
        const auto* scroll = frame.child<QScrollArea>(u"contentScroll"_s);
        for (const QString& tab : {u"vault"_s, u"generator"_s, u"teams"_s, u"settings"_s}) {
            frame.shell->setTab(tab);
            ShownFrame::settle();
            QVERIFY2(scroll->widget()->width() <= scroll->viewport()->width(),
                     qPrintable(u"%1: %2 px wide in %3 px"_s.arg(tab)
                                    .arg(scroll->widget()->width())
                                    .arg(scroll->viewport()->width())));
        }
        frame.shell->setTab(u"vault"_s);
        ShownFrame::settle();
        const auto* search = frame.child<QLineEdit>(u"search"_s);
        const int wanted = 12 * search->fontMetrics().averageCharWidth();
        QVERIFY2(search->width() >= wanted, qPrintable(u"search %1 px of %2"_s.arg(search->width()).arg(wanted)));
    }

    // A kind tab chosen at the row's far end, where the largest text pushes it, is scrolled into view.
    void chosenKindTabIsScrolledIntoView_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("ar") << u"ar"_s;
        QTest::newRow("en") << u"en"_s;
    }
    void chosenKindTabIsScrolledIntoView()
    {
        QFETCH(QString, lang);
        ShownFrame frame(lang, {380, 560}, u"larger"_s);
        auto* row = frame.child<QAbstractScrollArea>(u"kindTabsRow"_s);
        QVERIFY(row->horizontalScrollBar()->maximum() > 0);
        auto* bank = frame.child<QPushButton>(u"kind-bank"_s);
        bank->click();
        QTRY_VERIFY(row->viewport()->rect().contains(QRect(bank->mapTo(row->viewport(), QPoint(0, 0)), bank->size())));
    }

    void passwordFieldKeepsItsWidth_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QSize>("size");
        for (const QSize size : {QSize(1100, 760), QSize(380, 560)}) {
            for (const char* lang : {"ar", "en"})
                QTest::addRow("%s, %d", lang, size.width()) << QString::fromLatin1(lang) << size;
        }
    }

    // The password's buttons give way before the field does; all of them stay inside the drawer.
    void passwordFieldKeepsItsWidth()
    {
        QFETCH(QString, lang);
        QFETCH(QSize, size);
        ShownFrame frame(lang, size);
        ui::Pane pane;
        pane.kind = ui::Pane::Kind::Edit;
        frame.shell->openPane(pane);
        ShownFrame::settle();
        const QFrame* panel = frame.shell->drawer()->panel();
        const auto* input = panel->findChild<QLineEdit*>(u"item-password"_s);
        QVERIFY(input);
        const int wanted = 24 * input->fontMetrics().averageCharWidth();
        QVERIFY2(input->width() >= wanted, qPrintable(u"field %1 px of %2"_s.arg(input->width()).arg(wanted)));
        for (const QString& name : {u"generate"_s, u"reveal-password"_s}) {
            const auto* button = panel->findChild<QPushButton*>(name);
            QVERIFY2(button, qPrintable(name));
            const QRect inPanel(button->mapTo(panel, QPoint(0, 0)), button->size());
            QVERIFY2(panel->rect().contains(inPanel), qPrintable(name));
        }
    }
};

QTEST_MAIN(TestFrameLayout)
#include "TestFrameLayout.moc"
