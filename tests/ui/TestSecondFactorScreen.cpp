/*
 * Drives the second sign-in step through its real widgets and checks both what the user sees and
 * what is sent to a scripted server. A test sets up a two-factor context from a list of methods,
 * queues the server's next answer, and then types or clicks. A completed code is sent on a later
 * turn of the event loop, so tests wait on the context's `runs` counter before they read the
 * request, the error or the input. The answer must be queued before the input that triggers the
 * request. One input serves every mode, and its label, length limit and echo change with the mode.
 */
#include "ui/auth/SecondFactorScreen.h"

#include "tests/ui/AuthScreenFixture.h"

#include <QLabel>
#include <QTest>

using namespace tamrel;
using namespace tamrel::test;
using ui::SecondFactorScreen;

namespace {

const QString kSecondFactorPath = QStringLiteral("/login/2fa");
const QString kEmailCodePath = QStringLiteral("/login/2fa/email");
const QStringList kTotp{QStringLiteral("totp")};

// Finds the label by its buddy link, the one assistive tools and shortcuts follow, so a label that
// merely stands nearby does not count. Only widgets under the input's parent are searched. Null
// means that no label is linked, and the callers use the result without checking.
QLabel* labelFor(const QLineEdit* input)
{
    for (QLabel* label : input->parentWidget()->findChildren<QLabel*>()) {
        if (label->buddy() == input)
            return label;
    }
    return nullptr;
}

} // namespace

// Each case or data row builds its own fixture, so request lists and run counters start from zero.
class TestSecondFactorScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void completeCodesSubmitThemselvesOnTheNextTurn_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("field"); // what the answer carries; empty when nothing is sent by itself
        QTest::addColumn<QString>("value");
        addLanguageRows("six digits", [](QTestData& row) {
            row << QStringLiteral("123456") << QStringLiteral("code") << QStringLiteral("123456");
        });
        // Six digits with a space in the middle count as a complete backup code and are sent with
        // the space kept, while the same digits without it go out as `code`.
        addLanguageRows("two groups of three", [](QTestData& row) {
            row << QStringLiteral("123 456") << QStringLiteral("backupCode") << QStringLiteral("123 456");
        });
        // An empty `field` tells the test to press the button itself and then expect the typed
        // text as `backupCode`.
        addLanguageRows("backup code waits for the button",
                        [](QTestData& row) { row << QStringLiteral("abcd-2345") << QString() << QString(); });
    }

    void completeCodesSubmitThemselvesOnTheNextTurn()
    {
        QFETCH(QString, lang);
        QFETCH(QString, typed);
        QFETCH(QString, field);
        QFETCH(QString, value);
        AuthScreenFixture f;
        ScreenTestContext& context = f.twoFactor(lang, kTotp);
        SecondFactorScreen screen(context);
        screen.show();
        // Queued before typing. A refusal keeps the sign-in at this step, so the screen can still
        // be examined afterwards.
        f.engine.server.fail(400, QStringLiteral("invalid_second_factor"));

        QTest::keyClicks(child<QLineEdit>(screen, QStringLiteral("code")), typed);
        QCOMPARE(f.engine.server.requests().size(), 0); // not within the keystroke
        if (field.isEmpty()) {
            // Lets the event loop turn, so that a submission wrongly scheduled by the typing would
            // show up as a request.
            QTest::qWait(50);
            QCOMPARE(f.engine.server.requests().size(), 0);
            QVERIFY(child<QPushButton>(screen, QStringLiteral("submit"))->isEnabled());
            QTest::mouseClick(child<QPushButton>(screen, QStringLiteral("submit")), Qt::LeftButton);
        }
        // Waits for the run to be counted. Exactly one is expected, whether the code submitted
        // itself or the button was pressed.
        QTRY_COMPARE(context.runs, 1);
        const QJsonObject body = ScriptedServer::bodyOf(f.engine.server.lastRequest());
        QCOMPARE(body.value(field.isEmpty() ? QStringLiteral("backupCode") : field).toString(),
                 field.isEmpty() ? typed : value);
        // Compared as a JSON value because a missing key would be undefined and not false. The
        // field has to be present.
        QCOMPARE(body.value(QStringLiteral("replaceDevice")), QJsonValue(false));
        // A refused code is removed, so the next attempt starts with an empty input.
        QCOMPARE(child<QLineEdit>(screen, QStringLiteral("code"))->text(), QString());
        QCOMPARE(context.lastError(), engine::EngineError::InvalidSecondFactor);
    }

    void nothingSubmitsItselfWhileBusy()
    {
        AuthScreenFixture f;
        ScreenTestContext& context =
            f.twoFactor(QStringLiteral("en"), {QStringLiteral("totp"), QStringLiteral("email")});
        SecondFactorScreen screen(context);
        screen.show();
        auto* input = child<QLineEdit>(screen, QStringLiteral("code"));
        // The code is completed while another operation is still waiting for the server.
        f.engine.server.ok(QJsonObject(), [input] { QTest::keyClicks(input, QStringLiteral("123456")); });
        ScreenTestContext::Operation sendCode = [](engine::VaultEngine& vault) {
            return vault.sendLoginEmailCode();
        };
        QCoro::waitFor(context.run(sendCode));
        // Gives a submission that was only put off the chance to appear. The code must not be sent
        // later either, once the context is free again.
        QTest::qWait(50);
        // The single request is the one for the email code.
        QCOMPARE(f.engine.server.paths(kOrigin).size(), 1);
        QCOMPARE(requestsTo(f.engine.server, kSecondFactorPath).size(), 0);
        QCOMPARE(input->text(), QStringLiteral("123456")); // still there for the button
    }

    // `links` lists the mode links that must be visible, in the order in which the test looks them
    // up. The mode in use has no link to itself, so the authenticator-only row expects none.
    void modesAndLinksFollowTheMethods_data()
    {
        QTest::addColumn<QStringList>("methods");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("password");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QStringList>("links");
        // The PIN mode hides what is typed and takes four characters. The link to the app code is
        // expected even though "totp" is not among this row's methods.
        QTest::newRow("pin and email: the PIN first")
            << QStringList{QStringLiteral("pin"), QStringLiteral("email")} << QStringLiteral("pinLabel") << true << 4
            << QStringList{QStringLiteral("useAppCode"), QStringLiteral("useEmailCode")};
        QTest::newRow("authenticator only") << kTotp << QStringLiteral("code") << false << 16 << QStringList();
        QTest::newRow("authenticator and email")
            << QStringList{QStringLiteral("totp"), QStringLiteral("email")} << QStringLiteral("code") << false << 16
            << QStringList{QStringLiteral("useEmailCode")};
    }

    void modesAndLinksFollowTheMethods()
    {
        QFETCH(QStringList, methods);
        QFETCH(QString, label);
        QFETCH(bool, password);
        QFETCH(int, maxLength);
        QFETCH(QStringList, links);
        AuthScreenFixture f;
        ScreenTestContext& context = f.twoFactor(QStringLiteral("en"), methods);
        SecondFactorScreen screen(context);
        screen.show();
        auto* input = child<QLineEdit>(screen, QStringLiteral("code"));
        QCOMPARE(labelFor(input)->text(), f.text(label));
        QCOMPARE(input->accessibleName(), f.text(label));
        QCOMPARE(input->echoMode() == QLineEdit::Password, password);
        QCOMPARE(input->maxLength(), maxLength);
        // Codes read from left to right, so the input sets its own direction.
        QCOMPARE(input->layoutDirection(), Qt::LeftToRight);
        QStringList shown;
        for (const QString& link :
             {QStringLiteral("usePin"), QStringLiteral("useAppCode"), QStringLiteral("useEmailCode")}) {
            // Hidden links still exist as widgets, so visibility is what has to be compared.
            // `child` finds them either way.
            if (child(screen, link)->isVisible())
                shown.append(link);
        }
        QCOMPARE(shown, links);
    }

    void aLockedPinFallsBackToTheAuthenticatorCode()
    {
        AuthScreenFixture f;
        ScreenTestContext& context =
            f.twoFactor(QStringLiteral("en"), {QStringLiteral("pin"), QStringLiteral("totp"), QStringLiteral("email")});
        SecondFactorScreen screen(context);
        screen.show();
        auto* input = child<QLineEdit>(screen, QStringLiteral("code"));
        f.engine.server.fail(401, QStringLiteral("invalid_pin"), {{QStringLiteral("attemptsLeft"), 2}});
        // The fourth digit completes the PIN, which then submits itself like the other codes.
        QTest::keyClicks(input, QStringLiteral("0420"));
        QTRY_COMPARE(context.runs, 1);
        // A PIN attempt goes to the same path as a code but carries a `pinAuth` field.
        QVERIFY(requestsTo(f.engine.server, kSecondFactorPath).constLast().body->contains("pinAuth"));
        const QString attemptsText = QStringLiteral("Wrong PIN. Tries left: 2.");
        const QList<QLabel*> labels = screen.findChildren<QLabel*>();
        // Checks visibility as well as text, because a hidden label may still hold an old message.
        auto visibleText = [&labels](const QString& text) {
            return std::any_of(labels.cbegin(), labels.cend(),
                               [&text](const QLabel* label) { return label->isVisible() && label->text() == text; });
        };
        QVERIFY(visibleText(attemptsText));

        f.engine.server.fail(401, QStringLiteral("pin_locked"));
        // Typed without clearing the input first. The limit is four characters, so these keys are
        // accepted only if the refused PIN was removed.
        QTest::keyClicks(input, QStringLiteral("0420"));
        QTRY_COMPARE(context.runs, 2);
        // Once the PIN is locked the screen changes mode by itself: the label, the echo and the
        // length limit must all follow, without a click on any link.
        QCOMPARE(labelFor(input)->text(), f.text(QStringLiteral("code")));
        QCOMPARE(input->echoMode(), QLineEdit::Normal);
        QCOMPARE(input->maxLength(), 16);
        // A locked PIN is no longer offered. The app code has no link either, since it is now the
        // mode in use, which leaves only the email link.
        QVERIFY(!child(screen, QStringLiteral("usePin"))->isVisible());
        QVERIFY(!child(screen, QStringLiteral("useAppCode"))->isVisible());
        QVERIFY(child(screen, QStringLiteral("useEmailCode"))->isVisible());
        QVERIFY(!visibleText(attemptsText));
    }

    void switchingModeEmptiesTheInputAndForgetsTheWrongPin()
    {
        AuthScreenFixture f;
        ScreenTestContext& context = f.twoFactor(QStringLiteral("en"), {QStringLiteral("pin"), QStringLiteral("totp")});
        SecondFactorScreen screen(context);
        screen.show();
        auto* input = child<QLineEdit>(screen, QStringLiteral("code"));
        f.engine.server.fail(401, QStringLiteral("invalid_pin"), {{QStringLiteral("attemptsLeft"), 4}});
        QTest::keyClicks(input, QStringLiteral("1111"));
        QTRY_COMPARE(context.runs, 1);
        QCOMPARE(context.lastError(), engine::EngineError::InvalidPin);
        // Two digits are too few to submit, so they stay in the input and give the mode change
        // something to clear.
        QTest::keyClicks(input, QStringLiteral("12"));

        QTest::mouseClick(child<QPushButton>(screen, QStringLiteral("useAppCode")), Qt::LeftButton);
        // The error belongs to the PIN just left behind, so it must go at once, without waiting
        // for another run.
        QVERIFY(!context.lastError());
        QCOMPARE(input->text(), QString());
        QCOMPARE(labelFor(input)->text(), f.text(QStringLiteral("code")));
        // Looks through all labels for part of the text, so a leftover message is found whatever
        // number it shows.
        for (const QLabel* label : screen.findChildren<QLabel*>())
            QVERIFY(!(label->isVisible() && label->text().contains(QStringLiteral("Tries left"))));
        QVERIFY(child(screen, QStringLiteral("usePin"))->isVisible());
    }

    void sendingTheEmailCode()
    {
        AuthScreenFixture f;
        ScreenTestContext& context =
            f.twoFactor(QStringLiteral("en"), {QStringLiteral("totp"), QStringLiteral("email")});
        SecondFactorScreen screen(context);
        screen.show();
        auto* input = child<QLineEdit>(screen, QStringLiteral("code"));
        auto* send = child<QPushButton>(screen, QStringLiteral("sendEmailCode"));
        QTest::mouseClick(child<QPushButton>(screen, QStringLiteral("useEmailCode")), Qt::LeftButton);
        // Until a code has been sent there is nothing to type, so the input and its submit button
        // stay hidden.
        QVERIFY(!input->isVisible());
        QVERIFY(!child(screen, QStringLiteral("submit"))->isVisible());
        QCOMPARE(send->text(), f.text(QStringLiteral("sendEmailCode")));

        // A failed sending changes nothing but the messages line.
        f.engine.server.fail(429, QStringLiteral("rate_limited"));
        QTest::mouseClick(send, Qt::LeftButton);
        QTRY_COMPARE(context.runs, 1);
        QCOMPARE(context.lastError(), engine::EngineError::RateLimited);
        QVERIFY(!input->isVisible());
        QCOMPARE(send->text(), f.text(QStringLiteral("sendEmailCode")));
        QCOMPARE(send->property("variant").toString(), QStringLiteral("primary"));

        f.engine.server.ok(QJsonObject());
        QTest::mouseClick(send, Qt::LeftButton);
        // The counter includes the refused attempt, so the successful sending is run 2, and two
        // requests have reached the email path.
        QTRY_COMPARE(context.runs, 2);
        QCOMPARE(requestsTo(f.engine.server, kEmailCodePath).size(), 2);
        QVERIFY(input->isVisible());
        QCOMPARE(labelFor(input)->text(), f.text(QStringLiteral("emailCodeLabel")));
        // The limit follows the mode: 6 here, against 16 for the authenticator code and 4 for the
        // PIN.
        QCOMPARE(input->maxLength(), 6);
        // After a successful sending the same button offers to send again. It steps back to the
        // outline style, having been the primary action before.
        QCOMPARE(send->text(), f.text(QStringLiteral("resendEmailCode")));
        QCOMPARE(send->property("variant").toString(), QStringLiteral("outline"));

        // Leaving the mode and coming back keeps the code as sent.
        QTest::mouseClick(child<QPushButton>(screen, QStringLiteral("useAppCode")), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(screen, QStringLiteral("useEmailCode")), Qt::LeftButton);
        QVERIFY(input->isVisible());

        f.engine.server.fail(400, QStringLiteral("invalid_second_factor"));
        QTest::keyClicks(input, QStringLiteral("654321"));
        QTRY_COMPARE(context.runs, 3);
        // Six digits submit themselves in this mode too, but as `emailCode`. The same length in
        // the authenticator mode is sent as `code`, so the mode and not the text decides the
        // field.
        QCOMPARE(ScriptedServer::bodyOf(f.engine.server.lastRequest()).value(QStringLiteral("emailCode")).toString(),
                 QStringLiteral("654321"));
    }
};

// Starts a QApplication, which the widgets need. The moc file is included after the class because
// `Q_OBJECT` is used in a source file and not in a header.
QTEST_MAIN(TestSecondFactorScreen)
#include "TestSecondFactorScreen.moc"
