// The style sheet's controls as one family, measured on the painted widgets in both directions: buttons,
// inputs and selects at their heights with the input border and the focus ring, check boxes and radio
// buttons drawn in the theme's colours at the start side, secret inputs that read left to right whatever
// they hold, and a button's icon beside its label.

#include "tests/ui/Ink.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/StyleImages.h"
#include "ui/theme/StyleSheet.h"
#include "ui/widgets/LabelledField.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace tamrel;
using ui::ColorRole;

namespace {

// Paints real widgets off a small window and compares the resulting pixels with palette colours
// and pixel distances. A data function fills its rows, through addDirections where both directions
// matter; the test body then builds a Stage, adds the control, shows the window, settles the
// focus, grabs the widget's image and measures it. The palette, style sheet and layout direction
// belong to the whole application, so one test's settings reach the next. initTestCase installs
// the light theme, and a test that switches theme has to put it back before it can fail.
QColor themeColor(ColorRole role)
{
    // The second argument is the dark flag, so expectations built from this helper hold only while
    // the light theme is installed.
    return ui::paletteColor(role, false);
}

// Close enough to `expected` to be that colour under anti-aliasing (a radio's round edge).
bool isNear(QRgb pixel, const QColor& expected)
{
    // Sums the differences of the three channels and ignores alpha. A pixel off by 8 in each
    // channel gives 24 and still counts as near; 9, 8 and 8 give 25 and do not.
    return qAbs(qRed(pixel) - expected.red()) + qAbs(qGreen(pixel) - expected.green()) +
               qAbs(qBlue(pixel) - expected.blue()) <=
           24;
}

// Turns the kind named in a data row into a widget. The strings have to match the rows exactly,
// because a name that matches no branch ends up as the combo box at the bottom, which is how
// "select" is reached. The parent owns the result, but the caller still has to add it to the
// layout.
QWidget* makeControl(const QString& kind, QWidget* parent)
{
    // A null variant or size leaves the property unset, so the button takes the sheet's plain
    // rules. The properties are set before the widget is first shown: Qt does not re-evaluate
    // property selectors by itself when a dynamic property changes after styling.
    const auto button = [parent](const char* variant, const char* size = nullptr) {
        auto* made = new QPushButton(QStringLiteral("Delete"), parent);
        if (variant)
            made->setProperty("variant", QString::fromLatin1(variant));
        if (size)
            made->setProperty("buttonSize", QString::fromLatin1(size));
        return made;
    };
    if (kind == QLatin1String("outline button"))
        return button(nullptr);
    if (kind == QLatin1String("primary button"))
        return button("primary");
    if (kind == QLatin1String("large button"))
        return button("primary", "large");
    if (kind == QLatin1String("danger outline button"))
        return button("dangerOutline");
    if (kind == QLatin1String("line edit"))
        return new QLineEdit(QStringLiteral("amal@example.com"), parent);
    if (kind == QLatin1String("pin input")) {
        auto* pin = new QLineEdit(QStringLiteral("2468"), parent);
        pin->setProperty("pinInput", true);
        return pin;
    }
    auto* select = new QComboBox(parent);
    // The first item added to an empty combo box becomes the current one, so "Newest first" is the
    // text that gets painted.
    select->addItems({QStringLiteral("Newest first"), QStringLiteral("Importance")});
    return select;
}

// A window in `direction` holding one control, painted with the light theme.
struct Stage
{
    explicit Stage(Qt::LayoutDirection direction)
    {
        // This outlives the stage, as it is set on the application. Tests don't have to reset it
        // because each one builds its own Stage and so sets the direction it needs.
        QApplication::setLayoutDirection(direction);
        window.setLayoutDirection(direction);
        // The window owns the layout, and addWidget gives the window ownership of widgets made
        // without a parent. Everything on the stage is therefore destroyed with it, and tests
        // delete nothing.
        layout = new QVBoxLayout(&window);
        window.resize(360, 160);
    }
    bool show()
    {
        window.show();
        window.activateWindow();
        // Keyboard focus only reaches widgets of the active window, so waiting for exposure alone
        // would not do. The result is false when the wait times out, and callers have to check it.
        return QTest::qWaitForWindowActive(&window);
    }

    QWidget window;
    QVBoxLayout* layout = nullptr;
};

// Returns the widget added last. Tests that use it to take the focus off the measured control must
// add their spare line edit after that control, and the layout must not be empty.
QWidget* other(Stage& stage)
{
    return stage.layout->itemAt(stage.layout->count() - 1)->widget();
}

// Adds two rows per call, for example "select, ltr" and "select, rtl". The direction is streamed
// first, so "direction" has to be the first column of the table; `rest` then appends the remaining
// values in column order.
void addDirections(const char* name, const std::function<void(QTestData&)>& rest)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QTestData& row = QTest::addRow("%s, %s", name, direction == Qt::LeftToRight ? "ltr" : "rtl") << direction;
        rest(row);
    }
}

} // namespace

// Qt Test runs initTestCase once before the tests, and calls the function with the same name plus
// _data to fill the table for each test that has one.
class TestControlStyles : public QObject
{
    Q_OBJECT

    std::unique_ptr<ui::StyleImages> m_images;

private Q_SLOTS:
    void initTestCase()
    {
        // Created before the style sheet, which is built from its folder, and kept as a member
        // because the theme-switching test builds further sheets from the same folder.
        m_images = std::make_unique<ui::StyleImages>();
        QApplication::setPalette(ui::applicationPalette(false));
        // The pixel sizes expected by the tests go with the rem size passed here.
        qApp->setStyleSheet(ui::applicationStyleSheet(false, ui::remPixels(1), m_images->folder()));
    }

    // Ten controls or states in two directions make twenty rows. A focused row differs from its
    // unfocused one only in the border colour: the ring must not change the height.
    void controlsShareHeightAndBorder_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<int>("height"); // including the border
        QTest::addColumn<QColor>("border");

        const QColor input = themeColor(ColorRole::Input);
        const QColor ring = themeColor(ColorRole::Ring);
        // The streamed order has to follow the columns after "direction": kind, focused, height,
        // border.
        const auto row = [](const char* name, const char* kind, bool focused, int height, QColor border) {
            addDirections(name,
                          [=](QTestData& data) { data << QString::fromLatin1(kind) << focused << height << border; });
        };
        row("outline button", "outline button", false, 44, input);
        row("primary button", "primary button", false, 44, themeColor(ColorRole::Primary));
        row("large button", "large button", false, 48, themeColor(ColorRole::Primary));
        row("danger outline button", "danger outline button", false, 44, themeColor(ColorRole::Danger));
        row("line edit", "line edit", false, 44, input);
        row("line edit, focused", "line edit", true, 44, ring);
        row("pin input", "pin input", false, 56, input);
        row("pin input, focused", "pin input", true, 56, ring);
        row("select", "select", false, 44, input);
        row("select, focused", "select", true, 44, ring);
    }

    void controlsShareHeightAndBorder()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(QString, kind);
        QFETCH(bool, focused);
        QFETCH(int, height);
        QFETCH(QColor, border);

        Stage stage(direction);
        QWidget* control = makeControl(kind, &stage.window);
        stage.layout->addWidget(control);
        // Takes the focus in the unfocused rows, so that the control is painted without its ring.
        // The local name hides the helper function other() in this test.
        auto* other = new QLineEdit(&stage.window);
        stage.layout->addWidget(other);
        QVERIFY(stage.show());
        (focused ? control : other)->setFocus(Qt::TabFocusReason);
        // Waits in both cases, for the focus to arrive at the control or to stay away from it,
        // before anything is painted for measuring.
        QTRY_VERIFY(control->hasFocus() == focused);

        QCOMPARE(control->height(), height);
        // The middle of the start edge is straight border, outside the rounded corners.
        const QImage image = test::grabbed(*control);
        // The start edge is column 0 from left to right and the last column from right to left,
        // for example 337 in an image 338 wide.
        const int edge = direction == Qt::LeftToRight ? 0 : image.width() - 1;
        // An exact match, unlike isNear, since a straight border has no blended pixels. Comparing
        // names puts both colours in the failure message as #rrggbb.
        QCOMPARE(QColor(image.pixel(edge, image.height() / 2)).name(), border.name());
    }

    // A disabled primary button still reads as inactive (its fill is not the primary colour) while its label
    // keeps at least 3:1 against that fill, in both themes.
    void disabledPrimaryLabelStaysReadable_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void disabledPrimaryLabelStaysReadable()
    {
        QFETCH(bool, dark);
        QApplication::setPalette(ui::applicationPalette(dark));
        qApp->setStyleSheet(ui::applicationStyleSheet(dark, ui::remPixels(1), m_images->folder()));
        Stage stage(Qt::LeftToRight);
        auto* button = new QPushButton(QStringLiteral("Sign in"));
        button->setProperty("variant", QStringLiteral("primary"));
        button->setEnabled(false);
        stage.layout->addWidget(button);
        // Kept rather than verified at once: a failing QVERIFY returns from the function, which
        // would leave the dark theme installed for the tests that follow.
        const bool shown = stage.show();
        // Grabbed before the light theme is restored, otherwise the dark row would measure light
        // colours.
        const QImage image = test::grabbed(*button);
        QApplication::setPalette(ui::applicationPalette(false));
        qApp->setStyleSheet(ui::applicationStyleSheet(false, ui::remPixels(1), m_images->folder()));
        QVERIFY(shown);

        // Beside the label, clear of the border and the rounded corners.
        const QColor fill(image.pixel(8, image.height() / 2));
        // Searches the middle half of the height, 8 px in from both sides. On a button 44 high
        // that is rows 11 to 32, so the border cannot be taken for the label.
        const QColor label =
            test::strongestInk(image, QRect(8, image.height() / 4, image.width() - 16, image.height() / 2), fill.rgb());
        const QColor primary = ui::paletteColor(ColorRole::Primary, dark);
        QVERIFY2(!isNear(fill.rgb(), primary), qPrintable(fill.name()));
        const qreal ratio = test::contrastRatio(label, fill);
        QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("%1 on %2: %3").arg(label.name(), fill.name()).arg(ratio)));
    }

    // A destructive link reads as one before the pointer reaches it.
    void dangerLinkIsDangerColoured()
    {
        Stage stage(Qt::LeftToRight);
        auto* link = new QPushButton(QStringLiteral("Delete section"));
        link->setProperty("variant", QStringLiteral("danger-link"));
        stage.layout->addWidget(link);
        stage.layout->addWidget(new QLineEdit(&stage.window));
        QVERIFY(stage.show());
        // Moves the focus to the line edit added last, so no focus ring is painted on the link.
        other(stage)->setFocus();

        const QImage image = test::grabbed(*link);
        const QColor danger = themeColor(ColorRole::Danger);
        bool found = false;
        // Stops at the first near pixel. One is enough, because thin anti-aliased strokes are
        // largely blended with the background.
        for (int y = 0; y < image.height() && !found; ++y) {
            for (int x = 0; x < image.width() && !found; ++x)
                found = isNear(image.pixel(x, y), danger);
        }
        QVERIFY(found);
    }

    // A select's text keeps its inner space and gives way to the arrow at the end side.
    void selectTextStandsAtTheStart_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        addDirections("select", [](QTestData&) {});
    }

    void selectTextStandsAtTheStart()
    {
        QFETCH(Qt::LayoutDirection, direction);
        Stage stage(direction);
        // The cast holds because makeControl returns a QComboBox for "select".
        auto* select = static_cast<QComboBox*>(makeControl(QStringLiteral("select"), &stage.window));
        stage.layout->addWidget(select);
        QVERIFY(stage.show());

        const QImage image = test::grabbed(*select);
        // The middle band, clear of the rounded corners.
        const QRect inside(3, image.height() / 4, image.width() - 6, image.height() / 2);
        const QList<QPair<int, int>> runs = test::inkRuns(image, inside, themeColor(ColorRole::Card).rgb());
        QVERIFY(runs.size() >= 2); // the text, then the arrow
        const bool ltr = direction == Qt::LeftToRight;
        // Both values are distances from an edge, which lets one pair of limits serve both
        // directions. From right to left in an image 338 wide, a text run ending at column 323
        // starts 338 - 1 - 323 = 14 px from the start edge, within 12 to 16.
        const int textStart = ltr ? runs.first().first : image.width() - 1 - runs.last().second;
        const int arrowEnd = ltr ? image.width() - 1 - runs.last().second : runs.first().first;
        QVERIFY2(textStart >= 12 && textStart <= 16, qPrintable(QString::number(textStart)));
        QVERIFY2(arrowEnd >= 8 && arrowEnd <= 20, qPrintable(QString::number(arrowEnd)));
    }

    void indicatorsAreDrawnInTheThemeColours_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<bool>("radio");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QColor>("edge");
        QTest::addColumn<QColor>("inside"); // two pixels inside the edge
        const QColor primary = themeColor(ColorRole::Primary);
        const QColor card = themeColor(ColorRole::Card);
        const QColor input = themeColor(ColorRole::Input);
        // Values follow the columns radio, checked, edge, inside. An unchecked indicator is an
        // input-coloured outline around the card colour; a checked one is filled, so both samples
        // expect the primary colour.
        addDirections("check box", [=](QTestData& row) { row << false << false << input << card; });
        addDirections("check box, checked", [=](QTestData& row) { row << false << true << primary << primary; });
        addDirections("radio", [=](QTestData& row) { row << true << false << input << card; });
        addDirections("radio, chosen", [=](QTestData& row) { row << true << true << primary << primary; });
    }

    void indicatorsAreDrawnInTheThemeColours()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(bool, radio);
        QFETCH(bool, checked);
        QFETCH(QColor, edge);
        QFETCH(QColor, inside);

        Stage stage(direction);
        // The cast gives both branches of the conditional a common pointer type.
        QAbstractButton* box = radio ? static_cast<QAbstractButton*>(new QRadioButton(QStringLiteral("Mine")))
                                     : new QCheckBox(QStringLiteral("Favourite"));
        box->setCheckable(true);
        box->setChecked(checked);
        stage.layout->addWidget(box);
        auto* other = new QLineEdit(&stage.window);
        stage.layout->addWidget(other);
        QVERIFY(stage.show());
        other->setFocus();

        const QImage image = test::grabbed(*box);
        // Measured against the page background, since the box stands directly on the window and
        // not on a card.
        const QList<QPair<int, int>> runs =
            test::inkRuns(image, image.rect(), themeColor(ColorRole::Background).rgb(), 12);
        QVERIFY(!runs.isEmpty());
        // The indicator is the first drawing at the start side, 20 px wide with its border (a pixel more
        // where the check mark's anti-aliasing reaches past it).
        const bool ltr = direction == Qt::LeftToRight;
        const QPair<int, int> indicator = ltr ? runs.first() : runs.last();
        // Both ends of a run are inclusive: columns 0 to 19 are 20 px.
        const int width = indicator.second - indicator.first + 1;
        QVERIFY2(width == 20 || width == 21, qPrintable(QString::number(width)));
        // Allows a gap of at most 2 px at the start side. In an image 338 wide that means starting
        // at column 0 to 2, or ending at 335 to 337.
        QVERIFY(ltr ? indicator.first <= 2 : indicator.second >= image.width() - 3);
        const int middle = image.height() / 2;
        const int outer = ltr ? indicator.first : indicator.second;
        // Points from the outer edge inwards, so the second sample lies at column 2 for an
        // indicator starting at 0, and at 335 for one ending at 337.
        const int step = ltr ? 1 : -1;
        QVERIFY2(isNear(image.pixel(outer, middle), edge), qPrintable(QColor(image.pixel(outer, middle)).name()));
        const QRgb within = image.pixel(outer + 2 * step, middle);
        QVERIFY2(isNear(within, inside), qPrintable(QColor(within).name()));
    }

    // Bullets and typed text start at the left edge, also for right-to-left content in a right-to-left page:
    // where the bullets stand must not tell which script the password is written in.
    void secretInputReadsLeftToRight_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<QString>("password");
        addDirections("arabic password", [](QTestData& row) { row << QStringLiteral("كلمةسر"); });
        addDirections("latin password", [](QTestData& row) { row << QStringLiteral("hunter22"); });
    }

    void secretInputReadsLeftToRight()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(QString, password);
        Stage stage(direction);
        // The name given here is also the object name under which the inner line edit is looked up
        // below.
        auto* field = new ui::LabelledField(QStringLiteral("password"), ui::LabelledField::Kind::Password);
        stage.layout->addWidget(field);
        stage.layout->addWidget(new QLineEdit(&stage.window));
        QVERIFY(stage.show());
        auto* input = field->findChild<QLineEdit*>(QStringLiteral("password"));
        input->setFocus();
        QTRY_VERIFY(input->hasFocus());
        // Typed, as a user would: the line edit settles its direction on what it is given.
        for (const QChar c : password)
            QTest::sendKeyEvent(QTest::KeyAction::Click, input, Qt::Key_unknown, QString(c), Qt::NoModifier);
        // Makes sure every key arrived before the bullets are counted against the password's
        // length.
        QCOMPARE(input->text(), password);

        other(stage)->setFocus(); // no cursor in the picture
        const QImage image = test::grabbed(*input);
        const QRect inside(4, image.height() / 4, image.width() - 8, image.height() / 2);
        const QList<QPair<int, int>> bullets = test::inkRuns(image, inside, themeColor(ColorRole::Card).rgb());
        // Each bullet has to form a run of its own: six for the Arabic password, eight for the
        // Latin one.
        QCOMPARE(bullets.size(), password.size());
        // The first run is the leftmost in both directions. Nothing is mirrored here, unlike in
        // the select test, because the left edge is expected even in a right-to-left window.
        QVERIFY2(bullets.first().first <= 16, qPrintable(QString::number(bullets.first().first)));
    }

    // The icon stands beside its label, the two centred together, in either direction.
    void iconButtonKeepsIconBesideLabel_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<QString>("label");
        addDirections("english label", [](QTestData& row) { row << QStringLiteral("Add to the vault"); });
        addDirections("arabic label", [](QTestData& row) { row << QStringLiteral("إضافتها إلى الخزنة"); });
    }

    void iconButtonKeepsIconBesideLabel()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(QString, label);
        Stage stage(direction);
        auto* button = new QPushButton(label);
        button->setIcon(ui::makeIcon(ui::IconName::Plus, themeColor(ColorRole::Foreground)));
        // With Ignored the layout disregards the size hint and stretches the button across the
        // window, leaving spare room in which an icon parted from its label would show.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        stage.layout->addWidget(button);
        auto* other = new QLineEdit(&stage.window);
        stage.layout->addWidget(other);
        QVERIFY(stage.show());
        other->setFocus();

        // The helper answers with an empty string when icon and label stand as expected, and
        // otherwise with the text that becomes the failure message.
        const QString fault = test::iconAndLabelFault(*button, themeColor(ColorRole::Card).rgb());
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

// Supplies main() with a QApplication, which widgets need. The class is declared in a .cpp, so
// moc's output has to be included after it.
QTEST_MAIN(TestControlStyles)
#include "TestControlStyles.moc"
