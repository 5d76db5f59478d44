/*
 * Measures how the sign-in, second-factor and unlock screens sit in their shared layout, in Arabic
 * and English and in wide and narrow windows. A fixture brings a real engine to the wanted state,
 * a screen is built over its context, and the layout around it is shown and measured. ShownScreen
 * bundles these steps for tests that name a screen by text. Server answers are queued before the
 * operation that consumes them. Sizes mean something only after the fonts and style sheet are
 * applied, which happens before the first test.
 */
#include "ui/auth/AuthLayout.h"
#include "ui/auth/SecondFactorScreen.h"
#include "ui/auth/SignInScreen.h"
#include "ui/auth/UnlockScreen.h"
#include "ui/i18n/DictionaryFiles.h"
#include "ui/i18n/ErrorTexts.h"
#include "ui/theme/Appearance.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/StyleSheet.h"

#include "tests/ui/AuthScreenFixture.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <utility>

using namespace tamrel;
using namespace tamrel::test;
using ui::AuthLayout;

namespace {

// One screen inside its layout, in the state a row names, with the real dictionaries.
struct ShownScreen
{
    // Declared before the layout so that it is destroyed after it: the layout and its screen refer
    // to the context the fixture owns.
    AuthScreenFixture f;
    std::unique_ptr<AuthLayout> layout;

    // The beginning of the name picks the screen and the full name its state. A name matching
    // neither of the first two beginnings gives the unlock screen.
    ShownScreen(const QString& name, const QString& lang)
    {
        if (name.startsWith(QLatin1String("sign-in"))) {
            f.context = std::make_unique<ScreenTestContext>(f.engine.start(), ui::pickDictionary(lang));
            layout = std::make_unique<AuthLayout>(*f.context, new ui::SignInScreen(*f.context, true));
            // Only noted here; the refused sign-in itself is played in show().
            deviceLimit = name == QLatin1String("sign-in-device-limit");
        } else if (name.startsWith(QLatin1String("second-factor"))) {
            f.twoFactor(lang, {QStringLiteral("pin"), QStringLiteral("totp"), QStringLiteral("email")});
            // The real dictionary goes in before the screen is built, so the screen takes its
            // texts and their lengths from it at once.
            f.context->setDictionary(ui::pickDictionary(lang));
            layout = std::make_unique<AuthLayout>(*f.context, new ui::SecondFactorScreen(*f.context));
            if (name == QLatin1String("second-factor-email")) {
                // The email form is reached as a user would reach it, by two clicks. The answer is
                // queued between them because the second click sends the request.
                QTest::mouseClick(child<QPushButton>(*layout, QStringLiteral("useEmailCode")), Qt::LeftButton);
                f.engine.server.ok(QJsonObject());
                QTest::mouseClick(child<QPushButton>(*layout, QStringLiteral("sendEmailCode")), Qt::LeftButton);
                // The click returns before the operation is over; the count reaches 1 when the
                // server's answer has been handled.
                QTRY_COMPARE(f.context->runs, 1);
            }
        } else {
            // Only the exact name "unlock-pin" asks for the PIN form, so "unlock-password" gives
            // the other one.
            f.locked(lang, name == QLatin1String("unlock-pin"));
            f.context->setDictionary(ui::pickDictionary(lang));
            layout = std::make_unique<AuthLayout>(*f.context, new ui::UnlockScreen(*f.context));
        }
    }

    // Shown as the window at `size`, settled. The device limit is met once the screen is in view.
    void show(QSize size)
    {
        layout->resize(size);
        layout->show();
        QVERIFY(QTest::qWaitForWindowExposed(layout.get()));
        // The flag is cleared as it is read, so a second call only resizes. Shown at 1100 and then
        // at 380, the screen signs in once, and no further answers are needed from the server.
        if (std::exchange(deviceLimit, false)) {
            child<QLineEdit>(*layout, QStringLiteral("email"))->setText(account().email);
            // Signing in takes two answers in this order: the prelogin succeeds, then the sign-in
            // is refused with the device limit.
            f.engine.server.ok(account().preloginAnswer()).fail(403, QStringLiteral("device_limit"));
            ScreenTestContext::Operation signIn = [](engine::VaultEngine& vault) {
                return vault.signIn({account().email, account().password, std::nullopt, false});
            };
            // This blocks, with events still processed, until the refusal has reached the context
            // and its signals have been emitted.
            QCoro::waitFor(f.context->run(signIn));
        }
        // A short turn of the event loop lets pending layout and scrolling work finish before
        // anything is measured.
        QTest::qWait(20);
    }

    bool deviceLimit = false;
};

// Whether `widget` is drawn whole inside the window, not clipped by a scrolling viewport or the window edge.
bool wholeInView(const QWidget* widget)
{
    // The visible region leaves out what ancestors clip. A label of 300 by 40 with ten rows
    // scrolled away has a visible box of 300 by 30, which differs from its own rectangle.
    return widget->isVisible() && widget->visibleRegion().boundingRect() == widget->rect();
}

} // namespace

class TestAuthLayout : public QObject
{
    Q_OBJECT

    ui::Appearance m_look{QStringLiteral("light"), QStringLiteral("default")};

private Q_SLOTS:
    void initTestCase()
    {
        // The sizes below are those of the real fonts and style sheet.
        if (!QFontDatabase::hasFamily(ui::sansFamily()))
            ui::registerEmbeddedFonts();
        m_look.apply();
    }

    void screensFitTheNarrowestWindow_data()
    {
        // Six screens in two languages make twelve rows, named like "unlock-pin, ar".
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("lang");
        for (const char* screen : {"sign-in", "sign-in-device-limit", "second-factor-pin", "second-factor-email",
                                   "unlock-pin", "unlock-password"}) {
            for (const char* lang : {"ar", "en"})
                QTest::addRow("%s, %s", screen, lang) << QString::fromLatin1(screen) << QString::fromLatin1(lang);
        }
    }

    // The window may shrink to 380 px: every screen gets as narrow without a horizontal scroll bar.
    void screensFitTheNarrowestWindow()
    {
        QFETCH(QString, screen);
        QFETCH(QString, lang);
        ShownScreen shown(screen, lang);
        // From the default size in one step, as a tiling desktop does: the wide layout must allow it too.
        shown.show({1100, 760});
        // Checked while the window is still wide: a window cannot be made smaller than its
        // layout's minimum, so a wide arrangement demanding more would block the step to 380.
        QVERIFY(shown.layout->minimumSizeHint().width() <= 380);
        shown.show({380, 560});
        // A request below the minimum is silently widened, so the width actually reached is
        // checked before the rest is trusted.
        QCOMPARE(shown.layout->width(), 380);
        auto* scroll = child<QScrollArea>(*shown.layout, QStringLiteral("contentScroll"));
        // A maximum of 0 means that there is nothing to scroll sideways.
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        const QWidget* form = shown.layout->screen();
        const QRect inViewport(form->mapTo(scroll->viewport(), QPoint(0, 0)), form->size());
        // Stretching the viewport by 10000 up and down leaves only the left and right edges to
        // matter. A form taller than the viewport passes, while one starting at x = -5 fails.
        QVERIFY(scroll->viewport()->rect().adjusted(0, -10000, 0, 10000).contains(inViewport));
    }

    void theDeviceLimitErrorStandsByTheButtonInView_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QSize>("size");
        // The wide size has the brand panel beside the form and the narrow one does not, so the
        // error is tried in both arrangements.
        for (const QSize size : {QSize(1100, 760), QSize(380, 560)}) {
            for (const char* lang : {"ar", "en"})
                QTest::addRow("%s, %d", lang, size.width()) << QString::fromLatin1(lang) << size;
        }
    }

    void theDeviceLimitErrorStandsByTheButtonInView()
    {
        QFETCH(QString, lang);
        QFETCH(QSize, size);
        ShownScreen shown(QStringLiteral("sign-in-device-limit"), lang);
        shown.show(size);
        const auto* error = child<QLabel>(*shown.layout, QStringLiteral("alert"));
        QCOMPARE(error->text(), ui::errorText(shown.f.context->dictionary(), QStringLiteral("device_limit")));
        // Retried because the error may be scrolled into view a little after it appears.
        QTRY_VERIFY(wholeInView(error));
        // Between the button it explains and the note under it.
        const auto* submit = child(*shown.layout, QStringLiteral("submit"));
        const auto* privacy = child(*shown.layout, QStringLiteral("privacy"));
        // The three widgets may have different parents, so their positions are all converted to
        // the layout's coordinates before being compared.
        const int errorTop = error->mapTo(shown.layout.get(), QPoint(0, 0)).y();
        // The point at the button's full height lies just below its last row, so touching is
        // allowed: a button at 400 that is 44 high permits an error from 444 on.
        QVERIFY(submit->mapTo(shown.layout.get(), QPoint(0, submit->height())).y() <= errorTop);
        QVERIFY(errorTop < privacy->mapTo(shown.layout.get(), QPoint(0, 0)).y());
        QVERIFY(wholeInView(submit));
    }

    void theBrandPanelStandsAtTheStartOfWideWindows_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        // The pair 1024 and 1023 pins the exact width at which the panel disappears.
        for (const auto& [width, wide] : {std::pair{1100, true}, {1024, true}, {1023, false}, {380, false}}) {
            // The callback must stream width before wide, in the order in which the columns were
            // added.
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
        const QList<QWidget*> logos = layout.findChildren<QWidget*>(QStringLiteral("logoBlock"));
        // Hidden logos stay in the widget tree, so finding them is not enough and only the visible
        // ones are counted.
        const qsizetype logosShown =
            std::count_if(logos.cbegin(), logos.cend(), [](const QWidget* logo) { return logo->isVisible(); });
        QCOMPARE(logosShown, 1); // the panel's, or the narrow one above the screen
        if (wide) {
            // The start is the left side in English and the right side in Arabic. In a window 1100
            // wide, a panel centred at x = 200 counts as left, being below 550.
            const bool atLeft = brand->geometry().center().x() < width / 2;
            QCOMPARE(atLeft, lang == QStringLiteral("en"));
        }
        // The column holding the screen is at most 28rem wide.
        QVERIFY(layout.screen()->width() <= AuthLayout::kColumnRem * QFontInfo(layout.font()).pixelSize());
        // The two invisible characters isolate the text as left to right, keeping name and version
        // in order within an Arabic layout. The version is written out, so this line changes with
        // it.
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
        QCOMPARE(working->text(), f.text(QStringLiteral("working")));
        bool shownInFlight = false;
        // The line is hidden again once the operation ends, so its visibility is recorded from
        // within the request. The variable starts as false, so the test also fails if the callback
        // never runs.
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
        QApplication::setFont(ui::rootFont(1));
        for (const QString& lang : {QStringLiteral("ar"), QStringLiteral("en")}) {
            // Six screen states, two languages, two themes and two sizes give 48 pictures.
            for (const bool dark : {false, true}) {
                qApp->setStyleSheet(ui::applicationStyleSheet(dark, ui::remPixels(1)));
                // This suffix ends up in the file names and also carries the theme: the drawing
                // functions treat a non-empty one as dark, which must agree with the style sheet
                // set above.
                const QString theme = dark ? QStringLiteral("-dark") : QString();
                drawSignIn(folder, lang, theme);
                drawSecondFactor(folder, lang, theme);
                drawUnlock(folder, lang, theme);
            }
        }
    }

private:
    static void save(AuthLayout& layout, const QString& folder, const QString& name)
    {
        for (const QSize size : {QSize(1100, 760), QSize(380, 560)}) {
            // A fixed size: the X server alone keeps a top-level window a little wider than 380 px.
            layout.setFixedSize(size);
            layout.show();
            QTest::qWait(30);
            // The width completes the name, as in sign-in-en-dark-380.png.
            layout.grab().save(QStringLiteral("%1/%2-%3.png").arg(folder, name).arg(size.width()));
        }
    }

    static void drawSignIn(const QString& folder, const QString& lang, const QString& theme)
    {
        AuthScreenFixture f;
        f.context = std::make_unique<ScreenTestContext>(f.engine.start(), ui::pickDictionary(lang));
        ScreenTestContext& context = *f.context;
        context.dark = !theme.isEmpty();
        AuthLayout plain(context, new ui::SignInScreen(context, false));
        save(plain, folder, QStringLiteral("sign-in-%1%2").arg(lang, theme));
        // Both layouts live until the function returns and share one context, so the first is
        // hidden before the second is shown.
        plain.hide();

        AuthLayout notice(context, new ui::SignInScreen(context, true));
        child<QLineEdit>(notice, QStringLiteral("email"))->setText(account().email);
        // Queued only after the plain picture, just ahead of the sign-in that uses up both
        // answers.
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
        f.context->setDictionary(ui::pickDictionary(lang));
        ScreenTestContext& context = *f.context;
        context.dark = !theme.isEmpty();
        AuthLayout layout(context, new ui::SecondFactorScreen(context));
        // The same layout moves on to the email form below, so the PIN form has to be saved first.
        save(layout, folder, QStringLiteral("second-factor-pin-%1%2").arg(lang, theme));
        QTest::mouseClick(child<QPushButton>(layout, QStringLiteral("useEmailCode")), Qt::LeftButton);
        f.engine.server.ok(QJsonObject());
        QTest::mouseClick(child<QPushButton>(layout, QStringLiteral("sendEmailCode")), Qt::LeftButton);
        QTRY_COMPARE(context.runs, 1);
        save(layout, folder, QStringLiteral("second-factor-email-%1%2").arg(lang, theme));
    }

    static void drawUnlock(const QString& folder, const QString& lang, const QString& theme)
    {
        for (const bool pin : {true, false}) {
            // A new fixture for each form gives a fresh engine and a run count starting at 0,
            // which the wait below relies on.
            AuthScreenFixture f;
            f.locked(lang, pin);
            f.context->setDictionary(ui::pickDictionary(lang));
            ScreenTestContext& context = *f.context;
            context.dark = !theme.isEmpty();
            AuthLayout layout(context, new ui::UnlockScreen(context));
            if (pin) {
                f.engine.server.fail(401, QStringLiteral("invalid_pin"), {{QStringLiteral("attemptsLeft"), 2}});
                // The fourth digit starts the unlock by itself: no button is pressed, yet the run
                // count reaches 1.
                QTest::keyClicks(child<QLineEdit>(layout, QStringLiteral("pin")), QStringLiteral("1234"));
                QTRY_COMPARE(context.runs, 1);
                // Two digits do not start another run, so the picture shows the form after a
                // refusal with typing begun again.
                QTest::keyClicks(child<QLineEdit>(layout, QStringLiteral("pin")), QStringLiteral("12"));
            }
            save(layout, folder,
                 QStringLiteral("unlock-%1-%2%3")
                     .arg(pin ? QStringLiteral("pin") : QStringLiteral("password"), lang, theme));
        }
    }
};

QTEST_MAIN(TestAuthLayout)
#include "TestAuthLayout.moc"
