/*
 * Checks the frame around the sign-in screens and, on request, draws pictures of it. Each test
 * builds a fixture with a scripted server, puts a screen into an AuthLayout and looks its parts up
 * by object name. The picture code drives the screens into chosen states by queuing server answers
 * first and then clicking, typing or running an operation. It waits for that operation to finish
 * before it grabs the window.
 */
#include "ui/auth/AuthLayout.h"
#include "ui/auth/SecondFactorScreen.h"
#include "ui/auth/SignInScreen.h"
#include "ui/auth/UnlockScreen.h"
#include "ui/i18n/DictionaryFiles.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/StyleSheet.h"

#include "tests/ui/AuthScreenFixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>

using namespace tamrel;
using namespace tamrel::test;
using ui::AuthLayout;

class TestAuthLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theBrandPanelStandsAtTheStartOfWideWindows_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        // The limit lies between 1023 and 1024 px, so both sides of it are tested. The callback
        // streams width and then `wide`, in the order of the columns declared after `lang`.
        for (const auto& [width, wide] : {std::pair{1100, true}, {1024, true}, {1023, false}, {380, false}}) {
            addLanguageRows(qPrintable(QString::number(width)),
                            [width, wide](QTestData& row) { row << width << wide; });
        }
    }

    void theBrandPanelStandsAtTheStartOfWideWindows()
    {
        QFETCH(QString, lang);
        QFETCH(int, width);
        QFETCH(bool, wide);
        AuthScreenFixture f;
        ScreenTestContext& context = f.signedOut(lang);
        AuthLayout layout(context, new ui::SignInScreen(context, false));
        layout.resize(width, 700);
        layout.show();
        QVERIFY(QTest::qWaitForWindowExposed(&layout));
        QWidget* brand = child(layout, QStringLiteral("brandPanel"));
        QCOMPARE(brand->isVisible(), wide);
        // Both logo blocks may be in the widget tree at once, so the visible ones are counted, not
        // those that exist.
        const QList<QWidget*> logos = layout.findChildren<QWidget*>(QStringLiteral("logoBlock"));
        const qsizetype logosShown =
            std::count_if(logos.cbegin(), logos.cend(), [](const QWidget* logo) { return logo->isVisible(); });
        QCOMPARE(logosShown, 1); // the panel's, or the narrow one above the screen
        if (wide) {
            // The start side follows the layout direction: at 1100 px the panel's centre must lie
            // left of 550 in English and not left of it in Arabic.
            const bool atLeft = brand->geometry().center().x() < width / 2;
            QCOMPARE(atLeft, lang == QStringLiteral("en"));
        }
        // The column holding the screen is at most 28rem wide.
        QVERIFY(layout.screen()->width() <= AuthLayout::kColumnRem * QFontInfo(layout.font()).pixelSize());
        // U+2066 and U+2069 isolate the text as left-to-right, so the name and number keep their
        // order inside a right-to-left window.
        QCOMPARE(child<QLabel>(layout, QStringLiteral("versionFooter"))->text(),
                 QStringLiteral("\u2066Tamrel 0.10.5\u2069"));
    }

    void theWorkingLineShowsWhileBusy()
    {
        AuthScreenFixture f;
        ScreenTestContext& context = f.signedOut(QStringLiteral("en"));
        AuthLayout layout(context, new ui::SignInScreen(context, false));
        layout.show();
        auto* working = child<QLabel>(layout, QStringLiteral("working"));
        QVERIFY(!working->isVisible());
        // The text is already in place while the label is hidden; only its visibility follows the
        // busy flag.
        QCOMPARE(working->text(), f.text(QStringLiteral("working")));
        bool shownInFlight = false;
        // Visibility is sampled inside the server's callback, while the sign-in is still waiting
        // for its answer. Before and after the operation the line is hidden, so a check out here
        // could not see it.
        f.engine.server.dropConnection([&] { shownInFlight = working->isVisible(); });
        ScreenTestContext::Operation signIn = [](engine::VaultEngine& vault) {
            return vault.signIn({account().email, account().password, std::nullopt, false});
        };
        QCoro::waitFor(context.run(signIn));
        QVERIFY(shownInFlight);
        QVERIFY(!working->isVisible());
    }

    // Pictures of every screen in both languages and both window sizes, with the real dictionaries, fonts
    // and style sheet, for a person to look at. Only when TAMREL_AUTH_PICTURES names a folder.
    void pictures()
    {
        const QString folder = qEnvironmentVariable("TAMREL_AUTH_PICTURES");
        if (folder.isEmpty())
            QSKIP("set TAMREL_AUTH_PICTURES to a folder to draw the screens");
        QDir().mkpath(folder);
        ui::registerEmbeddedFonts();
        // Fonts are registered before the application font is set, so that the family it asks for
        // can be found.
        QApplication::setFont(ui::rootFont(1));
        for (const QString& lang : {QStringLiteral("ar"), QStringLiteral("en")}) {
            for (const bool dark : {false, true}) {
                // The style sheet is application-wide, so it is set before the screens of this
                // theme are built.
                qApp->setStyleSheet(ui::applicationStyleSheet(dark, ui::remPixels(1)));
                // The suffix goes into the file names and also tells the draw functions the theme:
                // an empty one means light.
                const QString theme = dark ? QStringLiteral("-dark") : QString();
                drawSignIn(folder, lang, theme);
                drawSecondFactor(folder, lang, theme);
                drawUnlock(folder, lang, theme);
            }
        }
    }

private:
    // Writes one picture for each size. With the name `sign-in-ar-dark`, the files are
    // `sign-in-ar-dark-1100.png` and `sign-in-ar-dark-380.png`. The short wait lets the event loop
    // lay out and paint the window before it is grabbed.
    static void save(AuthLayout& layout, const QString& folder, const QString& name)
    {
        for (const QSize size : {QSize(1100, 760), QSize(380, 560)}) {
            // A fixed size: the X server alone keeps a top-level window a little wider than 380 px.
            layout.setFixedSize(size);
            layout.show();
            QTest::qWait(30);
            layout.grab().save(QStringLiteral("%1/%2-%3.png").arg(folder, name).arg(size.width()));
        }
    }

    static void drawSignIn(const QString& folder, const QString& lang, const QString& theme)
    {
        AuthScreenFixture f;
        // The context is made here so that it holds the real dictionary from the start.
        f.context = std::make_unique<ScreenTestContext>(f.engine.start(), ui::pickDictionary(lang));
        ScreenTestContext& context = *f.context;
        context.dark = !theme.isEmpty();
        AuthLayout plain(context, new ui::SignInScreen(context, false));
        save(plain, folder, QStringLiteral("sign-in-%1%2").arg(lang, theme));
        plain.hide();

        AuthLayout notice(context, new ui::SignInScreen(context, true));
        child<QLineEdit>(notice, QStringLiteral("email"))->setText(account().email);
        // The answers are queued in the order the sign-in asks for them: the prelogin succeeds,
        // then the next request is refused with `device_limit`. This leaves the error in the
        // context for the second picture.
        f.engine.server.ok(account().preloginAnswer()).fail(403, QStringLiteral("device_limit"));
        ScreenTestContext::Operation signIn = [](engine::VaultEngine& vault) {
            return vault.signIn({account().email, account().password, std::nullopt, false});
        };
        QCoro::waitFor(context.run(signIn));
        save(notice, folder, QStringLiteral("sign-in-device-limit-%1%2").arg(lang, theme));
    }

    static void drawSecondFactor(const QString& folder, const QString& lang, const QString& theme)
    {
        AuthScreenFixture f;
        f.twoFactor(lang, {QStringLiteral("pin"), QStringLiteral("totp"), QStringLiteral("email")});
        // Swaps in the real dictionary before the layout is built, so the screen reads its texts
        // from it at once.
        f.context->setDictionary(ui::pickDictionary(lang));
        ScreenTestContext& context = *f.context;
        context.dark = !theme.isEmpty();
        AuthLayout layout(context, new ui::SecondFactorScreen(context));
        save(layout, folder, QStringLiteral("second-factor-pin-%1%2").arg(lang, theme));
        QTest::mouseClick(child<QPushButton>(layout, QStringLiteral("useEmailCode")), Qt::LeftButton);
        // The answer must be queued before the click that sends the request. The wait on `runs`
        // then holds the second picture back until the context has stored the result.
        f.engine.server.ok(QJsonObject());
        QTest::mouseClick(child<QPushButton>(layout, QStringLiteral("sendEmailCode")), Qt::LeftButton);
        QTRY_COMPARE(context.runs, 1);
        save(layout, folder, QStringLiteral("second-factor-email-%1%2").arg(lang, theme));
    }

    static void drawUnlock(const QString& folder, const QString& lang, const QString& theme)
    {
        for (const bool pin : {true, false}) {
            AuthScreenFixture f;
            f.locked(lang, pin);
            f.context->setDictionary(ui::pickDictionary(lang));
            ScreenTestContext& context = *f.context;
            context.dark = !theme.isEmpty();
            AuthLayout layout(context, new ui::UnlockScreen(context));
            if (pin) {
                // Typing the fourth digit submits the PIN without a click, which is why the wait
                // on `runs` follows the typing directly. The refusal carries two attempts left,
                // and the two digits typed afterwards show a half-filled field without submitting
                // again.
                f.engine.server.fail(401, QStringLiteral("invalid_pin"), {{QStringLiteral("attemptsLeft"), 2}});
                QTest::keyClicks(child<QLineEdit>(layout, QStringLiteral("pin")), QStringLiteral("1234"));
                QTRY_COMPARE(context.runs, 1);
                QTest::keyClicks(child<QLineEdit>(layout, QStringLiteral("pin")), QStringLiteral("12"));
            }
            // Gives names such as `unlock-pin-ar-dark`, to which save() adds the width.
            save(layout, folder,
                 QStringLiteral("unlock-%1-%2%3")
                     .arg(pin ? QStringLiteral("pin") : QStringLiteral("password"), lang, theme));
        }
    }
};

QTEST_MAIN(TestAuthLayout)
#include "TestAuthLayout.moc"
