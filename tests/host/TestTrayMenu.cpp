/*
 * Checks the tray menu without a desktop tray: it triggers the menu's actions and emits the icon's
 * signals directly, then compares what happened. Every test gets a new HostEvents and TrayMenu,
 * whose lock signal and show and quit callbacks all write to one log, so a test can check the
 * order of effects as well as the effects. Label changes go through the tray_labels command and
 * are read back from the menu's actions. The application's window icon has to be set before the
 * first tray is built.
 */
#include "host/CommandResult.h"
#include "host/HostCommands.h"
#include "host/HostEvents.h"
#include "host/TrayMenu.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QJsonObject>
#include <QJsonValue>
#include <QMenu>
#include <QPixmap>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTest>

#include <memory>
#include <optional>

using namespace tamrel::host;

// Lets the enum be a column type in iconClicks_data and be fetched again in iconClicks.
Q_DECLARE_METATYPE(QSystemTrayIcon::ActivationReason)

// Plain Xvfb has no tray host: the menu, its actions and the icon's signals are exercised directly.
class TestTrayMenu : public QObject
{
    Q_OBJECT

    std::unique_ptr<HostEvents> m_events;
    // Built with a reference to *m_events, so it is declared after it and goes first, both here
    // and in cleanup().
    std::unique_ptr<TrayMenu> m_tray;
    QStringList m_log; // what the handlers did, in order

    // The callback writes to a local variable, so the command has to answer before invoke returns.
    // If it did not, the result would be an empty optional, which the tests check before they look
    // at ok.
    std::optional<CommandResult> labels(const QJsonObject& arguments)
    {
        HostCommands commands;
        m_tray->registerCommands(commands);
        std::optional<CommandResult> result;
        commands.invoke(QStringLiteral("tray_labels"), arguments, [&result](CommandResult answer) { result = answer; });
        return result;
    }

    // Separators have no text of their own; the dash holds their place, so that one list
    // comparison covers both the texts and the order.
    QStringList texts() const
    {
        QStringList result;
        const QList<QAction*> actions = m_tray->menu()->actions();
        for (const QAction* action : actions)
            result.append(action->isSeparator() ? QStringLiteral("—") : action->text());
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A real picture gives the icon a cache key of its own, so the comparison in
        // startsWithArabicItems cannot pass with two null icons.
        QPixmap mark(32, 32);
        mark.fill(QColor(0x10, 0xb9, 0x81));
        QApplication::setWindowIcon(QIcon(mark));
    }

    void init()
    {
        m_log.clear();
        m_events = std::make_unique<HostEvents>();
        // The lock signal goes to the same log as the two callbacks below. That is how "quit" can
        // be checked as lock:quit first and quit second.
        connect(m_events.get(), &HostEvents::lock, this,
                [this](const QString& reason) { m_log.append(QStringLiteral("lock:") + reason); });
        m_tray = std::make_unique<TrayMenu>(
            *m_events, [this] { m_log.append(QStringLiteral("show")); },
            [this] { m_log.append(QStringLiteral("quit")); });
    }

    void cleanup()
    {
        m_tray.reset();
        m_events.reset();
    }

    void startsWithArabicItems()
    {
        QCOMPARE(texts(), (QStringList{QStringLiteral("فتح Tamrel"), QStringLiteral("قفل الآن"), QStringLiteral("—"),
                                       QStringLiteral("خروج")}));
        const QList<QAction*> actions = m_tray->menu()->actions();
        for (const QAction* action : actions) {
            QVERIFY(action->isEnabled());
            QVERIFY(action->shortcut().isEmpty());
        }
        // Position 2 is the separator, so the three ids stand for positions 0, 1 and 3.
        QCOMPARE(m_tray->item(QStringLiteral("open")), actions.at(0));
        QCOMPARE(m_tray->item(QStringLiteral("quit")), actions.at(3));
        QCOMPARE(m_tray->item(QString()), nullptr);
        QCOMPARE(m_tray->icon()->toolTip(), QStringLiteral("Tamrel"));
        QCOMPARE(m_tray->icon()->contextMenu(), m_tray->menu());
        // QIcon has no comparison operator; equal cache keys mean that both share the same icon
        // data.
        QCOMPARE(m_tray->icon()->icon().cacheKey(), QApplication::windowIcon().cacheKey());
    }

    void menuItems_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("effects");
        QTest::newRow("open") << QStringLiteral("open") << QStringList{QStringLiteral("show")};
        QTest::newRow("lock now: the window stays as it is")
            << QStringLiteral("lock") << QStringList{QStringLiteral("lock:tray")};
        QTest::newRow("quit: lock first")
            << QStringLiteral("quit") << QStringList{QStringLiteral("lock:quit"), QStringLiteral("quit")};
    }

    void menuItems()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, effects);
        // trigger() calls the connected handlers before it returns, so the log is complete on the
        // next line.
        m_tray->item(id)->trigger();
        QCOMPARE(m_log, effects);
    }

    void iconClicks_data()
    {
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<QStringList>("effects");
        // Only a plain click opens the window. The other reasons must leave the log empty,
        // including the right click, for which the context menu is there.
        QTest::newRow("left click") << QSystemTrayIcon::Trigger << QStringList{QStringLiteral("show")};
        QTest::newRow("right click") << QSystemTrayIcon::Context << QStringList();
        QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << QStringList();
        QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << QStringList();
        QTest::newRow("unknown") << QSystemTrayIcon::Unknown << QStringList();
    }

    void iconClicks()
    {
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(QStringList, effects);
        // Signals are public functions in Qt, so the test can emit the icon's own signal in place
        // of a click.
        Q_EMIT m_tray->icon()->activated(reason);
        QCOMPARE(m_log, effects);
    }

    void labels_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");
        const QString arabic40 = QString(40, QChar(0x0628)); // 80 bytes of UTF-8
        const QString emoji = QStringLiteral("\U0001F512");  // two UTF-16 units, one character
        QTest::newRow("english") << QStringLiteral("Open Tamrel") << QStringLiteral("Open Tamrel");
        // Labels are cut to 40 characters, and the cut is silent: the command still succeeds.
        QTest::newRow("41 characters") << QString(41, u'x') << QString(40, u'x');
        QTest::newRow("40 Arabic characters") << arabic40 << arabic40;
        // 41 of these are 82 UTF-16 units and the expected 40 are 80. A limit counted in units
        // would leave only 20 of them.
        QTest::newRow("41 characters outside the BMP") << emoji.repeated(41) << emoji.repeated(40);
        QTest::newRow("empty") << QString() << QString();
        // A single ampersand in an action's text marks a shortcut letter and is not drawn;
        // doubled, it appears as one.
        QTest::newRow("ampersand shown literally") << QStringLiteral("Lock & go") << QStringLiteral("Lock && go");
    }

    void labels()
    {
        QFETCH(QString, given);
        QFETCH(QString, shown);
        const std::optional<CommandResult> result =
            labels(QJsonObject{{QStringLiteral("open"), given},
                               {QStringLiteral("lock"), QStringLiteral("Lock now")},
                               {QStringLiteral("quit"), QStringLiteral("Quit")}});
        QVERIFY(result && result->ok);
        QCOMPARE(result->value, QJsonValue(QJsonValue::Null));
        QCOMPARE(texts(),
                 (QStringList{shown, QStringLiteral("Lock now"), QStringLiteral("—"), QStringLiteral("Quit")}));
    }

    // The third text is a number, so the call is refused as a whole. The first item keeps its old
    // text although its new one was valid: all three are checked before one is applied.
    void labelsNeedAllThreeTexts()
    {
        const std::optional<CommandResult> result =
            labels(QJsonObject{{QStringLiteral("open"), QStringLiteral("Open Tamrel")},
                               {QStringLiteral("lock"), QStringLiteral("Lock now")},
                               {QStringLiteral("quit"), 7}});
        QVERIFY(result && !result->ok);
        QCOMPARE(m_tray->item(QStringLiteral("open"))->text(), QStringLiteral("فتح Tamrel"));
    }
};

// Menus and the tray icon are widgets and need a QApplication, so the main without a GUI would not
// do here.
QTEST_MAIN(TestTrayMenu)
#include "TestTrayMenu.moc"
