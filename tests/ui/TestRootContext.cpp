// The root's context: `run` (busy, error reduction, feedback, device id) and the display preferences, which
// write the preference store and apply at once to the whole application.

#include "engine/InMemorySecureStore.h"
#include "engine/VaultEngine.h"
#include "ui/context/PreferenceStore.h"
#include "ui/context/RootContext.h"
#include "ui/theme/Palette.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <stdexcept>

using namespace tamrel;
using namespace tamrel::ui;
using engine::EngineResult;
using engine::EngineStatus;

// Lets the optionals be used as test data columns. Both declarations must stand outside any
// namespace and before the first `addColumn` that uses them.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<tamrel::engine::EngineError>)

namespace {

// An engine that never reaches a server, locked on a stored session: `run` is tested with operations
// that do not call it.
std::unique_ptr<engine::VaultEngine> offlineEngine()
{
    // Builds the engine in a fixed order: the session goes into the store first, then the engine
    // is made, then its start is awaited. The caller thus gets an engine that has already settled
    // on the stored session.
    engine::EngineDependencies dependencies;
    // The fetch function replaces the network, so the address is never contacted and each request
    // gets a failed response.
    dependencies.api = std::make_shared<engine::ApiClient>(
        QStringLiteral("https://127.0.0.1:9"),
        [](engine::FetchRequest) -> QCoro::Task<engine::FetchResponse> { co_return engine::FetchResponse::failed(); });
    auto store = std::make_shared<engine::InMemorySecureStore>();
    store->session = engine::StoredSession{QStringLiteral("token-1"), QStringLiteral("ana@example.test"),
                                           QStringLiteral("device-1")};
    dependencies.store = store;
    auto vault = std::make_unique<engine::VaultEngine>(std::move(dependencies));
    // Without this wait a test could read the status before the engine has finished starting.
    QCoro::waitFor(vault->ready());
    return vault;
}

// An operation that answers `result` on a later turn of the event loop, so the caller sees it pending.
ScreenContext::Operation answerLater(EngineResult result)
{
    // `result` is held by the lambda and not by the coroutine's frame, and it is read after the
    // wait. The Operation must therefore stay alive until its task has ended.
    return [result](engine::VaultEngine&) -> QCoro::Task<EngineResult> {
        QTimer timer;
        timer.setSingleShot(true);
        // The 10 milliseconds only have to be long enough to force a return to the event loop, so
        // that tests can look at the context while `run` is pending.
        timer.start(10);
        co_await timer;
        co_return EngineResult(result);
    };
}

// Uses the same locked state and address as the session in `offlineEngine`, so a run answering
// with it keeps the unlock screen and differs only in the device id.
EngineStatus statusWithDevice(const QString& deviceId)
{
    EngineStatus status;
    status.state = engine::SessionState::Locked;
    status.email = QStringLiteral("ana@example.test");
    status.deviceId = deviceId;
    return status;
}

} // namespace

// The contexts built here change state that outlives them: the preference store, and the
// application's font, palette, style sheet and layout direction. Each case therefore sets the
// preference it depends on before it builds its context.
class TestRootContext : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Has to happen before the store is first used, so that the tests write to the temporary
        // folder and not to the user's own settings.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
    }

    void init()
    {
        // A new context reads its preferences from the store, so a value left by one case or data
        // row would change the start of the next.
        for (const char* key : {"language", "theme", "fontSize", "deviceId"})
            PreferenceStore::remove(QStringLiteral("tamrel.") + QLatin1String(key));
    }

    void runDoesNothingWithoutEngine()
    {
        // No `setEngine` follows, and that is the condition under test: `run` must return an empty
        // optional without calling the operation or staying busy.
        RootContext context(DictionaryFiles::embedded());
        bool called = false;
        const std::optional<EngineResult> result =
            QCoro::waitFor(context.run([&called](engine::VaultEngine&) -> QCoro::Task<EngineResult> {
                called = true;
                co_return EngineResult{};
            }));
        QVERIFY(!result);
        QVERIFY(!called);
        QVERIFY(!context.busy());
    }

    // The first three columns are what the run is given: its error, its success text and the
    // device id in its status. The last three are what the context and the store must hold
    // afterwards.
    void runReducesErrorsAndStoresValidDeviceIds_data()
    {
        QTest::addColumn<std::optional<engine::EngineError>>("error");
        QTest::addColumn<std::optional<QString>>("successText");
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<std::optional<engine::EngineError>>("lastError");
        QTest::addColumn<std::optional<QString>>("feedback");
        QTest::addColumn<bool>("deviceStored");
        using S = std::optional<QString>;
        using E = std::optional<engine::EngineError>;
        const QString valid = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
        // A success text is passed here on purpose: an error must suppress it, so no feedback is
        // expected. The device id is stored all the same, because it comes with the status and not
        // with the success.
        QTest::newRow("known error") << E(engine::EngineError::WrongPassword) << S(u"Done"_qs) << valid
                                     << E(engine::EngineError::WrongPassword) << S() << true;
        // The error table has no entry for it: its text is the general one (errorText).
        QTest::newRow("error without its own text")
            << E(engine::EngineError::Forbidden) << S() << valid << E(engine::EngineError::Forbidden) << S() << true;
        QTest::newRow("success with text") << E() << S(u"Saved."_qs) << valid << E() << S(u"Saved."_qs) << true;
        QTest::newRow("success without text") << E() << S() << valid << E() << S() << true;
        QTest::newRow("device id not a UUID") << E() << S() << QStringLiteral("device-7") << E() << S() << false;
        // The same digits as the valid id, but in the braced form. It is refused, so only the
        // plain 36-character form reaches the store.
        QTest::newRow("device id with braces")
            << E() << S() << QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}") << E() << S() << false;
    }

    void runReducesErrorsAndStoresValidDeviceIds()
    {
        QFETCH(std::optional<engine::EngineError>, error);
        QFETCH(std::optional<QString>, successText);
        QFETCH(QString, deviceId);
        QFETCH(std::optional<engine::EngineError>, lastError);
        QFETCH(std::optional<QString>, feedback);
        QFETCH(bool, deviceStored);

        RootContext context(DictionaryFiles::embedded());
        context.setEngine(offlineEngine());
        // A valid id that differs from the ones in the rows. If a refused id emptied the entry or
        // overwrote it, the last comparison would show it.
        const QString earlier = QStringLiteral("11111111-2222-3333-4444-555555555555");
        PreferenceStore::setValue(QStringLiteral("tamrel.deviceId"), earlier);

        // A previous failure is cleared when the next call starts.
        QCoro::waitFor(context.run(answerLater({context.status(), engine::EngineError::Network, std::nullopt})));
        QCOMPARE(context.lastError(), engine::EngineError::Network);

        // The spies are created after the first run, so they count only the signals of the second.
        QSignalSpy busy(&context, &ScreenContext::busyChanged);
        QSignalSpy statuses(&context, &ScreenContext::statusChanged);
        // The task runs at once up to its first wait, so the context is already busy, with the old
        // error cleared, before `waitFor` is reached. That is what the next three checks look at.
        QCoro::Task<std::optional<EngineResult>> pending =
            context.run(answerLater({statusWithDevice(deviceId), error, std::nullopt}), successText);
        QVERIFY(context.busy());
        QVERIFY(!context.lastError());
        QVERIFY(!context.feedback());
        const std::optional<EngineResult> result = QCoro::waitFor(std::move(pending));

        QVERIFY(result);
        QCOMPARE(result->error, error);
        QVERIFY(!context.busy());
        // One signal for becoming busy and one for stopping.
        QCOMPARE(busy.count(), 2);
        QCOMPARE(statuses.count(), 1);
        QCOMPARE(context.status().state, engine::SessionState::Locked);
        QCOMPARE(context.lastError(), lastError);
        QCOMPARE(context.feedback(), feedback);
        // The id is kept exactly as it arrived, upper case included. A refused one leaves
        // `earlier` in place.
        QCOMPARE(context.storedDeviceId(), std::optional<QString>(deviceStored ? deviceId : earlier));
    }

    // A status that arrives outside `run` and changes the screen (idle lock, a session the server ended)
    // takes the old screen's messages with it; one that keeps the screen leaves them.
    void aNewScreenStartsWithoutMessages_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::addColumn<bool>("kept");
        QTest::newRow("signed out") << true << false;
        QTest::newRow("locked again, still the unlock screen") << false << true;
    }

    void aNewScreenStartsWithoutMessages()
    {
        QFETCH(bool, signOut);
        QFETCH(bool, kept);
        RootContext context(DictionaryFiles::embedded());
        context.setEngine(offlineEngine());
        const EngineStatus locked = statusWithDevice(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
        // Puts an error message on the unlock screen. Both rows start from here, and only the next
        // status change decides whether it stays.
        QCoro::waitFor(context.run(answerLater({locked, engine::EngineError::InvalidPin, 4})));
        QCOMPARE(context.lastError(), engine::EngineError::InvalidPin);

        // The engine reports the change itself, outside any run of the screens.
        QSignalSpy messages(&context, &ScreenContext::messagesChanged);
        if (signOut)
            QCoro::waitFor(context.engine()->signOut());
        else
            context.engine()->lock();
        // Signing out leaves the unlock screen: the error is gone, with one signal. Locking an
        // engine that is already locked keeps the screen, so the error stays and no signal is
        // sent.
        QCOMPARE(context.lastError().has_value(), kept);
        QCOMPARE(messages.count(), kept ? 0 : 1);
    }

    void runPassesExceptionsOnAndStopsBeingBusy()
    {
        RootContext context(DictionaryFiles::embedded());
        context.setEngine(offlineEngine());
        // Caught inside a coroutine: an exception must not escape QCoro::waitFor, which would never return.
        const auto attempt = [&context]() -> QCoro::Task<bool> {
            // A named local in the awaiting coroutine's frame, so the operation outlives the
            // `co_await` that runs it.
            const ScreenContext::Operation failing = [](engine::VaultEngine&) -> QCoro::Task<EngineResult> {
                QTimer timer;
                timer.setSingleShot(true);
                timer.start(1);
                // Waiting first makes the exception arrive after `run` has been suspended, so it
                // has to travel through the awaited task and not straight out of the call.
                co_await timer;
                throw std::runtime_error("engine fault");
            };
            try {
                co_await context.run(failing);
            } catch (const std::runtime_error&) {
                co_return true;
            }
            // Reached only if `run` swallowed the exception, which makes the test fail.
            co_return false;
        };
        const bool caught = QCoro::waitFor(attempt());
        QVERIFY(caught);
        // The busy mark must be taken back on the exception path as well, or the screens would
        // stay blocked.
        QVERIFY(!context.busy());
    }

    void languageSetterWritesAppliesAndAnnounces()
    {
        // Stored before the context is built, because the constructor reads and applies it. The
        // check of the layout direction below relies on that.
        PreferenceStore::setValue(QStringLiteral("tamrel.language"), QStringLiteral("ar"));
        RootContext context(DictionaryFiles::embedded());
        QCOMPARE(context.dictionary().lang(), QStringLiteral("ar"));
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);

        QSignalSpy changed(&context, &ScreenContext::dictionaryChanged);
        context.setLanguage(QStringLiteral("en"));
        QCOMPARE(PreferenceStore::value(QStringLiteral("tamrel.language")), QStringLiteral("en"));
        QCOMPARE(context.language(), QStringLiteral("en"));
        QCOMPARE(context.dictionary().lang(), QStringLiteral("en"));
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        QCOMPARE(changed.count(), 1);
    }

    void themeSetterNeverReturnsToSystem()
    {
        // An explicit light theme makes the starting point independent of the desktop's own
        // setting.
        PreferenceStore::setValue(QStringLiteral("tamrel.theme"), QStringLiteral("light"));
        RootContext context(DictionaryFiles::embedded());
        QVERIFY(!context.isDarkTheme());
        QCOMPARE(QApplication::palette().color(QPalette::Window), paletteColor(ColorRole::Background, false));

        QSignalSpy changed(&context, &ScreenContext::themeChanged);
        context.setTheme(QStringLiteral("dark"));
        QCOMPARE(PreferenceStore::value(QStringLiteral("tamrel.theme")), QStringLiteral("dark"));
        QVERIFY(context.isDarkTheme());
        QCOMPARE(QApplication::palette().color(QPalette::Window), paletteColor(ColorRole::Background, true));
        // The style sheet carries colours of its own, so it must be rebuilt for the dark theme
        // along with the palette.
        QVERIFY(qApp->styleSheet().contains(paletteColor(ColorRole::Primary, true).name()));
        QCOMPARE(changed.count(), 1);
    }

    // `stored` is written before the context exists, `size` is what the context must report, and
    // `pixels` is the resulting application font. An unknown word such as "giant" is read as
    // "default", which gives 16.
    void textSizeScalesTheRootFont_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("size");
        QTest::addColumn<int>("pixels");
        QTest::newRow("small") << "small"
                               << "small" << 14;
        QTest::newRow("default") << "default"
                                 << "default" << 16;
        QTest::newRow("large") << "large"
                               << "large" << 18;
        QTest::newRow("larger") << "larger"
                                << "larger" << 20;
        QTest::newRow("unknown reads as default") << "giant"
                                                  << "default" << 16;
    }

    void textSizeScalesTheRootFont()
    {
        QFETCH(QString, stored);
        QFETCH(QString, size);
        QFETCH(int, pixels);
        PreferenceStore::setValue(QStringLiteral("tamrel.fontSize"), stored);
        RootContext context(DictionaryFiles::embedded());
        QCOMPARE(context.fontSize(), size);
        QCOMPARE(QApplication::font().pixelSize(), pixels);
        // "default" restores the base from any other size.
        context.setFontSize(QStringLiteral("larger"));
        // From here on each row does the same, whatever size it started with. Going from 20 back
        // to 16 shows that sizes are taken from a fixed base and do not build on the current font.
        QCOMPARE(QApplication::font().pixelSize(), 20);
        context.setFontSize(QStringLiteral("default"));
        QCOMPARE(QApplication::font().pixelSize(), 16);
        // Returning to the default writes the word itself and does not remove the entry.
        QCOMPARE(PreferenceStore::value(QStringLiteral("tamrel.fontSize")), QStringLiteral("default"));
    }
};

QTEST_MAIN(TestRootContext)
#include "TestRootContext.moc"
