/*
 * Builds the application's Qt style sheet by filling a fixed text template with theme colours,
 * font sizes, image paths and a font family. applicationStyleSheet first collects the named values
 * in a hash, with rgba formatting the colours, then walks the template once and replaces each
 * placeholder while copying the text between them unchanged. Colours come from Palette and image
 * names from StyleImages, so this code holds no colour values of its own. Apart from the compiled
 * placeholder pattern nothing is kept between calls, so a new theme, rem size or image folder
 * needs a fresh call.
 */
#include "ui/theme/StyleSheet.h"

#include "ui/theme/Palette.h"
#include "ui/theme/StyleImages.h"

#include <QFontDatabase>
#include <QHash>
#include <QRegularExpression>

namespace tamrel::ui {
namespace {

// Formats a colour as style sheet text. The alpha argument multiplies the colour's own alpha: the
// light Foreground 0x0b1513 with 0.5 becomes "rgba(11, 21, 19, 0.500)", while without the argument
// it is "#0b1513".
QString rgba(QColor color, qreal alpha = 1.0)
{
    // The short form has no alpha part, so a colour's own transparency would be dropped here. That
    // loses nothing for the colours passed in below, which are all opaque.
    if (alpha >= 1.0)
        return color.name();
    // QString::number writes a point as the decimal separator whatever the user's locale. A
    // decimal comma would split the alpha into two arguments and spoil the rule.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF() * alpha, 'f', 3));
}

// The sheet is written with named placeholders (@primary, @rem(0.9375)) so that no colour or size is
// spelled out twice; expand() turns them into values.
constexpr char16_t kTemplate[] = uR"(
QWidget { color: @foreground; }
QWidget#appRoot, QWidget#contentArea, QScrollArea#contentScroll, QWidget#contentPage { background: @background; }
QToolTip { background: @card; color: @foreground; border: 1px solid @border; padding: 4px 8px; }

QPushButton {
    min-height: 42px; max-height: 42px; padding: 0 16px; text-align: center;
    border: 1px solid @input; border-radius: @rem(0.75); background: @card; color: @foreground;
    font-size: @rem(0.9375); font-weight: 500;
}
QPushButton:hover { background: @accent; }
QPushButton:pressed { padding-top: 1px; }
QPushButton:disabled { color: @foreground50; background: @card50; border-color: @input50; }
QPushButton:focus { outline: none; border: 2px solid @ring; }
QPushButton[variant="primary"] { background: @primary; color: @onPrimary; border: 1px solid @primary; }
QPushButton[variant="primary"]:hover { background: @primaryHover; border-color: @primaryHover; }
QPushButton[variant="primary"]:focus { border: 2px solid @ring; }
QPushButton[variant="primary"]:disabled { background: @primaryDisabled; color: @onSoft; border-color: @primaryDisabled; }
QPushButton[variant="danger"] { background: @danger; color: @onDanger; border: 1px solid @danger; }
QPushButton[variant="danger"]:focus { border: 2px solid @ring; }
QPushButton[variant="dangerOutline"] { background: @card; color: @danger; border: 1px solid @danger; }
QPushButton[variant="dangerOutline"]:hover { background: @dangerSoft; }
QPushButton[variant="dangerOutline"]:focus { border: 2px solid @ring; }
QPushButton[variant="dangerOutline"]:disabled { color: @danger50; background: @card50; border-color: @danger50; }
QScrollArea#paneScroll, QScrollArea#paneScroll > QWidget > QWidget#itemView, QScrollArea#paneScroll > QWidget > QWidget#itemEditor,
QScrollArea#paneScroll > QWidget > QWidget#mergeView, QScrollArea#paneScroll > QWidget > QWidget#editorFields { background: @card; }
QPushButton[buttonSize="large"] { min-height: 46px; max-height: 46px; padding: 0 24px; font-size: @rem(1); }
QPushButton[variant="link"], QPushButton[variant="danger-link"], QPushButton[variant="muted-link"] {
    min-height: 28px; max-height: 28px; padding: 0 4px; border: none; background: transparent; color: @primary;
    font-weight: 500;
}
QPushButton[variant="link"]:hover { color: @primaryHover; text-decoration: underline; }
QPushButton[variant="danger-link"] { color: @danger; }
QPushButton[variant="danger-link"]:hover { color: @danger; text-decoration: underline; }
QPushButton[variant="muted-link"] { color: @mutedForeground; }
QPushButton[variant="muted-link"]:hover { color: @danger; text-decoration: underline; }
QPushButton[variant="link"]:disabled, QPushButton[variant="muted-link"]:disabled { color: @mutedForeground50; }
QPushButton[variant="danger-link"]:disabled { color: @danger50; }
QPushButton[variant="link"]:focus, QPushButton[variant="danger-link"]:focus,
QPushButton[variant="muted-link"]:focus { border: 2px solid @ring; }
QPushButton[variant="icon"] {
    min-width: 40px; max-width: 40px; min-height: 40px; max-height: 40px; padding: 0;
    border: 1px solid transparent; background: transparent;
}
QPushButton[variant="icon"]:hover { background: @accent; }
QPushButton[variant="icon"]:focus { border: 2px solid @ring; }
QPushButton[variant="nav"] {
    min-height: 40px; max-height: 40px; padding: 0 12px; border: none; background: transparent;
    text-align: left; color: @mutedForeground;
}
QPushButton[variant="nav"]:hover { background: @accent; color: @foreground; }
QPushButton[variant="nav"][current="true"] { background: @primarySoft; color: @onSoft; font-weight: 600; }
QPushButton[variant="nav"][danger="true"]:hover { color: @danger; }
QPushButton[variant="nav"]:focus { border: 2px solid @ring; }
QPushButton[variant="bottomTab"] { border: none; background: transparent; padding: 0; }
QPushButton[variant="bottomTab"]:focus { border: 2px solid @ring; border-radius: 8px; }
QLabel[role="tabName"] { color: @mutedForeground; font-size: @rem(0.75); }
QLabel[role="tabName"][current="true"] { color: @primary; font-weight: 600; }

QLineEdit {
    min-height: 42px; max-height: 42px; padding: 0 12px;
    border: 1px solid @input; border-radius: @rem(0.75); background: @card; color: @foreground;
    font-size: @rem(0.9375); selection-background-color: @primary30; selection-color: @foreground;
}
QLineEdit:focus { border: 2px solid @ring; padding: 0 11px; }
QLineEdit:disabled { color: @foreground50; background: @card50; }
QLineEdit[mono="true"] { font-family: "@monoFamily"; }
QTextEdit {
    padding: 6px 8px; border: 1px solid @input; border-radius: @rem(0.75); background: @card; color: @foreground;
    font-size: @rem(0.9375); selection-background-color: @primary30; selection-color: @foreground;
}
QTextEdit:focus { border: 2px solid @ring; padding: 5px 7px; }
QTextEdit#generatorOutput { font-family: "@monoFamily"; font-size: @rem(1.375); }

QComboBox {
    min-height: 42px; max-height: 42px; padding: 0 12px;
    border: 1px solid @input; border-radius: @rem(0.75); background: @card; color: @foreground;
    font-size: @rem(0.9375); combobox-popup: 0;
}
QComboBox:focus { border: 2px solid @ring; padding: 0 11px; }
QComboBox:disabled { color: @foreground50; background: @card50; }
QComboBox::drop-down {
    subcontrol-origin: padding; subcontrol-position: center right; width: 28px; border: none; background: transparent;
}
QComboBox::down-arrow { image: @chevronImage; width: 16px; height: 16px; }
QComboBox QAbstractItemView {
    border: 1px solid @border; background: @card; color: @foreground; outline: none; padding: 4px;
    selection-background-color: @primarySoft; selection-color: @onSoft;
}
QCheckBox, QRadioButton { spacing: 8px; font-size: @rem(0.9375); }
QCheckBox::indicator, QRadioButton::indicator {
    width: 18px; height: 18px; border: 1px solid @input; background: @card;
}
QCheckBox::indicator { border-radius: 6px; }
QRadioButton::indicator { border-radius: 10px; }
QCheckBox::indicator:checked { background: @primary; border-color: @primary; image: @checkImage; }
QRadioButton::indicator:checked { border: 6px solid @primary; width: 8px; height: 8px; }
QCheckBox::indicator:focus, QRadioButton::indicator:focus { border: 2px solid @ring; width: 16px; height: 16px; }
QCheckBox::indicator:checked:focus { background: @primary; }
QRadioButton::indicator:checked:focus { border: 6px solid @ring; width: 8px; height: 8px; }
QCheckBox:disabled, QRadioButton:disabled { color: @foreground50; }
QLineEdit[pinInput="true"] {
    font-family: "@monoFamily"; font-size: @rem(1.5); min-height: 54px; max-height: 54px;
}

QLabel[role="title"] { font-size: @rem(1.5); font-weight: 700; }
QLabel[role="heading"] { font-size: @rem(1.125); font-weight: 600; }
QLabel[role="subtitle"] { color: @mutedForeground; font-size: @rem(0.9375); }
QLabel[role="muted"] { color: @mutedForeground; font-size: @rem(0.875); }
QLabel[role="status"] { color: @mutedForeground; font-size: @rem(0.875); }
QLabel[role="danger"] { color: @danger; font-size: @rem(0.875); }
QLabel[role="success"] { color: @success; font-size: @rem(0.875); }
QLabel[role="warningBox"] {
    background: @warningSoft; color: @warning; border: 1px solid @warning30; border-radius: @rem(0.75);
    padding: 10px 12px;
}

QFrame[role="card"] { background: @card; border: 1px solid @border; border-radius: @rem(0.75); }
QFrame[role="sidebar"] { background: @card; border: none; }
QFrame[role="sidebarEdge"], QFrame[role="rule"] { background: @border; border: none; }
QFrame[role="topbar"] { background: @card; border: none; border-bottom: 1px solid @border; }
QFrame[role="bottomNav"] { background: @card; border: none; border-top: 1px solid @border; }
QFrame[role="drawer"] { background: @card; border: none; }
QFrame[role="offlineBanner"] { background: @warningSoft; border: none; border-radius: @rem(0.75); }
QFrame[role="offlineBanner"] QLabel { color: @warning; }
QFrame[role="updateBanner"] { background: @primarySoft; border: none; border-radius: @rem(0.75); }
QFrame[role="updateBanner"] QLabel { color: @onSoft; }
QLabel[role="badge"] {
    background: @primarySoft; color: @onSoft; border-radius: 16px; font-weight: 600;
    min-width: 32px; max-width: 32px; min-height: 32px; max-height: 32px;
}
QLabel[role="count"] {
    background: @muted; color: @mutedForeground; border-radius: 9px; padding: 1px 8px; font-size: @rem(0.75);
    font-weight: 600;
}
QLabel[role="warningBadge"] {
    background: @warningSoft; color: @warning; border-radius: 9px; padding: 1px 8px; font-size: @rem(0.75);
    font-weight: 600;
}
QLabel[role="emptyBox"] {
    border: 1px dashed @input; border-radius: @rem(0.75); padding: 40px 16px; color: @mutedForeground;
}
QWidget#onboarding, QScrollArea#onboardingScroll, QWidget#onboardingScrollPage { background: @background; }
QLabel[role="onboardingTitle"] { font-size: @rem(1.75); font-weight: 700; }
QLabel[role="pictogram"] { background: @primarySoft; border-radius: 20px; }
QFrame[role="pointCard"] { background: @card; border: 1px solid @border; border-radius: @rem(0.75); }
QLabel[role="pointText"] { font-size: @rem(0.9375); }
QLabel[role="pointDot"] { background: @primary; border-radius: 4px; }
QFrame[role="reviewPanel"] { background: @warningSoft; border: 1px solid @warning30; border-radius: @rem(0.75); }
QLabel[role="reviewHeading"] { color: @warning; font-size: @rem(1); font-weight: 600; }
QFrame[role="reviewEntry"] { background: @card; border: 1px solid @border; border-radius: @rem(0.75); }
QLabel[role="entryName"] { font-weight: 600; }
QLabel[role="reviewCount"] {
    background: @warning; color: @card; border-radius: 9px; padding: 1px 8px; font-size: @rem(0.75); font-weight: 600;
}
QPushButton#next QLabel { color: @onPrimary; font-size: @rem(1); font-weight: 500; }
QPushButton[variant="pill"] {
    min-height: 32px; max-height: 32px; padding: 0 14px; border: 1px solid @border; border-radius: 16px;
    background: @card; color: @mutedForeground; font-size: @rem(0.875);
}
QPushButton[variant="pill"]:checked { border-color: @primary; background: @primarySoft; color: @onSoft; }
QPushButton[variant="pill"]:focus { border: 2px solid @ring; }
QPushButton[variant="pill"]:disabled { color: @mutedForeground50; }
QRadioButton[variant="pill"] {
    min-height: 32px; max-height: 32px; padding: 0 14px; border: 1px solid @border; border-radius: 16px;
    background: @card; color: @mutedForeground; font-size: @rem(0.875);
}
QRadioButton[variant="pill"]:checked { border-color: @primary; background: @primarySoft; color: @onSoft; }
QRadioButton[variant="pill"]:focus { border: 2px solid @ring; }
QFrame[role="segments"] { background: @muted; border: none; border-radius: 10px; }
QRadioButton[variant="segment"] {
    min-height: 34px; max-height: 34px; padding: 0 16px; border: 1px solid transparent; border-radius: 8px;
    background: transparent; color: @mutedForeground; font-weight: 600;
}
QRadioButton[variant="segment"]:checked { background: @card; border-color: @border; color: @foreground; }
QRadioButton[variant="segment"]:focus { border: 2px solid @ring; }
QRadioButton[variant="pill"], QRadioButton[variant="segment"] { spacing: 0; }
QRadioButton[variant="pill"]::indicator, QRadioButton[variant="segment"]::indicator {
    width: 0; height: 0; border: none; background: transparent; image: none;
}
QPushButton[variant="kindTab"] {
    min-height: 38px; max-height: 38px; padding: 0 12px; border: 1px solid transparent; background: @muted;
    color: @mutedForeground; text-align: left;
}
QPushButton[variant="kindTab"][current="true"] { background: @card; border-color: @border; color: @foreground; }
QPushButton[variant="kindTab"]:focus { border: 2px solid @ring; }
QPushButton[variant="danger"]:disabled { background: @danger50; color: @onDanger; border-color: @danger50; }
QPushButton[variant="sizeChoice"] {
    min-height: 72px; max-height: 96px; padding: 0; border: 1px solid @border; background: @muted;
}
QPushButton[variant="sizeChoice"]:hover { background: @accent; }
QPushButton[variant="sizeChoice"]:checked { background: @card; border: 2px solid @primary; }
QPushButton[variant="sizeChoice"]:focus { border: 2px solid @ring; }
QPushButton[variant="optionChoice"] {
    min-height: 40px; max-height: 40px; padding: 0 12px; border: 1px solid @border; background: @muted;
}
QPushButton[variant="optionChoice"]:hover { background: @accent; }
QPushButton[variant="optionChoice"]:checked { background: @card; border: 2px solid @primary; }
QPushButton[variant="optionChoice"]:focus { border: 2px solid @ring; }
QWidget[onDark="true"] QLabel { color: @onBrand; }
QWidget[onDark="true"] QLabel[role="muted"] { color: @onBrand75; }

QScrollBar:vertical { background: transparent; width: 10px; }
QScrollBar::handle:vertical { background: @border; border-radius: 4px; min-height: 24px; }
QScrollBar:horizontal { background: transparent; height: 8px; }
QScrollBar::handle:horizontal { background: @border; border-radius: 3px; min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }
)";

} // namespace

// The template names no sans-serif family, so changing this name does not alter the sheet that
// applicationStyleSheet returns. Unlike the monospace family below, it is returned without a check
// that the font is available.
QString sansFamily()
{
    return QStringLiteral("IBM Plex Sans Arabic");
}

// Gives the preferred family whether or not it is available. applicationStyleSheet asks
// QFontDatabase for it and otherwise writes the system's fixed-width family into the sheet. That
// choice is made while the sheet is being built, so a font the application registers itself must
// be registered before that call. The name has to match the family name the font reports.
QString monoFamily()
{
    return QStringLiteral("JetBrains Mono");
}

// Returns the complete sheet for one theme. `remPx` is the pixel size of one rem and affects only
// the @rem() sizes, which are font sizes and corner radii; heights, paddings and borders given in
// px in the template stay as they are. It is not clamped, so 0 would turn every @rem() size into
// 0px. The font lookup needs a running QGuiApplication. The sheet holds only paths to the
// pictures, so the StyleImages object that owns `imageFolder` has to outlive the sheet's use, or
// the files are gone when a control wants to draw them.
QString applicationStyleSheet(bool dark, qreal remPx, const QString& imageFolder)
{
    const auto color = [dark](ColorRole role) {
        return paletteColor(role, dark);
    };
    // Yields the value for an `image:` property. For "check" in the dark theme and a folder /tmp/x
    // this is url(/tmp/x/check-dark.svg). The file name comes from styleImageName, the same
    // function StyleImages uses when writing, so the two cannot drift apart.
    const auto image = [dark, &imageFolder](const QString& picture) {
        // "none" keeps the rule well formed when the pictures could not be written; a checked box
        // then shows only its primary fill.
        if (imageFolder.isEmpty())
            return QStringLiteral("none");
        // Both parts go into one arg() call on purpose. With two chained calls, a folder path
        // containing something like "%2" would be taken as a placeholder by the second call.
        return QStringLiteral("url(%1/%2)").arg(imageFolder, styleImageName(picture, dark));
    };
    // Keys are the placeholder names without the "@", and case matters. A number at the end of a
    // colour key is its opacity in percent, so card50 is Card at 0.5 and must be passed to rgba
    // that way. primaryDisabled is different: it is an opaque mix from disabledPrimaryFill.
    // primary30 uses the same 0.3 as the Highlight colour in applicationPalette, so selections
    // look alike in styled and unstyled widgets. The onBrand entries ignore `dark` because the
    // dark OnPrimary, 0x022c22, would hardly show on the panel's 0x053d2e.
    const QHash<QString, QString> values{
        {QStringLiteral("background"), rgba(color(ColorRole::Background))},
        {QStringLiteral("foreground"), rgba(color(ColorRole::Foreground))},
        {QStringLiteral("foreground50"), rgba(color(ColorRole::Foreground), 0.5)},
        {QStringLiteral("card"), rgba(color(ColorRole::Card))},
        {QStringLiteral("card50"), rgba(color(ColorRole::Card), 0.5)},
        {QStringLiteral("muted"), rgba(color(ColorRole::Muted))},
        {QStringLiteral("mutedForeground"), rgba(color(ColorRole::MutedForeground))},
        {QStringLiteral("mutedForeground50"), rgba(color(ColorRole::MutedForeground), 0.5)},
        {QStringLiteral("border"), rgba(color(ColorRole::Border))},
        {QStringLiteral("input"), rgba(color(ColorRole::Input))},
        {QStringLiteral("input50"), rgba(color(ColorRole::Input), 0.5)},
        {QStringLiteral("ring"), rgba(color(ColorRole::Ring))},
        {QStringLiteral("primary"), rgba(color(ColorRole::Primary))},
        {QStringLiteral("primary30"), rgba(color(ColorRole::Primary), 0.3)},
        {QStringLiteral("primaryDisabled"), rgba(disabledPrimaryFill(dark))},
        {QStringLiteral("primaryHover"), rgba(color(ColorRole::PrimaryHover))},
        {QStringLiteral("onPrimary"), rgba(color(ColorRole::OnPrimary))},
        {QStringLiteral("primarySoft"), rgba(color(ColorRole::PrimarySoft))},
        {QStringLiteral("onSoft"), rgba(color(ColorRole::OnSoft))},
        {QStringLiteral("accent"), rgba(color(ColorRole::Accent))},
        {QStringLiteral("danger"), rgba(color(ColorRole::Danger))},
        {QStringLiteral("danger50"), rgba(color(ColorRole::Danger), 0.5)},
        {QStringLiteral("dangerSoft"), rgba(color(ColorRole::DangerSoft))},
        {QStringLiteral("onDanger"), rgba(color(ColorRole::OnDanger))},
        {QStringLiteral("warning"), rgba(color(ColorRole::Warning))},
        {QStringLiteral("warning30"), rgba(color(ColorRole::Warning), 0.3)},
        {QStringLiteral("warningSoft"), rgba(color(ColorRole::WarningSoft))},
        {QStringLiteral("success"), rgba(color(ColorRole::Success))},
        // Text on the brand panel is white in both themes: the panel itself does not change.
        {QStringLiteral("onBrand"), rgba(paletteColor(ColorRole::OnPrimary, false))},
        {QStringLiteral("onBrand75"), rgba(paletteColor(ColorRole::OnPrimary, false), 0.75)},
        {QStringLiteral("checkImage"), image(QStringLiteral("check"))},
        {QStringLiteral("chevronImage"), image(QStringLiteral("chevron-down"))},
        {QStringLiteral("monoFamily"), QFontDatabase::hasFamily(monoFamily())
                                           ? monoFamily()
                                           : QFontDatabase::systemFont(QFontDatabase::FixedFont).family()},
    };

    // Group 1 catches the number of @rem(...), group 2 a plain name. The rem form has to come
    // first, or "@rem(1)" would match as a name "rem" and leave "(1)" behind. Names are matched as
    // far as letters and digits go, so "@card50" is looked up whole and never as "card" followed
    // by "50"; a key with a hyphen or underscore would be cut short. Being static, the pattern is
    // compiled on the first call only.
    static const QRegularExpression placeholder(QStringLiteral(R"(@(?:rem\(([0-9.]+)\)|([A-Za-z0-9]+)))"));
    // Replacement keeps the rules in template order, which matters: between selectors of equal
    // specificity the later one wins, as with a pill's :focus border after its :checked border.
    // Several focus rules also depend on their base rule's sizes. A line edit goes from a 1px
    // border with 12px padding to 2px with 11px, and a check box indicator from 18 + 2 * 1 to 16 +
    // 2 * 2, both 20px, so nothing shifts when focus arrives. Change such pairs together.
    const QString sheet = QString::fromUtf16(kTemplate);
    QString result;
    // Only an estimate to avoid repeated reallocation; the string still grows if the values need
    // more room.
    result.reserve(sheet.size() * 2);
    // Position in `sheet` just after the last placeholder handled, so everything before it is
    // already in `result`.
    qsizetype last = 0;
    // Scans the template, not the growing result, so inserted values are never searched for
    // placeholders and an "@" in a folder path stays as it is. In "color: @card;" the match spans
    // 7 to 12: the loop copies "color: ", adds the card colour, and the next copy starts at the
    // semicolon.
    for (QRegularExpressionMatchIterator it = placeholder.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(sheet).mid(last, match.capturedStart() - last);
        // The pattern requires at least one character in group 1, so a length of 0 means a name
        // was matched. Sizes are rounded to whole pixels: with remPx 16, @rem(0.9375) gives 15px,
        // and with remPx 20 it gives 18.75, so 19px. A name missing from `values` becomes an empty
        // string without any warning, leaving a property with no value; each new placeholder in
        // the template therefore needs an entry in the hash.
        if (match.capturedLength(1) > 0)
            result += QStringLiteral("%1px").arg(qRound(match.captured(1).toDouble() * remPx));
        else
            result += values.value(match.captured(2));
        last = match.capturedEnd();
    }
    // Copies the text after the last placeholder; without this the closing rules of the sheet
    // would be cut off.
    result += QStringView(sheet).mid(last);
    return result;
}

} // namespace tamrel::ui
