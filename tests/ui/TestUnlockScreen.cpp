/*
 * Drives the unlock screen with key strokes, pastes and clicks against a scripted server, then
 * checks the widgets, the session status and, in some tests, the recorded requests. The fixture
 * puts the session into the locked state, with or without a PIN, and owns the context the screen
 * works on, so it is built before the screen. A server answer is queued before the input that
 * triggers the request, because the fourth PIN digit sends at once. The work ends asynchronously,
 * so tests wait for context.runs to reach 1 before they read the outcome.
 */
#include "ui/auth/UnlockScreen.h"

#include "crypto/Encoding.h"
#include "crypto/PinCrypto.h"
#include "ui/i18n/TextTemplate.h"

#include "tests/ui/AuthScreenFixture.h"

#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"
#include "ui/theme/StyleImages.h"
#include "ui/theme/StyleSheet.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace tamrel;
using namespace tamrel::test;
using ui::UnlockScreen;

namespace {

const QString kPinUnlockPath = QStringLiteral("/api/pin/unlock");

// The proof the engine sends for `pin` with the PIN record of the fixture.
QString proofFor(const QString& pin)
{
    // The salt must come from the record of kDeviceId that the fixture uses; another salt gives
    // another key, and the proof would not match the one in the request.
    const QByteArray salt = pinBlobFor(kDeviceId).pinSalt;
    // Two steps: PIN and salt give the key, and the key gives the proof. The temporary behind
    // view() lives until the end of this statement, long enough for the encoding.
    return crypto::bytesToBase64(crypto::pin::derivePinAuth(crypto::pin::derivePinKey(pin, salt)).view());
}

// The whole text must be equal, not just contained. A label counts only while it is visible, so
// the screen has to be shown first, and an old message in a hidden label is not found.
bool showsText(const QWidget& screen, const QString& text)
{
    const QList<QLabel*> labels = screen.findChildren<QLabel*>();
    return std::any_of(labels.cbegin(), labels.cend(),
                       [&text](const QLabel* label) { return label->isVisible() && label->text() == text; });
}

} // namespace

class TestUnlockScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The callbacks stream three values for four columns; the language comes from addLanguageRows,
    // so "lang" has to stay the first column.
    void thePinFieldKeepsFourDigits_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("kept");
        // Digits are filtered before the text is cut to four: "12a34" gives "1234". Cutting first
        // would leave "12a3" and so only "123".
        addLanguageRows("pasted with a letter among them",
                        [](QTestData& row) { row << true << QStringLiteral("12a34") << QStringLiteral("1234"); });
        // The digits are 98765432 and the first four stay. A cut before the filter would count the
        // leading blank and keep only "987".
        addLanguageRows("pasted, longer",
                        [](QTestData& row) { row << true << QStringLiteral(" 9876-5432") << QStringLiteral("9876"); });
        // Only three digits remain here, which takes the test into its branch for an incomplete
        // PIN.
        addLanguageRows("typed with a blank",
                        [](QTestData& row) { row << false << QStringLiteral("1 2x3") << QStringLiteral("123"); });
    }

    void thePinFieldKeepsFourDigits()
    {
        QFETCH(QString, lang);
        QFETCH(bool, paste);
        QFETCH(QString, entered);
        QFETCH(QString, kept);
        AuthScreenFixture f;
        ScreenTestContext& context = f.locked(lang, true);
        UnlockScreen screen(context);
        screen.show();
        auto* pin = child<QLineEdit>(screen, QStringLiteral("pin"));
        QVERIFY(pin->isVisible());
        QVERIFY(!child(screen, QStringLiteral("master"))->isVisible());
        // Queued before any input, since the request leaves with the fourth digit. The refusal
        // keeps the screen locked, so the field and the message can still be checked afterwards.
        f.engine.server.fail(401, QStringLiteral("invalid_pin"), {{QStringLiteral("attemptsLeft"), 3}});

        if (paste) {
            QGuiApplication::clipboard()->setText(entered);
            pin->setFocus();
            pin->paste();
        } else {
            QTest::keyClicks(pin, entered);
        }
        // An incomplete PIN must not leave the screen by either route: the button is disabled and
        // Return does nothing.
        if (kept.size() < 4) {
            QCOMPARE(pin->text(), kept);
            QVERIFY(!child(screen, QStringLiteral("submit"))->isEnabled());
            QTest::keyClick(pin, Qt::Key_Return);
            // A request would arrive only through the event loop. Without this pause the count of
            // zero would hold even if Return had sent something.
            QTest::qWait(50);
            QCOMPARE(f.engine.server.requests().size(), 0);
            return;
        }
        // Four digits unlock at once.
        QTRY_COMPARE(context.runs, 1);
        // The list has exactly one entry, so this also shows that reaching four digits sends the
        // PIN once and not twice.
        QCOMPARE(f.engine.server.paths(kOrigin), QStringList{QStringLiteral("POST ") + kPinUnlockPath});
        QCOMPARE(ScriptedServer::bodyOf(f.engine.server.lastRequest()).value(QStringLiteral("pinAuth")).toString(),
                 proofFor(kept));
        // The refused PIN is cleared, so the next attempt starts from an empty field. The 3 in the
        // message below is the server's attemptsLeft.
        QCOMPARE(pin->text(), QString());
        QVERIFY(showsText(screen,
                          ui::fillTemplate(f.text(QStringLiteral("attemptsLeft")), {{QStringLiteral("count"), 3}})));
    }

    void aLockedPinTakesTheScreenBackToTheMasterPassword()
    {
        AuthScreenFixture f;
        ScreenTestContext& context = f.locked(QStringLiteral("en"), true);
        UnlockScreen screen(context);
        screen.show();
        auto* toggle = child<QPushButton>(screen, QStringLiteral("toggleMode"));
        // The link names the mode it leads to, not the current one: in PIN mode it offers the
        // master password.
        QCOMPARE(toggle->text(), f.text(QStringLiteral("useMaster")));
        f.engine.server.fail(401, QStringLiteral("pin_locked"));
        QTest::keyClicks(child<QLineEdit>(screen, QStringLiteral("pin")), QStringLiteral("0000"));
        QTRY_COMPARE(context.runs, 1);
        // The refusal also removes the PIN from the status. With no PIN mode left to return to,
        // the link is hidden along with the field.
        QVERIFY(!context.status().pin);
        QVERIFY(child(screen, QStringLiteral("master"))->isVisible());
        QVERIFY(!child(screen, QStringLiteral("pin"))->isVisible());
        QVERIFY(!toggle->isVisible());
    }

    // Nothing is scripted on the server, because neither field is ever submitted: the PIN stops at
    // two digits and the password is only typed.
    void theModeLinkSwitchesAndEmpties()
    {
        AuthScreenFixture f;
        ScreenTestContext& context = f.locked(QStringLiteral("en"), true);
        UnlockScreen screen(context);
        screen.show();
        auto* pin = child<QLineEdit>(screen, QStringLiteral("pin"));
        auto* master = child<QLineEdit>(screen, QStringLiteral("master"));
        auto* toggle = child<QPushButton>(screen, QStringLiteral("toggleMode"));
        auto* submit = child<QPushButton>(screen, QStringLiteral("submit"));
        QTest::keyClicks(pin, QStringLiteral("12"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(master->isVisible());
        QCOMPARE(toggle->text(), f.text(QStringLiteral("usePin")));
        // The two digits typed before do not count for the other mode; the button follows the
        // field that is now visible. One character is enough for a password.
        QVERIFY(!submit->isEnabled());
        QTest::keyClicks(master, QStringLiteral("x"));
        QVERIFY(submit->isEnabled());
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(pin->isVisible());
        QCOMPARE(pin->text(), QString());
        QVERIFY(!submit->isEnabled());
    }

    // An error belongs to the attempt it reports: the PIN's refusal must not stand under the master password.
    void switchingTheModeForgetsTheWrongPin_data()
    {
        QTest::addColumn<QString>("lang");
        // The language is the only column, so the callback has nothing to add.
        addLanguageRows("wrong PIN", [](QTestData&) {});
    }

    void switchingTheModeForgetsTheWrongPin()
    {
        QFETCH(QString, lang);
        AuthScreenFixture f;
        ScreenTestContext& context = f.locked(lang, true);
        UnlockScreen screen(context);
        screen.show();
        // The count must equal the attemptsLeft sent below. The same string is later used to show
        // that the message is gone, and a wrong one would make those checks pass for nothing.
        const QString attempts =
            ui::fillTemplate(f.text(QStringLiteral("attemptsLeft")), {{QStringLiteral("count"), 4}});
        f.engine.server.fail(401, QStringLiteral("invalid_pin"), {{QStringLiteral("attemptsLeft"), 4}});
        QTest::keyClicks(child<QLineEdit>(screen, QStringLiteral("pin")), QStringLiteral("1357"));
        QTRY_COMPARE(context.runs, 1);
        QCOMPARE(context.lastError(), engine::EngineError::InvalidPin);
        QVERIFY(showsText(screen, attempts));

        QTest::mouseClick(child<QPushButton>(screen, QStringLiteral("toggleMode")), Qt::LeftButton);
        QVERIFY(child(screen, QStringLiteral("master"))->isVisible());
        // The error is cleared in the context and not merely hidden with the PIN field; otherwise
        // the switch back below could bring the message up again.
        QVERIFY(!context.lastError());
        QVERIFY(!showsText(screen, attempts));
        QTest::mouseClick(child<QPushButton>(screen, QStringLiteral("toggleMode")), Qt::LeftButton);
        QVERIFY(!showsText(screen, attempts));
    }

    // Signing out is a way off this screen, not a warning: muted at rest like the frame's sign-out.
    void theSignOutLinkIsMuted()
    {
        AuthScreenFixture f;
        ScreenTestContext& context = f.locked(QStringLiteral("en"), true);
        // Stays in scope until the link has been drawn, because the style sheet is given its
        // folder.
        const ui::StyleImages images;
        QApplication::setPalette(ui::applicationPalette(false));
        qApp->setStyleSheet(ui::applicationStyleSheet(false, ui::remPixels(1), images.folder()));
        UnlockScreen screen(context);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        auto* link = child<QPushButton>(screen, QStringLiteral("signOut"));
        const QImage image = link->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // Taken off right after the grab and before the pixel check, so that a failed check does
        // not leave the style sheet on for the tests that follow.
        qApp->setStyleSheet(QString());
        const QColor muted = ui::paletteColor(ui::ColorRole::MutedForeground, false);
        const QColor danger = ui::paletteColor(ui::ColorRole::Danger, false);
        // Adds up the differences of the three channels and allows 24, for example 8 in each or 24
        // in one. Smoothed glyph edges blend with the background and may match neither colour.
        const auto near = [](QRgb pixel, const QColor& expected) {
            return qAbs(qRed(pixel) - expected.red()) + qAbs(qGreen(pixel) - expected.green()) +
                       qAbs(qBlue(pixel) - expected.blue()) <=
                   24;
        };
        int mutedPixels = 0;
        int dangerPixels = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                mutedPixels += near(image.pixel(x, y), muted) ? 1 : 0;
                dangerPixels += near(image.pixel(x, y), danger) ? 1 : 0;
            }
        }
        // One muted pixel is enough, as only the core of the strokes has the pure colour, but a
        // single danger pixel fails the test.
        QVERIFY2(mutedPixels > 0 && dangerPixels == 0,
                 qPrintable(QStringLiteral("muted %1, danger %2").arg(mutedPixels).arg(dangerPixels)));
    }

    void theMasterPasswordIsSentAsTyped()
    {
        AuthScreenFixture f;
        ScreenTestContext& context = f.locked(QStringLiteral("ar"), false);
        UnlockScreen screen(context);
        screen.show();
        QVERIFY(!child(screen, QStringLiteral("toggleMode"))->isVisible());
        auto* master = child<QLineEdit>(screen, QStringLiteral("master"));
        // A wrong password is checked against the record, then against a fresh one.
        f.engine.server.ok(account().vaultKeyRecord()).ok(account().vaultKeyRecord());
        // The leading blank is what makes the password wrong. If the screen trimmed its input,
        // this would be the right password and the session would unlock.
        QTest::keyClicks(master, QStringLiteral(" ") + account().password);
        QTest::keyClick(master, Qt::Key_Return);
        // Checked before the wait: the field is emptied on submit, not when the result is in.
        QCOMPARE(master->text(), QString());
        QTRY_COMPARE(context.runs, 1);
        QCOMPARE(context.lastError(), engine::EngineError::WrongPassword);
        QCOMPARE(context.status().state, engine::SessionState::Locked);
    }

    void thePinHintsAtTheOfflineCopy_data()
    {
        QTest::addColumn<bool>("pin");
        QTest::newRow("PIN mode") << true;
        // The counter-check: the same network failure in password mode must not show the hint.
        QTest::newRow("password mode") << false;
    }

    void thePinHintsAtTheOfflineCopy()
    {
        QFETCH(bool, pin);
        AuthScreenFixture f;
        ScreenTestContext& context = f.locked(QStringLiteral("en"), pin);
        UnlockScreen screen(context);
        screen.show();
        const QString hint = f.text(QStringLiteral("offlinePinHint"));
        QVERIFY(!showsText(screen, hint));
        f.engine.server.dropConnection();
        const QString field = pin ? QStringLiteral("pin") : QStringLiteral("master");
        QTest::keyClicks(child<QLineEdit>(screen, field), QStringLiteral("1234"));
        // Password mode needs Return to submit. In PIN mode the fourth digit has already done so,
        // and one run is expected in both.
        QTest::keyClick(child<QLineEdit>(screen, field), Qt::Key_Return);
        QTRY_COMPARE(context.runs, 1);
        QCOMPARE(context.lastError(), engine::EngineError::Network);
        QCOMPARE(showsText(screen, hint), pin);
    }

    void thePlatformKeyButtonFollowsTheStatus()
    {
        AuthScreenFixture f;
        ScreenTestContext& context = f.locked(QStringLiteral("en"), false);
        UnlockScreen screen(context);
        screen.show();
        // The button exists from the start and is only hidden, so this pointer stays valid when
        // the status changes.
        auto* hello = child<QPushButton>(screen, QStringLiteral("helloUnlock"));
        auto* submit = child<QPushButton>(screen, QStringLiteral("submit"));
        QVERIFY(!hello->isVisible());
        QCOMPARE(submit->property("variant").toString(), QStringLiteral("primary"));
        // A changed copy of the current status, so that hello is the only difference the screen
        // reacts to. The submit button then gives up its primary look.
        engine::EngineStatus status = context.status();
        status.hello = true;
        context.showStatus(status);
        QVERIFY(hello->isVisible());
        QVERIFY(showsText(screen, f.text(QStringLiteral("orBelow"))));
        QCOMPARE(submit->property("variant").toString(), QStringLiteral("outline"));
    }

    void signingOut()
    {
        AuthScreenFixture f;
        ScreenTestContext& context = f.locked(QStringLiteral("en"), true);
        UnlockScreen screen(context);
        screen.show();
        f.engine.server.ok(QJsonObject());
        QTest::mouseClick(child<QPushButton>(screen, QStringLiteral("signOut")), Qt::LeftButton);
        QTRY_COMPARE(context.runs, 1);
        QCOMPARE(context.status().state, engine::SessionState::SignedOut);
        // Only the last request is looked at, so earlier ones would not disturb the test.
        QVERIFY(f.engine.server.paths(kOrigin).constLast().endsWith(QStringLiteral("/logout")));
    }
};

// Creates a QApplication, which widgets, the clipboard and style sheets need.
QTEST_MAIN(TestUnlockScreen)
#include "TestUnlockScreen.moc"
