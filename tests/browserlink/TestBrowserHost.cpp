// tamrel-browser-host as a browser runs it: a separate process fed native-messaging frames on its standard
// input, relaying to the application's socket in a private runtime folder, over a real engine signed in to
// the development server.

#include "browserlink/BrowserCalls.h"
#include "browserlink/BrowserFrames.h"
#include "browserlink/BrowserLinkServer.h"
#include "browserlink/BrowserLinkUi.h"
#include "browserlink/EnginePort.h"
#include "browserlink/PairingStore.h"
#include "engine/VaultEngine.h"
#include "tests/support/DevServerFixture.h"
#include "tests/support/EngineErrorText.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/InMemoryOfflineCopy.h"
#include "tests/ui/HostFixture.h"

#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace tamrel;
using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the host program as a child process and checks what comes back through its pipes.
// Application builds the other end: an engine signed in to a development server, with a link
// listening in a temporary folder. HostProgram gets that folder as its runtime folder, which is
// how the two meet. Calls go out as frames carrying a running id, and the answers are collected
// while the test's event loop runs. The remaining tests leave the application out and look at the
// error answers and the exit status.
const QString kEmail = u"huda@example.com"_s;
constexpr int kNetworkMs = 20000;

// Stands in for the user, agreeing to each pairing at once so that a pair call can finish
// unattended.
class ConfirmingWindow : public browserlink::BrowserLinkUi
{
public:
    QCoro::Task<bool> confirmPairing(QString, QString) override { co_return true; }
    void showWindow() override {}
    void openItem(QString) override {}
};

// The program, started as a browser starts it, with frames in and out.
class HostProgram
{
public:
    explicit HostProgram(const QString& runtimeDir)
    {
        // Starts from the test's own environment and replaces one variable. This must happen
        // before start(), as a running process keeps the environment it was given.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtimeDir);
        m_process.setProcessEnvironment(environment);
        m_process.setReadChannel(QProcess::StandardOutput);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            const QByteArray bytes = m_process.readAllStandardOutput();
            m_reader.append(bytes.constData(), bytes.size());
        });
        m_process.start(QStringLiteral(TAMREL_BROWSER_HOST_PATH), {});
        m_started = m_process.waitForStarted(5000);
    }
    // A failed check returns from the test early and can leave the program running. It is ended
    // here, while m_reader still exists, because waiting may deliver more output to the lambda
    // above, and m_reader is destroyed before m_process.
    ~HostProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    bool started() const { return m_started; }
    void sendBytes(const QByteArray& bytes) { m_process.write(bytes); }
    void send(const QJsonObject& message)
    {
        // encodeFrame gives nothing for a message over the cap, so messages sent this way must fit
        // in one frame.
        sendBytes(*browserlink::encodeFrame(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    }
    std::optional<QJsonObject> answer(int ms = kNetworkMs)
    {
        QByteArray frame;
        // Waiting runs the event loop, which is what writes the queued input and fills m_reader.
        // Only a frame ends the wait early, so a program that has exited without answering costs
        // the full `ms`.
        if (!QTest::qWaitFor([&] { return m_reader.next(frame) == browserlink::FrameReader::Next::Frame; }, ms))
            return std::nullopt;
        return QJsonDocument::fromJson(frame).object();
    }
    // Sends one call and returns its result object, or an object holding only "error" when it
    // failed, so a test can compare either outcome directly. Calls go strictly one at a time: the
    // next frame must carry the id just sent.
    QJsonObject call(const QString& call, const QJsonObject& args, const QJsonObject& pairing = {})
    {
        QJsonObject message{{u"id"_s, ++m_id}, {u"call"_s, call}, {u"args"_s, args}};
        if (!pairing.isEmpty())
            message.insert(u"pairing"_s, pairing);
        send(message);
        const std::optional<QJsonObject> got = answer();
        if (!got)
            return {{u"error"_s, u"(no answer)"_s}};
        if (got->value(u"id"_s).toInt() != m_id)
            return {{u"error"_s, u"(another id)"_s}};
        return got->value(u"ok"_s).toBool() ? got->value(u"result"_s).toObject()
                                            : QJsonObject{{u"error"_s, got->value(u"error"_s)}};
    }
    // QProcess closes the pipe only after the bytes already written have gone out, so a message
    // sent just before still arrives.
    void closeInput() { m_process.closeWriteChannel(); }
    // The exit status once it ended by itself, or -1.
    int exitStatus()
    {
        if (!QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, 5000))
            return -1;
        // A crash also gives -1, so it cannot be mistaken for the statuses 0 and 1 that the tests
        // expect.
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

private:
    QProcess m_process;
    browserlink::FrameReader m_reader;
    bool m_started = false;
    int m_id = 0;
};

// The application's side: an engine signed in to the server and the link serving it.
struct Application
{
    // Builds the chain from the engine up to the listening link, each part on top of the ones
    // before it. Failures end the whole run with qFatal, because the QtTest checks can only return
    // from a function and would leave a half-built object behind.
    Application(test::DevServerFixture& server, test::HostFixture& host) : pairings(host.bridge)
    {
        engine::EngineDependencies dependencies;
        dependencies.api = std::make_shared<engine::ApiClient>(server.origin(), server.fetch());
        dependencies.store = std::make_shared<test::DesktopStore>();
        dependencies.cache = std::make_shared<test::InMemoryOfflineCopy>();
        dependencies.apiOrigin = server.origin();
        vault = std::make_unique<engine::VaultEngine>(std::move(dependencies));
        QCoro::waitFor(vault->ready());
        const engine::EngineResult signedIn =
            QCoro::waitFor(vault->signIn({kEmail, test::DevServerFixture::password(), std::nullopt, false}));
        if (signedIn.status.state != engine::SessionState::Unlocked)
            qFatal("sign-in failed: %s", qPrintable(test::errorKeyOf(signedIn.error).value_or(u"?"_s)));
        port = std::make_unique<browserlink::EnginePort>(*vault);
        calls = std::make_unique<browserlink::BrowserCalls>(*port, pairings, window);
        // The host program is started by this same process, so it runs under the effective user id
        // passed here.
        link = std::make_unique<browserlink::BrowserLinkServer>(*calls, *port, ::geteuid());
        if (const std::optional<QString> error = link->start(runtime.path()))
            qFatal("cannot listen: %s", qPrintable(*error));
    }

    // The order of the members matters: they are destroyed from the last to the first, so the link
    // goes before the calls, port and engine it was built on, and the folder is removed at the
    // end.
    QTemporaryDir runtime;
    browserlink::PairingStore pairings;
    ConfirmingWindow window;
    std::unique_ptr<engine::VaultEngine> vault;
    std::unique_ptr<browserlink::EnginePort> port;
    std::unique_ptr<browserlink::BrowserCalls> calls;
    std::unique_ptr<browserlink::BrowserLinkServer> link;
};

} // namespace

class TestBrowserHost : public QObject
{
    Q_OBJECT

    test::HostFixture m_host{u"browserhost"_s};

private Q_SLOTS:
    // m_host serves all the tests, so what is stored under "browsers" would carry over from one to
    // the next. QtTest runs this before each test and each data row.
    void init() { QVERIFY(QCoro::waitFor(m_host.bridge.call(u"store_delete"_s, {{u"key"_s, u"browsers"_s}})).ok); }
    void cleanupTestCase() { init(); }

    void fillsAndSavesThroughTheApplication()
    {
        test::DevServerFixture server;
        server.addAccount(kEmail);
        Application application(server, m_host);
        const engine::EngineResult added = QCoro::waitFor(
            application.vault->addLogin({u"Shop"_s, u"huda"_s, u"https://shop.example/account"_s, u"shop secret"_s}));
        QVERIFY(!added.error);

        HostProgram host(application.runtime.path());
        QVERIFY(host.started());
        const QJsonObject pairing = host.call(u"pair"_s, {{u"browser"_s, u"Chromium"_s}, {u"code"_s, u"424242"_s}});
        QVERIFY2(pairing.contains(u"key"_s), QJsonDocument(pairing).toJson().constData());

        // The login was saved for /account and the page is /in, yet the match must be "exact": a
        // different path on the same host does not weaken it.
        const QJsonArray matches =
            host.call(u"matches"_s, {{u"url"_s, u"https://shop.example/in"_s}}, pairing).value(u"items"_s).toArray();
        QCOMPARE(matches.size(), 1);
        QCOMPARE(matches.first()[u"match"_s].toString(), u"exact"_s);
        const QString id = matches.first()[u"id"_s].toString();
        // Compares the whole object, so an additional field in the answer would fail too.
        QCOMPARE(host.call(u"fill"_s, {{u"url"_s, u"https://shop.example/in"_s}, {u"id"_s, id}}, pairing),
                 (QJsonObject{{u"username"_s, u"huda"_s}, {u"password"_s, u"shop secret"_s}}));

        // A login typed into another site: offered, then saved on the user's word.
        const QJsonObject page{{u"url"_s, u"https://forum.example/join"_s}, {u"slot"_s, u"tab-7"_s}};
        QJsonObject typed = page;
        typed.insert(u"username"_s, u"huda.f"_s);
        typed.insert(u"password"_s, u"forum secret"_s);
        const QJsonObject offer = host.call(u"offerSave"_s, typed, pairing).value(u"offer"_s).toObject();
        QCOMPARE(offer.value(u"kind"_s).toString(), u"save"_s);
        // Asking again for the same url and slot must give the offer already made, with the same
        // id.
        QCOMPARE(host.call(u"pendingOffer"_s, page, pairing).value(u"offer"_s)[u"id"_s], offer.value(u"id"_s));
        QJsonObject accepted = page;
        accepted.insert(u"offerId"_s, offer.value(u"id"_s));
        accepted.insert(u"answer"_s, u"save"_s);
        // Success is an empty result. A failed call would come back with "error" and not compare
        // equal.
        QCOMPARE(host.call(u"answerOffer"_s, accepted, pairing), QJsonObject{});
        const QJsonArray saved =
            host.call(u"matches"_s, {{u"url"_s, u"https://forum.example/"_s}}, pairing).value(u"items"_s).toArray();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first()[u"username"_s].toString(), u"huda.f"_s);

        // Without the pairing nothing goes through.
        QCOMPARE(host.call(u"fill"_s, {{u"url"_s, u"https://shop.example/in"_s}, {u"id"_s, id}}),
                 (QJsonObject{{u"error"_s, u"unpaired"_s}}));
        host.closeInput();
        QCOMPARE(host.exitStatus(), 0);
    }

    void answersForAnAbsentApplication()
    {
        // Nothing listens in this empty folder, so the program starts normally but finds no
        // application to relay to.
        QTemporaryDir runtime;
        HostProgram host(runtime.path());
        QVERIFY(host.started());
        QCOMPARE(host.call(u"status"_s, {}), (QJsonObject{{u"error"_s, u"no_application"_s}}));
        // It stays for the next message.
        QCOMPARE(host.call(u"status"_s, {}), (QJsonObject{{u"error"_s, u"no_application"_s}}));
        host.closeInput();
        QCOMPARE(host.exitStatus(), 0);
    }

    void endsOnWhatItCannotRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error"); // empty: no answer
        QTest::addColumn<QJsonValue>("id");
        const auto frame = [](const QByteArray& json) {
            return *browserlink::encodeFrame(json);
        };
        const QJsonValue none = QJsonValue::Null;
        QTest::newRow("bad json") << frame("{\"id\":") << u"bad_request"_s << none;
        QTest::newRow("not an object") << frame("7") << u"bad_request"_s << none;
        QTest::newRow("call not a text") << frame("{\"id\":2,\"call\":[]}") << u"bad_request"_s << QJsonValue(2);
        // The bytes read as 0x00100001, or 1,048,577, one more than 1 MiB. The length alone must
        // bring the refusal, as no message follows.
        QTest::newRow("over the cap") << QByteArray("\x01\x00\x10\x00", 4) << u"too_large"_s << none;
        // Announces 32 bytes but brings only 6, so just the end of input shows that the message is
        // incomplete.
        QTest::newRow("cut off inside the message")
            << QByteArray("\x20\x00\x00\x00{\"id\":", 10) << u"bad_request"_s << none;
        QTest::newRow("cut off inside the length") << QByteArray("\x20\x00", 2) << u"bad_request"_s << none;
    }
    void endsOnWhatItCannotRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QFETCH(QJsonValue, id);
        QTemporaryDir runtime;
        HostProgram host(runtime.path());
        QVERIFY(host.started());
        host.sendBytes(bytes);
        // Closed before waiting for the answer: in the cut-off rows the program would otherwise
        // keep waiting for the missing bytes.
        host.closeInput();
        const std::optional<QJsonObject> answer = host.answer(5000);
        QVERIFY(answer);
        QCOMPARE(*answer, (QJsonObject{{u"id"_s, id}, {u"ok"_s, false}, {u"error"_s, error}}));
        // Unreadable input ends with 1, whereas closing the input between whole messages gives 0
        // in the tests above.
        QCOMPARE(host.exitStatus(), 1);
    }
};

QTEST_GUILESS_MAIN(TestBrowserHost)

#include "TestBrowserHost.moc"
