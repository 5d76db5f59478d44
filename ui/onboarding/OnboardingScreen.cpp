/*
 * Builds the widgets of a paged greeting once and refills them for each page from the dictionary's
 * JSON. m_page decides what showPage draws; next() alone raises it, and stops at the last page. A
 * language change goes through retranslate, which also calls applyTheme and showPage, so texts,
 * icons and page stay in step. Resizing runs applyWidth, which resets margins, spacing and maximum
 * widths. Skip and start both lead to finish, where m_finished lets the signal out a single time.
 */
#include "ui/onboarding/OnboardingScreen.h"

#include "ui/context/ScreenContext.h"
#include "ui/i18n/TextTemplate.h"
#include "ui/onboarding/ProgressMarks.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/widgets/StyleProperty.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tamrel::ui {
namespace {

// The number of point cards built. showPage fills exactly these, so further points in the
// dictionary would not be shown.
constexpr int kOnboardingPoints = 3;
constexpr int kPictogram = 80;
constexpr qreal kColumnRem = 28;
// Below this height the page tightens its spacing, so that a 380 x 560 window shows all three points.
constexpr int kShortWindow = 700;

// The pictograms of the four pages, in page order.
const QStringList kPictograms{QStringLiteral("shield-check"), QStringLiteral("fingerprint"), QStringLiteral("key"),
                              QStringLiteral("sparkles")};

QJsonArray desktopPages(const Dictionary& texts)
{
    // A missing or mistyped "desktop" entry turns into an empty array, and pageCount is then 0.
    return texts.record(QStringLiteral("onboarding")).value(QLatin1String("desktop")).toArray();
}

// A row that gives `column` the whole width up to its maximum and centres it beyond that.
QHBoxLayout* centred(QWidget* column)
{
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    // The two stretches have factor 0 against the column's 1, so they gain width only once the
    // column has reached its maximum.
    row->addStretch();
    row->addWidget(column, 1);
    row->addStretch();
    return row;
}

QLabel* wrappedLabel(const char* role, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setProperty("role", QString::fromLatin1(role));
    label->setWordWrap(true);
    return label;
}

} // namespace

OnboardingScreen::OnboardingScreen(ScreenContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("onboarding"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);

    m_skip = new QPushButton(this);
    m_skip->setObjectName(QStringLiteral("skip"));
    setStyleProperty(m_skip, "variant", QStringLiteral("link"));

    // Created without a parent; the scroll page adopts it when its layout takes the centred row
    // below.
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("onboardingPage"));
    auto* column = new QVBoxLayout(m_column);
    m_columnLayout = column;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_pictogram = new QLabel(m_column);
    m_pictogram->setObjectName(QStringLiteral("pictogram"));
    m_pictogram->setProperty("role", QStringLiteral("pictogram"));
    m_pictogram->setFixedSize(kPictogram, kPictogram);
    m_pictogram->setAlignment(Qt::AlignCenter);
    m_title = wrappedLabel("onboardingTitle", m_column);
    m_title->setObjectName(QStringLiteral("onboardingTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    // Reached by the page change, not by Tab: the heading is where a reader starts, not a control.
    m_title->setFocusPolicy(Qt::ClickFocus);
    m_body = wrappedLabel("subtitle", m_column);
    m_body->setObjectName(QStringLiteral("onboardingBody"));
    m_body->setAlignment(Qt::AlignCenter);
    m_points = new QWidget(m_column);
    m_points->setObjectName(QStringLiteral("points"));
    buildPoints();
    // The column layout owns the two spacers once they are added. m_gaps keeps the pointers so
    // that applyWidth can change their height.
    m_gaps = {new QSpacerItem(0, 12, QSizePolicy::Minimum, QSizePolicy::Fixed),
              new QSpacerItem(0, 12, QSizePolicy::Minimum, QSizePolicy::Fixed)};
    column->addWidget(m_pictogram, 0, Qt::AlignHCenter);
    column->addItem(m_gaps.at(0));
    column->addWidget(m_title);
    column->addWidget(m_body);
    column->addItem(m_gaps.at(1));
    column->addWidget(m_points);

    // The page scrolls by itself on short windows; the skip and next buttons stay in place.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("onboardingScrollPage"));
    auto* centre = new QVBoxLayout(page);
    centre->setContentsMargins(0, 0, 0, 0);
    // The stretches above and below centre a short page. On a tall one they shrink to nothing and
    // the scroll area takes over.
    centre->addStretch();
    centre->addLayout(centred(m_column));
    centre->addStretch();
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("onboardingScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the page grow to the size of the viewport; without it the centring stretches would have
    // no spare height to share.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(page);

    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("onboardingFooter"));
    auto* footer = new QVBoxLayout(m_footer);
    m_footerLayout = footer;
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(16);
    m_marks = new ProgressMarks(m_footer);
    m_marks->setObjectName(QStringLiteral("progress"));
    m_next = new QPushButton(m_footer);
    m_next->setObjectName(QStringLiteral("next"));
    m_start = new QPushButton(m_footer);
    m_start->setObjectName(QStringLiteral("start"));
    for (QPushButton* button : {m_next, m_start}) {
        setStyleProperty(button, "variant", QStringLiteral("primary"));
        setStyleProperty(button, "buttonSize", QStringLiteral("large"));
    }
    // The word, then an arrow towards the reading end: laid out inside the button, which mirrors them in
    // right-to-left pages as it mirrors everything else.
    m_nextText = new QLabel(m_next);
    m_nextText->setObjectName(QStringLiteral("nextText"));
    m_nextArrow = new QLabel(m_next);
    m_nextArrow->setObjectName(QStringLiteral("nextArrow"));
    m_nextArrow->setFixedSize(18, 18);
    auto* nextRow = new QHBoxLayout(m_next);
    nextRow->setContentsMargins(24, 0, 24, 0);
    nextRow->setSpacing(8);
    nextRow->addStretch();
    for (QLabel* part : {m_nextText, m_nextArrow}) {
        // Clicks and hovering pass through the labels to the button beneath them.
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        nextRow->addWidget(part);
    }
    nextRow->addStretch();
    footer->addWidget(m_marks, 0, Qt::AlignHCenter);
    footer->addWidget(m_next);
    footer->addWidget(m_start);

    // The skip link stands over the top end corner of the page rather than in a row of its own: the
    // pictogram is centred, so they never meet, and the smallest window keeps that height for the points.
    // It keeps clear of the page's scroll bar when one shows.
    auto* corner = new QWidget(this);
    auto* cornerRow = new QHBoxLayout(corner);
    cornerRow->setContentsMargins(0, 0, 0, 0);
    cornerRow->setSpacing(0);
    cornerRow->addWidget(m_skip);
    auto* gutter = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    cornerRow->addItem(gutter);
    // The bar has a range above 0 only when the page is taller than its viewport. A bar 14 px wide
    // then makes a gutter of 18 px, and the gutter falls back to 0 when the range does. With
    // `corner` as the context object, the connection ends along with the row and spacer that the
    // lambda points to.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, corner, [this, gutter, cornerRow](int, int max) {
        gutter->changeSize(max > 0 ? m_scroll->verticalScrollBar()->sizeHint().width() + 4 : 0, 0, QSizePolicy::Fixed,
                           QSizePolicy::Minimum);
        // A spacer does not tell its layout that its size changed, so the layout has to be made to
        // measure again.
        cornerRow->invalidate();
    });
    m_outer = new QGridLayout(this);
    m_outer->addWidget(m_scroll, 0, 0);
    // It shares the cell with the scroll area and lies on top because it was created later.
    // Creating it first would put the skip link underneath, out of reach of the mouse.
    m_outer->addWidget(corner, 0, 0, Qt::AlignTop | Qt::AlignTrailing);
    m_outer->addLayout(centred(m_footer), 1, 0);
    // Spare height goes to the page row, which keeps the footer at the bottom.
    m_outer->setRowStretch(0, 1);

    connect(m_skip, &QPushButton::clicked, this, &OnboardingScreen::finish);
    connect(m_start, &QPushButton::clicked, this, &OnboardingScreen::finish);
    connect(m_next, &QPushButton::clicked, this, &OnboardingScreen::next);
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &OnboardingScreen::retranslate);
    connect(&m_context, &ScreenContext::themeChanged, this, &OnboardingScreen::applyTheme);
    // Comes after the building steps, as it reaches applyTheme and showPage, which use the labels,
    // cards, marks and buttons made above.
    retranslate();
    applyWidth();
}

int OnboardingScreen::pageCount() const
{
    return int(desktopPages(m_context.dictionary()).size());
}

void OnboardingScreen::buildPoints()
{
    auto* list = new QVBoxLayout(m_points);
    m_pointList = list;
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    for (int point = 0; point < kOnboardingPoints; ++point) {
        auto* card = new QFrame(m_points);
        card->setObjectName(QStringLiteral("point-%1").arg(point));
        card->setProperty("role", QStringLiteral("pointCard"));
        auto* dot = new QLabel(card);
        dot->setProperty("role", QStringLiteral("pointDot"));
        dot->setFixedSize(8, 8);
        auto* text = wrappedLabel("pointText", card);
        text->setObjectName(QStringLiteral("pointText"));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(12);
        // The dot sits beside the first line of the text.
        auto* dotColumn = new QVBoxLayout;
        dotColumn->addSpacing(8);
        dotColumn->addWidget(dot);
        dotColumn->addStretch();
        row->addLayout(dotColumn);
        row->addWidget(text, 1);
        m_pointRows.append(row);
        // Appended in card order, so an index here is also the index into the page's "points"
        // array in showPage.
        m_pointTexts.append(text);
        list->addWidget(card);
    }
}

void OnboardingScreen::retranslate()
{
    const Dictionary& texts = m_context.dictionary();
    m_skip->setText(texts.text(QStringLiteral("onboarding.skip")));
    m_skip->setAccessibleName(m_skip->text());
    m_nextText->setText(texts.text(QStringLiteral("onboarding.next")));
    // The button has no text of its own, since the word sits in a label inside it, so the name a
    // screen reader needs is set by hand.
    m_next->setAccessibleName(m_nextText->text());
    m_start->setText(texts.text(QStringLiteral("onboarding.start")));
    m_start->setAccessibleName(m_start->text());
    // The arrow points by the dictionary's direction, so a new language needs new icons as well as
    // new words.
    applyTheme();
    showPage();
}

void OnboardingScreen::applyTheme()
{
    const bool dark = m_context.isDarkTheme();
    const Dictionary& texts = m_context.dictionary();
    const QIcon arrow =
        directionalIcon(QStringLiteral("arrow-right"), paletteColor(ColorRole::OnPrimary, dark), texts.direction());
    // The colour is fixed in the pixmap, so a theme change has to make a new one instead of just
    // repainting.
    m_nextArrow->setPixmap(arrow.pixmap(18));
    drawPictogram();
    m_marks->setDark(dark);
}

void OnboardingScreen::drawPictogram()
{
    const QColor tint = paletteColor(ColorRole::Primary, m_context.isDarkTheme());
    // value() gives an empty name for a page beyond the list, where at() would be an out-of-range
    // access. The picture is 40 px in a label of 80, leaving 20 px on each side.
    m_pictogram->setPixmap(icon(kPictograms.value(m_page), tint).pixmap(40));
}

void OnboardingScreen::showPage()
{
    const Dictionary& texts = m_context.dictionary();
    const QJsonObject page = desktopPages(texts).at(m_page).toObject();
    const int count = pageCount();
    // Pages count from 0: with four of them, the last is m_page 3.
    const bool last = m_page == count - 1;
    m_title->setText(page.value(QLatin1String("title")).toString());
    m_title->setAccessibleName(m_title->text());
    m_body->setText(page.value(QLatin1String("body")).toString());
    const QJsonArray points = page.value(QLatin1String("points")).toArray();
    // Reading past the end of a QJsonArray gives an undefined value, which turns into an empty
    // string. A page with two points thus blanks the third card instead of keeping the previous
    // page's text.
    for (int point = 0; point < m_pointTexts.size(); ++point)
        m_pointTexts.at(point)->setText(points.at(point).toString());
    drawPictogram();

    // The words count from 1 while m_page counts from 0, so the second of four pages gives n = 2
    // and total = 4.
    const QString progress = fillTemplate(texts.text(QStringLiteral("onboarding.progress")),
                                          {{QStringLiteral("n"), m_page + 1}, {QStringLiteral("total"), count}});
    m_marks->setProgress(m_page, count);
    m_marks->setAccessibleName(progress);
    m_marks->setToolTip(progress);
    m_skip->setVisible(!last);
    // Next and start trade places: exactly one of them is shown for a given page.
    m_next->setVisible(!last);
    m_start->setVisible(last);
    // The previous page may have been scrolled down, and the scroll area would keep that position.
    m_scroll->verticalScrollBar()->setValue(0);
}

void OnboardingScreen::next()
{
    // Keeps m_page inside the page array: with four pages, a call on page 3 finds 3 + 1 >= 4 and
    // changes nothing.
    if (m_page + 1 >= pageCount())
        return;
    ++m_page;
    showPage();
    // Comes after showPage, so the heading already holds the new text when a screen reader
    // announces it. It also settles the focus when showPage has just hidden the next button that
    // had it.
    m_title->setFocus(Qt::OtherFocusReason);
}

void OnboardingScreen::finish()
{
    // A second click, or one on the other button before the owner removes the screen, ends here.
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT finished();
}

void OnboardingScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first page's heading too: the screen replaced whatever had focus before.
    if (!m_focusedOnce) {
        // Later show events, such as a return from the minimised state, leave the focus where the
        // user put it.
        m_focusedOnce = true;
        m_title->setFocus(Qt::OtherFocusReason);
    }
}

void OnboardingScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

void OnboardingScreen::applyWidth()
{
    const bool wide = width() >= kWideWindow;
    const bool compact = height() < kShortWindow;
    const int margin = wide ? 48 : 12;
    // Side margins depend on the width alone, while the roomier top and bottom need height too. A
    // window of 1024 x 800 gets 48, 24, 48, 40; at 1024 x 650 the sides stay 48 but top and bottom
    // drop to 8 and 12.
    m_outer->setContentsMargins(margin, wide && !compact ? 24 : 8, margin, wide && !compact ? 40 : 12);
    m_outer->setVerticalSpacing(compact ? 6 : 12);
    m_columnLayout->setSpacing(compact ? 6 : 12);
    for (QSpacerItem* gap : std::as_const(m_gaps))
        gap->changeSize(0, compact ? 2 : 12, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_pointList->setSpacing(compact ? 6 : 8);
    for (QHBoxLayout* row : std::as_const(m_pointRows))
        row->setContentsMargins(compact ? 12 : 14, compact ? 6 : 10, compact ? 12 : 14, compact ? 6 : 10);
    m_footerLayout->setSpacing(compact ? 10 : 16);
    // Needed for the spacers resized above, whose new height the layout would not notice by
    // itself.
    m_columnLayout->invalidate();
    // pixelSize() is -1 for a font set in points, so the lower bound also covers that case. A 16
    // px font limits the column to 28 * 16 = 448 px, and the bound of 12 gives 336.
    const int rem = qMax(12, font().pixelSize());
    m_column->setMaximumWidth(qRound(kColumnRem * rem));
    m_footer->setMaximumWidth(qRound(kColumnRem * rem));
}

} // namespace tamrel::ui

#include "moc_OnboardingScreen.cpp"
