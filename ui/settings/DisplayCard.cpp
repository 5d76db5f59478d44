/*
 * Builds a settings card with two selects and a set of radio-style size buttons, and keeps them
 * equal to the context's display settings. A choice goes from the widget's signal to a setter on
 * the context; the context's change signals, and a size choice itself, then lead to refresh, which
 * reads everything back. Because refresh writes to the same widgets, it blocks their signals while
 * doing so, so that a redraw is not taken for a choice. The size buttons sit in a grid that
 * placeSizes rearranges when the window becomes narrow or wide.
 */
#include "ui/settings/DisplayCard.h"

#include "ui/context/ScreenContext.h"
#include "ui/theme/Fonts.h"
#include "ui/widgets/ChoiceButton.h"
#include "ui/widgets/StyleProperty.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tamrel::ui {
namespace {

// The order here is the order on screen, since the hash of buttons has none of its own. Each entry
// is also the value given to setFontSize and the end of the button's object name and of its text
// key, so a rename touches all of them.
const QStringList kSizes{QStringLiteral("small"), QStringLiteral("default"), QStringLiteral("large"),
                         QStringLiteral("larger")};

QComboBox* makeSelect(const QString& objectName, QLabel* label, QWidget* parent)
{
    auto* select = new QComboBox(parent);
    select->setObjectName(objectName);
    label->setBuddy(select);
    return select;
}

// Selects the entry whose data is `value` without announcing it as the user's choice.
void showValue(QComboBox* select, const QString& value)
{
    const QSignalBlocker quiet(select);
    // findData gives -1 for a value without an entry, and qMax turns that into 0, the
    // follow-the-system entry that refresh adds first.
    select->setCurrentIndex(qMax(0, select->findData(value)));
}

} // namespace

DisplayCard::DisplayCard(ScreenContext& context, QWidget* parent) : SettingsCard(parent), m_context(context)
{
    setObjectName(QStringLiteral("displayCard"));
    m_languageLabel = new QLabel(this);
    m_language = makeSelect(QStringLiteral("language"), m_languageLabel, this);
    m_themeLabel = new QLabel(this);
    m_theme = makeSelect(QStringLiteral("theme"), m_themeLabel, this);
    for (QWidget* widget : {static_cast<QWidget*>(m_languageLabel), static_cast<QWidget*>(m_language),
                            static_cast<QWidget*>(m_themeLabel), static_cast<QWidget*>(m_theme)})
        body()->addWidget(widget);
    // Any value other than the two languages (themes) stands for following the system.
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        const QString value = m_language->itemData(index).toString();
        m_context.setLanguage(value == QLatin1String("ar") || value == QLatin1String("en") ? value
                                                                                           : QStringLiteral("auto"));
    });
    // `activated` comes only from the user's own pick, so filling the select in refresh never
    // reaches the setter.
    connect(m_theme, &QComboBox::activated, this, [this](int index) {
        const QString value = m_theme->itemData(index).toString();
        m_context.setTheme(
            value == QLatin1String("light") || value == QLatin1String("dark") ? value : QStringLiteral("system"));
    });

    m_sizeTitle = new QLabel(this);
    m_sizeTitle->setObjectName(QStringLiteral("fontSizeTitle"));
    QFont titleFont = m_sizeTitle->font();
    titleFont.setBold(true);
    m_sizeTitle->setFont(titleFont);
    m_sizeDescription = new QLabel(this);
    m_sizeDescription->setProperty("role", QStringLiteral("muted"));
    m_sizeDescription->setWordWrap(true);
    body()->addWidget(m_sizeTitle);
    body()->addWidget(m_sizeDescription);
    // Checking one size unchecks the former one, so a single choice makes two buttons emit
    // toggled.
    m_sizeGroup = new QButtonGroup(this);
    m_sizeGroup->setExclusive(true);
    m_sizeGrid = new QGridLayout;
    m_sizeGrid->setSpacing(8);
    for (const QString& size : kSizes)
        m_sizes.insert(size, makeSizeButton(size));
    body()->addLayout(m_sizeGrid);
    // m_columns is still 0 here, which is neither 2 nor 4, so this first call is sure to fill the
    // grid.
    placeSizes();

    connect(&m_context, &ScreenContext::dictionaryChanged, this, &DisplayCard::refresh);
    connect(&m_context, &ScreenContext::themeChanged, this, &DisplayCard::refresh);
    refresh();
}

QPushButton* DisplayCard::makeSizeButton(const QString& size)
{
    auto* button = new ChoiceButton(ChoiceButton::Role::Radio, this);
    button->setObjectName(QStringLiteral("fontSize-") + size);
    button->setProperty("variant", QStringLiteral("sizeChoice"));
    auto* column = new QVBoxLayout(button);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(2);
    for (const QString& part : {QStringLiteral("sample"), QStringLiteral("name")}) {
        auto* label = new QLabel(button);
        label->setObjectName(part);
        label->setAlignment(Qt::AlignCenter);
        // The button takes the clicks; the labels only show.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(label);
    }
    m_sizeGroup->addButton(button);
    // Toggled, not clicked: the keyboard and assistive technology check a choice without a click.
    connect(button, &QPushButton::toggled, this, [this, size](bool checked) {
        // Going from `small` to `large`, the small button reports false and stops here, while the
        // large one reports true and stores its size.
        if (!checked || size == m_context.fontSize())
            return;
        m_context.setFontSize(size);
        refresh();
    });
    return button;
}

// Reads every text and selection anew from the context. It uses all the card's widgets, so the
// constructor may call it only once they exist.
void DisplayCard::refresh()
{
    const Dictionary& texts = m_context.dictionary();
    setTitle(texts.text(QStringLiteral("displayTitle")));

    m_languageLabel->setText(texts.text(QStringLiteral("languageLabel")));
    m_language->setAccessibleName(m_languageLabel->text());
    {
        const QSignalBlocker quiet(m_language);
        // Clearing also drops the selection, so showValue has to follow once the entries are back.
        m_language->clear();
        m_language->addItem(texts.text(QStringLiteral("languageAuto")), QStringLiteral("auto"));
        // The two languages are named in their own script whatever the interface's language, so
        // that their readers can find them.
        m_language->addItem(QStringLiteral(u"العربية"), QStringLiteral("ar"));
        m_language->addItem(QStringLiteral("English"), QStringLiteral("en"));
    }
    showValue(m_language, m_context.language());

    m_themeLabel->setText(texts.text(QStringLiteral("themeLabel")));
    m_theme->setAccessibleName(m_themeLabel->text());
    {
        const QSignalBlocker quiet(m_theme);
        m_theme->clear();
        m_theme->addItem(texts.text(QStringLiteral("themeSystem")), QStringLiteral("system"));
        m_theme->addItem(texts.text(QStringLiteral("themeLight")), QStringLiteral("light"));
        m_theme->addItem(texts.text(QStringLiteral("themeDark")), QStringLiteral("dark"));
    }
    showValue(m_theme, m_context.theme());

    m_sizeTitle->setText(texts.text(QStringLiteral("fontSizeTitle")));
    m_sizeDescription->setText(texts.text(QStringLiteral("fontSizeDesc")));
    const QString chosen = m_context.fontSize();
    // Each sample is scaled by the chosen size and by its own factor, so the samples follow the
    // interface and keep their proportions. With 16 root pixels and a factor of 1.25, a sample
    // would be 20 px.
    const qreal rootPixels = remPixels(textSizeFactor(chosen));
    for (auto it = m_sizes.begin(); it != m_sizes.end(); ++it) {
        QPushButton* button = it.value();
        const QString name = texts.text(QStringLiteral("fontSizes.") + it.key());
        button->setAccessibleName(name);
        {
            const QSignalBlocker quiet(button);
            // An exclusive group ignores unchecking its checked button; the former choice is
            // released when the chosen one is checked, so the order of the hash does not matter.
            button->setChecked(it.key() == chosen);
        }
        // The name must match the one given in makeSizeButton, as the label found is used at once.
        auto* sample = button->findChild<QLabel*>(QStringLiteral("sample"));
        sample->setText(texts.text(QStringLiteral("fontSizeSample")));
        QFont sampleFont = rootFont(1.0);
        sampleFont.setBold(true);
        sampleFont.setPixelSize(qRound(rootPixels * textSizeFactor(it.key())));
        sample->setFont(sampleFont);
        button->findChild<QLabel*>(QStringLiteral("name"))->setText(name);
    }
}

void DisplayCard::resizeEvent(QResizeEvent* event)
{
    SettingsCard::resizeEvent(event);
    placeSizes();
}

void DisplayCard::placeSizes()
{
    // The width is that of the whole window, not of the card: 639 px gives two columns, 640 px
    // gives four.
    const int columns = window()->width() < kNarrowWidth ? 2 : 4;
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (int index = 0; index < kSizes.size(); ++index) {
        QPushButton* button = m_sizes.value(kSizes.at(index));
        m_sizeGrid->removeWidget(button);
        // With two columns, index 3 (`larger`) goes to row 1, column 1; with four, to row 0,
        // column 3.
        m_sizeGrid->addWidget(button, index / columns, index % columns);
    }
}

} // namespace tamrel::ui

#include "moc_DisplayCard.cpp"
