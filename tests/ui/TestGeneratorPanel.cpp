// The generator tab: the class-toggle rule, the sliders and their saved options, the passphrase after the word
// list has loaded, and the add-to-vault button that only stands while online.

#include "crypto/GeneratorOptions.h"
#include "tests/support/EngineFixture.h"
#include "tests/ui/AuthScreenFixture.h"
#include "tests/ui/ClipboardHost.h"
#include "tests/ui/Ink.h"
#include "ui/context/PreferenceStore.h"
#include "ui/generator/GeneratorPanel.h"
#include "ui/i18n/DictionaryFiles.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"
#include "ui/theme/StyleImages.h"
#include "ui/theme/StyleSheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGlyphRun>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTextLayout>

using namespace tamrel;

namespace {

// Each test builds a real GeneratorPanel on a PanelFixture, drives it through child widgets found
// by object name, and reads the outcome from those widgets, from value(), from signals or from the
// stored preference. The preference store and the application style sheet outlive a single panel,
// so init() clears the one and cleanup() the other. Both also run around every data row. Tests
// that depend on visibility or clicks first show the panel and wait until its window is exposed.
const QString kPreference = QString::fromLatin1(ui::GeneratorPanel::kPreferenceKey);

// The member order matters: the context's initialiser calls engine.start(), so the engine has to
// be constructed first, and it is destroyed last. Tests declare the fixture before the panel for
// the same reason, so that the panel goes away while the context and the bridge it was given still
// exist.
struct PanelFixture
{
    explicit PanelFixture(const QString& lang = QStringLiteral("en"))
        : context(engine.start(), ui::pickDictionary(lang))
    {}

    test::Fixture engine;
    test::ScreenTestContext context;
    test::ClipboardHost host;
};

crypto::GeneratorOptions savedOptions()
{
    // Parsed from the store on every call, so a test sees what was really persisted and not what a
    // panel holds in memory.
    return crypto::loadGeneratorOptions(ui::PreferenceStore::value(kPreference));
}

} // namespace

class TestGeneratorPanel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;

private Q_SLOTS:
    // Runs once, ahead of the first init(), so the variable is set before these tests touch the
    // store.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8()); }
    // Without this, a length or mode saved by one test would become the starting point of the
    // next.
    void init() { ui::PreferenceStore::remove(kPreference); }
    // Runs after a failed check as well, so the sheet of the styled test does not change the fonts
    // and sizes of later ones.
    void cleanup() { qApp->setStyleSheet(QString()); }

    // Under the application's style sheet: the value in large fixed-width type, and the add button's plus
    // beside its label, the two centred, in either direction.
    void valueIsLargeAndAddButtonCentred_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("ar") << QStringLiteral("ar");
        QTest::newRow("en") << QStringLiteral("en");
    }

    void valueIsLargeAndAddButtonCentred()
    {
        QFETCH(QString, lang);
        const ui::StyleImages images;
        // The same flag goes to the palette, the style sheet and the colour lookup below; they
        // must agree for the pixel comparison to mean anything.
        QApplication::setPalette(ui::applicationPalette(false));
        qApp->setStyleSheet(ui::applicationStyleSheet(false, ui::remPixels(1), images.folder()));
        PanelFixture fixture(lang);
        ui::GeneratorPanel panel(fixture.context, fixture.host.bridge);
        panel.resize(700, 700);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        // QFontInfo describes the font that was actually matched, whereas QFont would only repeat
        // the requested size.
        const QFontInfo value(test::child<QTextEdit>(panel, QStringLiteral("generatorOutput"))->font());
        // One pixel of slack allows for rounding: if one rem were 16 pixels, 1.375 rem would be 22
        // and a size of 21 would still pass.
        QVERIFY2(value.pixelSize() >= ui::remPixels(1.375) - 1, qPrintable(QString::number(value.pixelSize())));
        QVERIFY(value.pixelSize() > QFontInfo(QApplication::font()).pixelSize());

        auto* add = test::child<QPushButton>(panel, QStringLiteral("addToVault"));
        // The helper returns a description of what is wrong, empty when nothing is, so the text
        // doubles as the failure message.
        const QString fault = test::iconAndLabelFault(*add, ui::paletteColor(ui::ColorRole::Card, false).rgb());
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The ranges and samples in the option labels keep their left-to-right order inside Arabic text: the first
    // character of the value stands left of its last one when the label is laid out as the check box does.
    void optionValuesReadLeftToRight_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("value");
        // Two languages times five options give ten rows. The option is the suffix of the check
        // box's object name, so "digits" leads to "gen-digits".
        for (const QString& lang : {QStringLiteral("ar"), QStringLiteral("en")}) {
            QTest::addRow("%s digits", qPrintable(lang)) << lang << QStringLiteral("digits") << QStringLiteral("0-9");
            QTest::addRow("%s upper", qPrintable(lang)) << lang << QStringLiteral("upper") << QStringLiteral("A-Z");
            QTest::addRow("%s lower", qPrintable(lang)) << lang << QStringLiteral("lower") << QStringLiteral("a-z");
            QTest::addRow("%s symbols", qPrintable(lang)) << lang << QStringLiteral("symbols") << QStringLiteral("!@#");
            QTest::addRow("%s look-alikes", qPrintable(lang))
                << lang << QStringLiteral("excludeSimilar") << QStringLiteral("l 1 I O 0");
        }
    }

    void optionValuesReadLeftToRight()
    {
        QFETCH(QString, lang);
        QFETCH(QString, option);
        QFETCH(QString, value);
        PanelFixture fixture(lang);
        ui::GeneratorPanel panel(fixture.context, fixture.host.bridge);
        auto* box = test::child<QCheckBox>(panel, QStringLiteral("gen-") + option);
        const QString label = box->text();
        // Only the two ends of the value are located: for "0-9" these are the first '0' and the
        // last '9' of the label. The check below makes sure they are distinct and in logical
        // order, which says nothing yet about where they are drawn.
        const qsizetype first = label.indexOf(value.front());
        const qsizetype last = label.lastIndexOf(value.back());
        QVERIFY(first >= 0 && last > first);

        QTextLayout layout(label, box->font());
        QTextOption textOption;
        textOption.setTextDirection(lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        layout.setTextOption(textOption);
        layout.beginLayout();
        // A single line with no width set, so the label does not wrap and the two horizontal
        // positions can be compared.
        layout.createLine();
        layout.endLayout();
        // Where the glyphs of one character are drawn, not where a cursor between runs would stand.
        const auto leftOf = [&layout](qsizetype at) {
            const QList<QGlyphRun> runs = layout.glyphRuns(int(at), 1);
            return runs.isEmpty() ? -1.0 : runs.first().boundingRect().left();
        };
        const qreal firstLeft = leftOf(first);
        const qreal lastLeft = leftOf(last);
        QVERIFY2(firstLeft < lastLeft, qPrintable(QStringLiteral("%1 at %2, %3 at %4")
                                                      .arg(value.front())
                                                      .arg(firstLeft)
                                                      .arg(value.back())
                                                      .arg(lastLeft)));
    }

    void lastClassCannotBeTurnedOff_data()
    {
        QTest::addColumn<QString>("saved"); // the password options as stored
        QTest::addColumn<QString>("untick");
        QTest::addColumn<bool>("staysOn");

        // Digits are the only class left on here, so unticking them must be refused. Excluding
        // look-alikes is no class of its own and may still be turned off.
        const QString onlyDigits =
            QStringLiteral(R"({"mode":"password","password":{"length":20,"upper":false,)"
                           R"("lower":false,"digits":true,"symbols":false,"excludeSimilar":true}})");
        QTest::newRow("only digits: digits stay") << onlyDigits << QStringLiteral("digits") << true;
        QTest::newRow("only digits: look-alikes go") << onlyDigits << QStringLiteral("excludeSimilar") << false;
        QTest::newRow("all on: upper goes") << QString() << QStringLiteral("upper") << false;
    }

    void lastClassCannotBeTurnedOff()
    {
        QFETCH(QString, saved);
        QFETCH(QString, untick);
        QFETCH(bool, staysOn);
        // Written before the panel exists, so that the panel starts from these options.
        ui::PreferenceStore::setValue(kPreference, saved);
        PanelFixture fixture;
        ui::GeneratorPanel panel(fixture.context, fixture.host.bridge);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        auto* box = test::child<QCheckBox>(panel, QStringLiteral("gen-") + untick);
        QVERIFY(box->isChecked());
        box->click();
        QCOMPARE(box->isChecked(), staysOn);
        // Binding the reference to a member of the returned temporary keeps the whole temporary
        // alive until the end of the test.
        const crypto::PasswordOptions& stored = savedOptions().password;
        // Whatever is neither "digits" nor "upper" is read as excludeSimilar, so a data row for
        // another option needs its own branch here.
        const bool storedOn = untick == QLatin1String("digits")  ? stored.digits
                              : untick == QLatin1String("upper") ? stored.upper
                                                                 : stored.excludeSimilar;
        QCOMPARE(storedOn, staysOn);
        // Whether the click was accepted or refused, the panel must still show a value.
        QVERIFY(!panel.value().isEmpty());
    }

    void lengthSliderRegeneratesAndIsSaved()
    {
        PanelFixture fixture;
        {
            // The scope destroys this panel before the second one is built, so the length has to
            // survive outside the panel.
            ui::GeneratorPanel panel(fixture.context, fixture.host.bridge);
            panel.show();
            QVERIFY(QTest::qWaitForWindowExposed(&panel));
            // The preference was cleared in init(), so 20 is the length without any saved options.
            QCOMPARE(panel.value().size(), 20);
            test::child<QSlider>(panel, QStringLiteral("generatorLength"))->setValue(64);
            // No event loop runs between the two lines, so the new value must be there by the time
            // setValue() returns.
            QCOMPARE(panel.value().size(), 64);
            const QList<QLabel*> labels = panel.findChildren<QLabel*>();
            // The expected text relies on the fixture's default language, English.
            QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                                [](const QLabel* label) { return label->text() == QStringLiteral("Length: 64"); }));
        }
        ui::GeneratorPanel again(fixture.context, fixture.host.bridge); // as after a restart
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.value().size(), 64);
        QCOMPARE(test::child<QSlider>(again, QStringLiteral("generatorLength"))->value(), 64);
    }

    void passphraseAppearsOnceTheWordListLoaded()
    {
        PanelFixture fixture;
        ui::GeneratorPanel panel(fixture.context, fixture.host.bridge);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QString password = panel.value();
        // Connected before the click, so the signal cannot be missed.
        QSignalSpy changed(&panel, &ui::GeneratorPanel::valueChanged);
        test::child<QRadioButton>(panel, QStringLiteral("modePassphrase"))->click();
        QCOMPARE(panel.value(), password); // the list loads off the event loop first
        QVERIFY(changed.wait());
        // The words are joined by hyphens, so five words split into five parts; a hyphen inside a
        // word would raise the count.
        QCOMPARE(panel.value().split(QLatin1Char('-')).size(), 5);
        QCOMPARE(savedOptions().mode, crypto::GeneratorMode::Passphrase);
    }

    void copyAndAddToVaultWhileOnlineOnly()
    {
        PanelFixture fixture;
        ui::GeneratorPanel panel(fixture.context, fixture.host.bridge);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        auto* add = test::child<QPushButton>(panel, QStringLiteral("addToVault"));
        QVERIFY(add->isVisible());
        QSignalSpy added(&panel, &ui::GeneratorPanel::addToVault);
        add->click();
        QCOMPARE(added.size(), 1);
        // The first argument of the first emission: the signal has to carry the value on display.
        QCOMPARE(added.constFirst().constFirst().toString(), panel.value());

        // A copy of the current status with one flag changed, so nothing but going offline can
        // account for the button's disappearance.
        engine::EngineStatus offline = fixture.context.status();
        offline.offline = true;
        fixture.context.showStatus(offline);
        // The pointer is used again after the change, so the panel has to hide the button and not
        // delete it.
        QVERIFY(!add->isVisible());
        test::child<QPushButton>(panel, QStringLiteral("copy"))->click();
        // Copying must work offline too. The result is polled for, as it need not be there when
        // click() returns.
        QTRY_COMPARE(QApplication::clipboard()->text(), panel.value());
        QTRY_VERIFY(test::child<QLabel>(panel, QStringLiteral("generatorStatus"))->isVisible());
    }
};

// Supplies the QApplication that the widgets, the style sheet and the clipboard need.
QTEST_MAIN(TestGeneratorPanel)
#include "TestGeneratorPanel.moc"
