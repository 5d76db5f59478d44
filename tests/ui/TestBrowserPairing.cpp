// The question a browser's pairing puts to the user, in a window of its own under Xvfb, answered with the
// mouse, the keyboard and the accessibility tree in both languages; and the window brought forward for a
// browser.

#include "tests/ui/AccessibleDriver.h"
#include "tests/ui/HostFixture.h"
#include "ui/browser/PairingDialog.h"
#include "ui/browser/WindowBrowserLink.h"
#include "ui/context/PreferenceStore.h"
#include "ui/context/RootContext.h"
#include "ui/shell/AppRoot.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tamrel;
using namespace Qt::StringLiterals;

namespace {

// What a browser's end-to-end test does: find the window by the code in its title and press a key there.
bool pressFromOutside(const QString& code, const QString& key)
{
    QProcess search;
    search.start(u"xdotool"_s, {u"search"_s, u"--name"_s, code});
    // The search runs while this process answers the X server: wait without blocking the event loop.
    if (!QTest::qWaitFor([&] { return search.state() == QProcess::NotRunning; }, 10000))
        return false;
    const QString window = QString::fromLatin1(search.readAllStandardOutput()).trimmed().section(u'\n', 0, 0);
    if (window.isEmpty())
        return false;
    QProcess press;
    press.start(u"xdotool"_s, {u"windowfocus"_s, u"--sync"_s, window, u"key"_s, u"--window"_s, window, key});
    return QTest::qWaitFor([&] { return press.state() == QProcess::NotRunning; }, 10000) && press.exitCode() == 0;
}

// The root's engine restores the stored session when it starts; a root destroyed before that is done leaves
// the restore waiting on the secure store for good.
void waitUntilStarted(ui::AppRoot& root)
{
    QSignalSpy started(&root, &ui::AppRoot::started);
    QVERIFY(started.wait(10000));
}

} // namespace

class TestBrowserPairing : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(u"config"_s)));
    }

    void asksAndTakesOnlyAnExplicitConfirmation_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("answer"); // how the user answers
        QTest::addColumn<bool>("confirmed");
        for (const QString& lang : {u"ar"_s, u"en"_s}) {
            const QByteArray tag = lang.toLatin1();
            QTest::newRow((tag + " confirm clicked").constData()) << lang << u"click confirm"_s << true;
            QTest::newRow((tag + " Return").constData()) << lang << u"return"_s << true;
            QTest::newRow((tag + " confirm pressed accessibly").constData()) << lang << u"accessible confirm"_s << true;
            QTest::newRow((tag + " refuse clicked").constData()) << lang << u"click refuse"_s << false;
            QTest::newRow((tag + " Escape").constData()) << lang << u"escape"_s << false;
            QTest::newRow((tag + " window closed").constData()) << lang << u"close"_s << false;
            QTest::newRow((tag + " xdotool").constData()) << lang << u"xdotool"_s << true;
        }
    }
    void asksAndTakesOnlyAnExplicitConfirmation()
    {
        QFETCH(QString, lang);
        QFETCH(QString, answer);
        QFETCH(bool, confirmed);
        ui::PreferenceStore::setValue(u"tamrel.language"_s, lang);
        test::HostFixture host(u"pairing"_s);
        ui::AppRoot root(host.commands, host.events, host.http, {u"https://127.0.0.1:9"_s});
        waitUntilStarted(root);
        root.show();
        ui::WindowBrowserLink link(root);
        QSignalSpy shown(&link, &ui::WindowBrowserLink::pairingShown);

        std::optional<bool> result;
        QCoro::connect(link.confirmPairing(u"Google Chrome"_s, u"042917"_s), &link,
                       [&result](bool ok) { result = ok; });
        QCOMPARE(shown.size(), 1);
        ui::PairingDialog* dialog = link.pairingDialog();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY(dialog->isWindow());
        QCOMPARE(dialog->layoutDirection(), lang == u"ar"_s ? Qt::RightToLeft : Qt::LeftToRight);
        // The code in the title tells a test driving the desktop (and the user) which request this is.
        QVERIFY(dialog->windowTitle().contains(u"042917"_s));
        QCOMPARE(dialog->findChild<QLabel*>(u"pairing-code"_s)->text(), u"042917"_s);
        QVERIFY(dialog->findChild<QLabel*>(u"pairing-browser"_s)->text().contains(u"Google Chrome"_s));
        QPushButton* confirm = dialog->confirmButton();
        QCOMPARE(test::accessibleName(confirm), root.root().dictionary().text(u"pairingConfirm"_s));
        QCOMPARE(test::accessibleName(dialog->refuseButton()), root.root().dictionary().text(u"pairingRefuse"_s));

        // A key meant for another window as this one appears confirms nothing.
        QVERIFY(!confirm->isEnabled());
        QTest::keyClick(dialog, Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        QTRY_VERIFY(confirm->isEnabled());
        // Both buttons lie inside the window.
        for (QPushButton* button : {confirm, dialog->refuseButton()})
            QVERIFY(dialog->rect().contains(QRect(button->mapTo(dialog, QPoint(0, 0)), button->size())));

        if (answer == u"click confirm"_s)
            QTest::mouseClick(confirm, Qt::LeftButton);
        else if (answer == u"return"_s)
            QTest::keyClick(dialog, Qt::Key_Return);
        else if (answer == u"accessible confirm"_s)
            QVERIFY(test::activateAccessibly(confirm));
        else if (answer == u"xdotool"_s)
            QVERIFY(pressFromOutside(u"042917"_s, u"Return"_s));
        else if (answer == u"click refuse"_s)
            QTest::mouseClick(dialog->refuseButton(), Qt::LeftButton);
        else if (answer == u"escape"_s)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->close();
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, confirmed);
        QTRY_VERIFY(!link.pairingDialog());
    }

    void showingBringsTheWindowBack()
    {
        test::HostFixture host(u"pairing"_s);
        ui::AppRoot root(host.commands, host.events, host.http, {u"https://127.0.0.1:9"_s});
        waitUntilStarted(root);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        root.hide();
        ui::WindowBrowserLink link(root);
        link.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        root.showMinimized();
        QTRY_VERIFY(root.isMinimized());
        // With the vault not open there is no item to show, but the window comes forward all the same.
        link.openItem(u"0f8fad5b-d9cb-469f-a165-70867728950e"_s);
        QTRY_VERIFY(!root.isMinimized());
    }
};

QTEST_MAIN(TestBrowserPairing)
#include "TestBrowserPairing.moc"
