// The onboarding pages: stepping through them in both directions with focus on each heading, the progress
// label, both ways out, and the root's rules around them against the development server (shown after the
// first unlock until finished, again from its first page after a lock, and a refused flag write).

#include "host/AppConfig.h"
#include "tests/support/DevServerFixture.h"
#include "tests/ui/AuthScreenFixture.h"
#include "tests/ui/HostFixture.h"
#include "ui/context/PreferenceStore.h"
#include "ui/context/RootContext.h"
#include "ui/i18n/DictionaryFiles.h"
#include "ui/onboarding/OnboardingScreen.h"
#include "ui/shell/AppRoot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tamrel;
using namespace Qt::StringLiterals;
using ui::Screen;

namespace {

const QString kEmail = u"amal@example.com"_s;
// Upper limit in milliseconds for the wait in `signIn`. The QTRY macros return as soon as the
// value matches, so a quick start uses little of the 20 seconds.
constexpr int kNetworkMs = 20000;

QWidget* progressMarks(const ui::OnboardingScreen& screen)
{
    return test::child<QWidget>(screen, u"progress"_s);
}

// Gives an empty array when the file cannot be opened, so a missing certificate file looks the
// same to the caller as an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Where the preference store keeps its file.
QString preferencesFile()
{
    // QSettings works out the path by itself, from the same format and scope as the store. The
    // result depends on `XDG_CONFIG_HOME`, so this may be called only after `initTestCase` has set
    // it.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, host::AppConfig::identifier(), u"preferences"_s)
        .fileName();
}

// The whole root over the development server, with one account and nobody signed in yet.
struct RootOverServer
{
    // Counts the instances built in this process, which gives each one its own host name:
    // "onboarding-1", then "onboarding-2", and so on.
    static inline int s_roots = 0;

    // The members below are already built when this body runs. The account must exist on the
    // server before `signIn` is called.
    RootOverServer()
    {
        server.addAccount(kEmail);
        root.resize(1100, 760);
        root.show();
    }

    // Null while the root shows another screen. Ask again after each lock rather than keeping the
    // pointer, because the root puts another screen in its place.
    ui::OnboardingScreen* onboarding() const { return qobject_cast<ui::OnboardingScreen*>(root.screenWidget()); }

    // Blocks in a nested event loop until the operation has ended. It goes through the context's
    // `run`, as the screens do. The result is dropped, so a refused operation shows only in the
    // caller's next check of the screen.
    void runOnEngine(const ui::ScreenContext::Operation& operation) { QCoro::waitFor(root.context().run(operation)); }
    void signIn()
    {
        // The root does not have to show the sign-in page at once after construction, so this
        // polls for it. A failure here leaves only this helper, and the calling test goes on to
        // its own screen check.
        QTRY_COMPARE_WITH_TIMEOUT(root.screen(), Screen::SignIn, kNetworkMs);
        runOnEngine([](engine::VaultEngine& vault) {
            return vault.signIn({kEmail, test::DevServerFixture::password(), std::nullopt, false});
        });
    }
    void lockAndUnlock()
    {
        // Locks the engine directly, outside `run`, like a lock the user did not ask a screen for.
        // The next line compares without waiting, so the root has to change screens within this
        // call.
        root.root().engine()->lock();
        QCOMPARE(root.screen(), Screen::Unlock);
        runOnEngine([](engine::VaultEngine& vault) { return vault.unlock(test::DevServerFixture::password()); });
    }
    // Ends the pages by the button whose object name is `how`, either "skip" or "start". Skip is
    // pressed on whichever page is showing, while start needs the last page first.
    void finishBy(const QString& how)
    {
        ui::OnboardingScreen* screen = onboarding();
        QVERIFY(screen);
        if (how == u"start"_s) {
            // With four pages this clicks three times, from page 0 to page 3. It ends only because
            // each click moves one page on.
            while (screen->page() + 1 < screen->pageCount())
                test::child<QPushButton>(*screen, u"next"_s)->click();
        }
        test::child<QPushButton>(*screen, how)->click();
    }

    // The order of these three members matters. The host needs the server's origin and
    // certificate, and the root needs the host's parts. Destruction runs the other way, so the
    // root goes before what it refers to.
    test::DevServerFixture server;
    // A credential store of its own: a session left by an earlier case would start locked.
    test::HostFixture host{u"onboarding-"_s + QString::number(++s_roots), server.origin(),
                           readFile(QDir(server.caDir()).filePath(u"ca.pem"_s))};
    ui::AppRoot root{host.commands, host.events, host.http, {server.origin(), ui::DictionaryFiles::embedded()}};
};

} // namespace

// The cases share one temporary configuration folder and the preference file in it, so `init` has
// to undo what a finished case leaves there.
class TestOnboarding : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // Must come before the first use of the preference store, otherwise the tests would read
        // and write the real user's settings.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        qputenv("TAMREL_REDUCED_MOTION", "1");
    }

    // Qt Test calls this before each test function and again before each data row. Without it, the
    // flag set by the "skip" row would keep the onboarding from appearing in the "start" row.
    void init() { ui::PreferenceStore::remove(u"tamrel.onboarded"_s); }

    void pagesStepForwardWithFocusOnTheHeading_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("secondProgress");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("ar") << u"ar"_s << u"الصفحة 2 من 4"_s << Qt::RightToLeft;
        QTest::newRow("en") << u"en"_s << u"Page 2 of 4"_s << Qt::LeftToRight;
    }
    void pagesStepForwardWithFocusOnTheHeading()
    {
        QFETCH(QString, lang);
        QFETCH(QString, secondProgress);
        QFETCH(Qt::LayoutDirection, direction);
        ui::RootContext context(ui::DictionaryFiles::embedded());
        context.setLanguage(lang);
        ui::OnboardingScreen screen(context);
        QSignalSpy finished(&screen, &ui::OnboardingScreen::finished);
        screen.resize(1100, 760);
        screen.show();
        screen.activateWindow();
        // `QApplication::focusWidget` reports a widget only while one of the application's windows
        // is active, so the focus checks below depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        QCOMPARE(screen.layoutDirection(), direction);

        auto* skip = test::child<QPushButton>(screen, u"skip"_s);
        auto* next = test::child<QPushButton>(screen, u"next"_s);
        auto* start = test::child<QPushButton>(screen, u"start"_s);
        // The expected titles and points come from the same dictionary the screen uses. The loop
        // therefore checks that each page shows its own entry, not how the text is worded.
        const QJsonArray pages = context.dictionary().record(u"onboarding"_s).value(QLatin1String("desktop")).toArray();
        QCOMPARE(pages.size(), 4);
        // Page 0 is checked as first shown, before any click. Three clicks then reach page 3.
        for (int page = 0; page < 4; ++page) {
            if (page > 0)
                next->click();
            QCOMPARE(screen.page(), page);
            QCOMPARE(QApplication::focusWidget(), screen.heading());
            QCOMPARE(screen.heading()->text(), pages.at(page)[u"title"_s].toString());
            QCOMPARE(test::child<QLabel>(*test::child<QFrame>(screen, u"point-2"_s), u"pointText"_s)->text(),
                     pages.at(page)[u"points"_s][2].toString());
            const bool last = page == 3;
            QCOMPARE(skip->isVisible(), !last);
            QCOMPARE(next->isVisible(), !last);
            QCOMPARE(start->isVisible(), last);
            if (page == 1)
                QCOMPARE(progressMarks(screen)->accessibleName(), secondProgress);
        }
        // The arrow stands at the reading end of the word: right of it in English, left of it in Arabic.
        const int arrowX = test::child<QLabel>(*next, u"nextArrow"_s)->x();
        // Compares two truth values, so one line serves both languages: true with true in English,
        // false with false in Arabic. The button is hidden on the last page, but its labels keep
        // the positions they were given.
        QCOMPARE(arrowX > test::child<QLabel>(*next, u"nextText"_s)->x(), direction == Qt::LeftToRight);
        QCOMPARE(finished.size(), 0);

        start->click();
        // A second press must not report the end again, hence one signal for two clicks.
        start->click();
        QCOMPARE(finished.size(), 1);
    }

    void skipEndsOnTheFirstPage()
    {
        ui::RootContext context(ui::DictionaryFiles::embedded());
        context.setLanguage(u"en"_s);
        ui::OnboardingScreen screen(context);
        QSignalSpy finished(&screen, &ui::OnboardingScreen::finished);
        screen.show();
        test::child<QPushButton>(screen, u"skip"_s)->click();
        QCOMPARE(finished.size(), 1);
        // Skip ends the onboarding from where it stands and does not run through the remaining
        // pages.
        QCOMPARE(screen.page(), 0);
    }

    void columnFollowsTheWindowWidth()
    {
        ui::RootContext context(ui::DictionaryFiles::embedded());
        context.setLanguage(u"ar"_s);
        ui::OnboardingScreen screen(context);
        screen.resize(1100, 760);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        auto* page = test::child<QWidget>(screen, u"onboardingPage"_s);
        auto* next = test::child<QPushButton>(screen, u"next"_s);
        // The column is measured in units of the application font. At 16 pixels, 28 units make 448
        // pixels.
        const int rem = QApplication::font().pixelSize();
        QCOMPARE(page->width(), 28 * rem);

        // Narrow: the column and the button fit between the window's edges.
        screen.resize(380, 560);
        // Settled once the scroll bar the shorter window needs has taken its place.
        QTRY_VERIFY(page->width() > 300 && page->width() < 380);
        // The button's position is relative to its parent, so it is mapped to the screen before
        // being compared with the window's area.
        const QRect button(next->mapTo(&screen, QPoint(0, 0)), next->size());
        QVERIFY(QRect(QPoint(0, 0), screen.size()).contains(button));
    }

    void everyPointIsInViewAtTheSmallestWindow_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QSize>("size");
        for (const QSize size : {QSize(1100, 760), QSize(380, 560)}) {
            for (const char* lang : {"ar", "en"})
                QTest::addRow("%s, %d", lang, size.width()) << QString::fromLatin1(lang) << size;
        }
    }

    // On every page the three points stand whole above the progress marks, unscrolled, as do the buttons.
    void everyPointIsInViewAtTheSmallestWindow()
    {
        QFETCH(QString, lang);
        QFETCH(QSize, size);
        ui::RootContext context(ui::DictionaryFiles::embedded());
        context.setLanguage(lang);
        ui::OnboardingScreen screen(context);
        screen.resize(size);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        auto* next = test::child<QPushButton>(screen, u"next"_s);
        for (int page = 0; page < screen.pageCount(); ++page) {
            if (page > 0)
                next->click();
            // Gives the event loop time to lay out the new page. Geometry read right after the
            // click could still belong to the page before.
            QTest::qWait(20);
            for (const char* name : {"point-0", "point-1", "point-2"}) {
                const auto* point = test::child<QFrame>(screen, QString::fromLatin1(name));
                // The visible region is clipped by the parent widgets, so a point partly scrolled
                // out of view has a smaller region than its own rectangle.
                QVERIFY2(point->visibleRegion().boundingRect() == point->rect(),
                         qPrintable(u"page %1, %2"_s.arg(page + 1).arg(QLatin1String(name))));
                // This is the first row below the point: one 40 high at y 100 fills rows 100 to
                // 139 and gives 140. Touching the progress marks is therefore still allowed.
                const int bottom = point->mapTo(&screen, QPoint(0, point->height())).y();
                QVERIFY(bottom <= progressMarks(screen)->mapTo(&screen, QPoint(0, 0)).y());
            }
            const QWidget* action =
                test::child<QPushButton>(screen, page + 1 < screen.pageCount() ? u"next"_s : u"start"_s);
            QVERIFY(QRect(QPoint(0, 0), screen.size())
                        .contains(QRect(action->mapTo(&screen, QPoint(0, 0)), action->size())));
            const QWidget* skip = test::child<QPushButton>(screen, u"skip"_s);
            // On the last page skip is hidden, and its position says nothing about what the user
            // sees.
            if (skip->isVisible())
                QVERIFY(
                    !QRect(skip->mapTo(&screen, QPoint(0, 0)), skip->size())
                         .intersects(QRect(test::child<QLabel>(screen, u"pictogram"_s)->mapTo(&screen, QPoint(0, 0)),
                                           test::child<QLabel>(screen, u"pictogram"_s)->size())));
        }
    }

    void finishingSetsTheFlagOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("skip on the first page") << u"skip"_s;
        QTest::newRow("start on the last page") << u"start"_s;
    }
    void finishingSetsTheFlagOnce()
    {
        QFETCH(QString, how);
        RootOverServer f;
        f.signIn();
        QCOMPARE(f.root.screen(), Screen::Onboarding);

        // A lock in the middle: after unlocking, the pages begin again.
        test::child<QPushButton>(*f.onboarding(), u"next"_s)->click();
        QCOMPARE(f.onboarding()->page(), 1);
        f.lockAndUnlock();
        QCOMPARE(f.root.screen(), Screen::Onboarding);
        QCOMPARE(f.onboarding()->page(), 0);
        // Nothing may be written before the pages are finished. An absent key reads as an empty
        // string.
        QCOMPARE(ui::PreferenceStore::value(u"tamrel.onboarded"_s), QString());

        f.finishBy(how);
        QCOMPARE(f.root.screen(), Screen::VaultFrame);
        QCOMPARE(ui::PreferenceStore::value(u"tamrel.onboarded"_s), u"1"_s);
        // A second lock proves that the stored flag is respected on later unlocks too, not only at
        // the moment of finishing.
        f.lockAndUnlock();
        QCOMPARE(f.root.screen(), Screen::VaultFrame);
    }

    void refusedFlagWriteStillReachesTheVault()
    {
        // A folder where the preference file belongs: every write fails, whoever runs the test.
        const QString file = preferencesFile();
        // `mkpath` cannot create a folder where a file of that name stands, and earlier cases may
        // have left one.
        QFile::remove(file);
        QVERIFY(QDir().mkpath(file));
        RootOverServer f;
        f.signIn();
        // With no readable file the flag counts as not set, so the pages are still shown.
        QCOMPARE(f.root.screen(), Screen::Onboarding);
        f.finishBy(u"skip"_s);
        QCOMPARE(f.root.screen(), Screen::VaultFrame);
        // Frees the path so that the store can create its file there again.
        QVERIFY(QDir(file).removeRecursively());
    }
};

QTEST_MAIN(TestOnboarding)
#include "TestOnboarding.moc"
