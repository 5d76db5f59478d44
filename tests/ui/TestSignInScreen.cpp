/*
 * Drives the sign-in screen with simulated keys and clicks against a scripted server, and checks
 * both what the screen shows and what it sends. A test that submits first queues the server's
 * answers, then types and submits, waits for the context's run count to rise, and then reads the
 * recorded requests. The fixture owns the engine and server and supplies the signed-out context,
 * so it is created before the screen that uses them. Most of the checks run once per language row.
 */
#include "ui/auth/SignInScreen.h"

#include "tests/ui/AuthScreenFixture.h"

#include <QLabel>
#include <QTest>

using namespace tamrel;
using namespace tamrel::test;
using ui::SignInScreen;

namespace {

const QString kLoginPath = QStringLiteral("/login");

// Types text character by character: keyClicks cannot send Arabic.
void type(QWidget* widget, const QString& text)
{
    // The character travels as the event's text with an unknown key code, and the field inserts
    // that text. "سر" becomes two clicks.
    for (const QChar character : text)
        QTest::sendKeyEvent(QTest::KeyAction::Click, widget, Qt::Key_unknown, character, Qt::NoModifier);
}

} // namespace

class TestSignInScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void submitNeedsAnEmailAndAPassword_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("enabled");
        // Blanks do not make an email, so the button stays disabled although the field is not
        // empty.
        addLanguageRows("email of blanks",
                        [](QTestData& row) { row << QStringLiteral("   ") << QStringLiteral("secret") << false; });
        addLanguageRows("no password",
                        [](QTestData& row) { row << QStringLiteral("amal@example.com") << QString() << false; });
        // Unlike the email, the password is not trimmed: two blanks are enough to enable the
        // button.
        addLanguageRows("password of blanks counts", [](QTestData& row) {
            row << QStringLiteral("amal@example.com") << QStringLiteral("  ") << true;
        });
        addLanguageRows("Arabic address",
                        [](QTestData& row) { row << QStringLiteral("أمل@مثال.عراق") << QStringLiteral("سر") << true; });
    }

    void submitNeedsAnEmailAndAPassword()
    {
        QFETCH(QString, lang);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, enabled);
        AuthScreenFixture f;
        ScreenTestContext& context = f.signedOut(lang);
        SignInScreen screen(context, false);
        screen.show();
        auto* submit = child<QPushButton>(screen, QStringLiteral("submit"));
        QVERIFY(!submit->isEnabled());
        type(child<QLineEdit>(screen, QStringLiteral("email")), email);
        auto* master = child<QLineEdit>(screen, QStringLiteral("master"));
        type(master, password);
        // Shows that the typed characters arrived unchanged, blanks and Arabic included, before
        // the button's state is judged.
        QCOMPARE(child<QLineEdit>(screen, QStringLiteral("email"))->text(), email);
        QCOMPARE(submit->isEnabled(), enabled);

        // Enter submits exactly when the button could.
        if (enabled)
            f.engine.server.dropConnection();
        // Sent in the disabled rows too, where it must do nothing.
        QTest::keyClick(master, Qt::Key_Return);
        if (enabled)
            QTRY_COMPARE(context.runs, 1);
        // Leaves time for a stray request to arrive; without it, a count of 0 in a disabled row
        // could simply be too early.
        QTest::qWait(20);
        QCOMPARE(f.engine.server.requests().size(), enabled ? 1 : 0);
        // Submitting empties the password even though the connection drops; an Enter that submits
        // nothing leaves it alone.
        QCOMPARE(master->text(), enabled ? QString() : password);
    }

    void theDeviceLimitTurnsTheButtonIntoReplace_data()
    {
        QTest::addColumn<QString>("lang");
        addLanguageRows("replace", [](QTestData&) {});
    }

    void theDeviceLimitTurnsTheButtonIntoReplace()
    {
        QFETCH(QString, lang);
        AuthScreenFixture f;
        ScreenTestContext& context = f.signedOut(lang);
        context.deviceId = kDeviceId;
        SignInScreen screen(context, false);
        screen.show();
        auto* email = child<QLineEdit>(screen, QStringLiteral("email"));
        auto* master = child<QLineEdit>(screen, QStringLiteral("master"));
        auto* submit = child<QPushButton>(screen, QStringLiteral("submit"));
        QCOMPARE(submit->text(), f.text(QStringLiteral("signIn")));

        // Answers are used in order: the first serves the prelogin, the second refuses the login
        // that follows.
        f.engine.server.ok(account().preloginAnswer()).fail(403, QStringLiteral("device_limit"));
        // The blanks around the address stay in the field but must be gone from the login request,
        // as checked below.
        QTest::keyClicks(email, QStringLiteral("  ") + account().email + QStringLiteral(" "));
        QTest::keyClicks(master, account().password);
        QTest::mouseClick(submit, Qt::LeftButton);
        QCOMPARE(master->text(), QString()); // at once, before the answer
        QTRY_COMPARE(context.runs, 1);
        QCOMPARE(context.lastError(), engine::EngineError::DeviceLimit);
        QCOMPARE(submit->text(), f.text(QStringLiteral("replace")));
        QCOMPARE(email->text(), QStringLiteral("  ") + account().email + QStringLiteral(" "));
        // Takes the newest login request, so the same expression after the second attempt reads
        // that attempt's body.
        QJsonObject login = ScriptedServer::bodyOf(requestsTo(f.engine.server, kLoginPath).constLast());
        QCOMPARE(login.value(QStringLiteral("email")).toString(), account().email);
        QCOMPARE(login.value(QStringLiteral("deviceId")).toString(), kDeviceId);
        // Compared as a JSON value because toBool() would also turn a missing field into false.
        QCOMPARE(login.value(QStringLiteral("replaceDevice")), QJsonValue(false));

        // A second attempt goes through prelogin again, so it needs two answers as well. The
        // password was emptied by the first and has to be typed anew.
        f.engine.server.ok(account().preloginAnswer()).fail(401, QStringLiteral("invalid_credentials"));
        QTest::keyClicks(master, account().password);
        QTest::keyClick(master, Qt::Key_Return);
        QTRY_COMPARE(context.runs, 2);
        login = ScriptedServer::bodyOf(requestsTo(f.engine.server, kLoginPath).constLast());
        QCOMPARE(login.value(QStringLiteral("replaceDevice")), QJsonValue(true));
        // A refusal for another reason takes the button back from replacing to plain sign-in.
        QCOMPARE(submit->text(), f.text(QStringLiteral("signIn")));
    }

    void theSignedOutNoticeStandsFirst()
    {
        AuthScreenFixture f;
        ScreenTestContext& context = f.signedOut(QStringLiteral("en"));
        for (const bool notice : {true, false}) {
            SignInScreen screen(context, notice);
            screen.show();
            const QList<QLabel*> labels = screen.findChildren<QLabel*>();
            // The label must be visible as well as carry the text, so a hidden notice counts as
            // not shown.
            const bool shown = std::any_of(labels.cbegin(), labels.cend(), [&f](const QLabel* label) {
                return label->isVisible() && label->text() == f.text(QStringLiteral("signedOutNotice"));
            });
            QCOMPARE(shown, notice);
        }
    }
};

QTEST_MAIN(TestSignInScreen)
#include "TestSignInScreen.moc"
