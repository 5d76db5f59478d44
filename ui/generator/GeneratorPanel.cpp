/*
 * Generates passwords and passphrases from options that are saved as they change. A user's choice
 * goes into m_options and then through optionsChanged, which stores the options, redraws the
 * controls and asks for a new value; regenerate makes that value and hands it to showValue, which
 * displays it and emits valueChanged. Controls are drawn from m_options by refreshControls, which
 * changes no option and can therefore run after any event. Language and theme changes come in from
 * the screen context and lead to retranslate, which ends in the same redraw.
 */
#include "ui/generator/GeneratorPanel.h"

#include "bridge/HostBridge.h"
#include "crypto/PassphraseGenerator.h"
#include "crypto/StrengthEstimate.h"
#include "ui/context/Guarded.h"
#include "ui/context/PreferenceStore.h"
#include "ui/context/ScreenContext.h"
#include "ui/generator/ClassToggle.h"
#include "ui/i18n/LeftToRight.h"
#include "ui/i18n/TextTemplate.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/widgets/CopyFeedback.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSlider>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace tamrel::ui {
namespace {

// Ranges of the two sliders: characters for a password, words for a passphrase.
constexpr int kMinLength = 8;
constexpr int kMaxLength = 64;
constexpr int kMinWords = 4;
constexpr int kMaxWords = 8;
// Panel width in pixels below which the card's side margins shrink.
constexpr int kNarrowPanel = 400;
constexpr int kOutputPixels = 22;

// Each of these keys serves three times: it completes the object name "gen-…", finds the box in
// m_checks and completes the dictionary key "gen.…". Changing one therefore renames the widget and
// needs a matching dictionary entry.
const QString kUpper = QStringLiteral("upper");
const QString kLower = QStringLiteral("lower");
const QString kDigits = QStringLiteral("digits");

// The sample in an option's label, "(0-9)", is a left-to-right value: inside Arabic text the bidirectional
// rules would otherwise lay the digits out right to left.
QString withIsolatedSample(const QString& label)
{
    // In "Digits (0-9)" `open` is 7 and `close` is 11, so mid(8, 3) takes "0-9" and both brackets
    // stay outside the isolated part. The last brackets of the label count, and a label without a
    // proper pair comes back unchanged.
    const qsizetype open = label.lastIndexOf(u'(');
    const qsizetype close = label.lastIndexOf(u')');
    if (open < 0 || close < open)
        return label;
    return label.left(open + 1) + isolateLeftToRight(label.mid(open + 1, close - open - 1)) + label.mid(close);
}
const QString kSymbols = QStringLiteral("symbols");
const QString kExcludeSimilar = QStringLiteral("excludeSimilar");
const QString kCapitalize = QStringLiteral("capitalize");
const QString kIncludeDigit = QStringLiteral("includeDigit");

// Gives nothing for a key that is no character class, such as excludeSimilar; the checkbox handler
// tells the two sorts of option apart by that.
std::optional<CharacterClass> classOf(const QString& key)
{
    if (key == kUpper)
        return CharacterClass::Upper;
    if (key == kLower)
        return CharacterClass::Lower;
    if (key == kDigits)
        return CharacterClass::Digits;
    if (key == kSymbols)
        return CharacterClass::Symbols;
    return std::nullopt;
}

QSlider* makeSlider(const QString& objectName, int minimum, int maximum, QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(objectName);
    slider->setRange(minimum, maximum);
    slider->setSingleStep(1);
    // Qt's default page step of 10 would jump across the whole range of 4 to 8 words.
    slider->setPageStep(1);
    return slider;
}

} // namespace

GeneratorPanel::GeneratorPanel(ScreenContext& context, bridge::HostBridge& bridge, QWidget* parent)
    : QWidget(parent), m_context(context), m_bridge(bridge),
      m_options(crypto::loadGeneratorOptions(PreferenceStore::value(QLatin1String(kPreferenceKey))))
{
    setObjectName(QStringLiteral("generatorPanel"));
    auto* card = new QFrame(this);
    card->setProperty("role", QStringLiteral("card"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    // Kept as a member because resizeEvent adjusts its side margins.
    m_cardColumn = column;
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    // A two-way switch: the current mode is raised on the card colour.
    auto* modeRow = new QFrame(card);
    modeRow->setObjectName(QStringLiteral("generatorMode"));
    modeRow->setProperty("role", QStringLiteral("segments"));
    auto* modeLayout = new QHBoxLayout(modeRow);
    modeLayout->setContentsMargins(3, 3, 3, 3);
    modeLayout->setSpacing(2);
    m_modes = new QButtonGroup(this);
    m_passwordMode = new QRadioButton(modeRow);
    m_passwordMode->setObjectName(QStringLiteral("modePassword"));
    m_passphraseMode = new QRadioButton(modeRow);
    m_passphraseMode->setObjectName(QStringLiteral("modePassphrase"));
    m_modes->addButton(m_passwordMode);
    m_modes->addButton(m_passphraseMode);
    for (QRadioButton* mode : {m_passwordMode, m_passphraseMode}) {
        mode->setProperty("variant", QStringLiteral("segment"));
        modeLayout->addWidget(mode);
    }
    column->addWidget(modeRow, 0, Qt::AlignLeft);

    m_output = new QTextEdit(card);
    m_output->setObjectName(QStringLiteral("generatorOutput"));
    m_output->setReadOnly(true);
    // A generated value reads from left to right even when the interface is Arabic.
    m_output->setLayoutDirection(Qt::LeftToRight);
    m_output->setFont(monoFont(kOutputPixels));
    m_output->setLineWrapMode(QTextEdit::WidgetWidth);
    // A password has no spaces to break at, so lines may break between any two characters.
    m_output->setWordWrapMode(QTextOption::WrapAnywhere);
    // Nothing needs scrolling, since fitOutput fixes the height to that of the whole value.
    m_output->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_output->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_output);

    m_strength = new QLabel(card);
    m_strength->setObjectName(QStringLiteral("generatorStrength"));
    m_strength->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_strength);

    auto* buttons = new QHBoxLayout;
    m_again = new QPushButton(card);
    m_again->setObjectName(QStringLiteral("generateAgain"));
    m_copy = new QPushButton(card);
    m_copy->setObjectName(QStringLiteral("copy"));
    m_copy->setProperty("variant", QStringLiteral("primary"));
    // The buttons share the card's width rather than widening it: at phone width their texts are wider
    // than half the card.
    for (QPushButton* button : {m_again, m_copy})
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    buttons->addWidget(m_again, 1);
    buttons->addWidget(m_copy, 1);
    column->addLayout(buttons);
    m_add = new QPushButton(card);
    m_add->setObjectName(QStringLiteral("addToVault"));
    m_add->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(m_add);
    m_statusLabel = new QLabel(card);
    m_statusLabel->setObjectName(QStringLiteral("generatorStatus"));
    m_statusLabel->setProperty("role", QStringLiteral("status"));
    m_statusLabel->setWordWrap(true);
    column->addWidget(m_statusLabel);

    auto* rule = new QFrame(card);
    rule->setProperty("role", QStringLiteral("rule"));
    rule->setFixedHeight(1);
    column->addWidget(rule);
    m_optionPages = new QStackedWidget(card);
    // The order counts: refreshControls shows page 0 for passwords and page 1 for passphrases.
    m_optionPages->addWidget(buildPasswordOptions());
    m_optionPages->addWidget(buildPassphraseOptions());
    column->addWidget(m_optionPages);

    // buttonClicked comes from a click and not from setChecked, so refreshControls can set the
    // mode without ending up here.
    connect(m_modes, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* button) {
        const auto mode =
            button == m_passphraseMode ? crypto::GeneratorMode::Passphrase : crypto::GeneratorMode::Password;
        // Clicking the mode that is already chosen keeps the value on show.
        if (mode == m_options.mode)
            return;
        m_options.mode = mode;
        optionsChanged();
    });
    // The returned task is dropped: a QCoro coroutine runs on without it, and regenerate itself
    // checks that the panel still lives after its wait.
    connect(m_again, &QPushButton::clicked, this, [this] { regenerate(); });
    connect(m_copy, &QPushButton::clicked, this, [this] { copyValue(); });
    connect(m_add, &QPushButton::clicked, this, [this] { Q_EMIT addToVault(m_value); });
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &GeneratorPanel::retranslate);
    connect(&m_context, &ScreenContext::themeChanged, this, &GeneratorPanel::retranslate);
    // The status matters here for its offline flag, which hides the add button.
    connect(&m_context, &ScreenContext::statusChanged, this, &GeneratorPanel::refreshControls);
    // Comes last because it fills widgets of the card and of both option pages. No value is made
    // yet, so the copy and add buttons start disabled until the panel is first shown.
    retranslate();
}

QWidget* GeneratorPanel::buildPasswordOptions()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    m_lengthLabel = new QLabel(page);
    m_length = makeSlider(QStringLiteral("generatorLength"), kMinLength, kMaxLength, page);
    column->addWidget(m_lengthLabel);
    column->addWidget(m_length);
    connect(m_length, &QSlider::valueChanged, this, [this](int length) {
        // The comparison uses the clamped length because that is what refreshControls puts on the
        // slider; a position equal to it is no change and must not replace the value.
        if (crypto::clampPasswordLength(m_options.password.length) == length)
            return;
        m_options.password.length = length;
        optionsChanged();
    });
    // The boxes get no text here; retranslate labels them through m_checks.
    for (const QString& key : {kUpper, kLower, kDigits, kSymbols, kExcludeSimilar}) {
        auto* check = new QCheckBox(page);
        check->setObjectName(QStringLiteral("gen-") + key);
        column->addWidget(check);
        m_checks.insert(key, check);
        // `clicked` is not emitted by setChecked, so the ticks that refreshControls sets do not
        // come back as choices of the user.
        connect(check, &QCheckBox::clicked, this, [this, key](bool on) {
            if (const std::optional<CharacterClass> characterClass = classOf(key)) {
                // toggledClass works on a copy, so a refused change leaves m_options as it was.
                // With only digits on, unticking digits gives nothing: the box is ticked again,
                // and neither the stored options nor the value change.
                std::optional<crypto::PasswordOptions> changed = toggledClass(m_options.password, *characterClass, on);
                if (!changed) {
                    refreshControls(); // the last class stays on: put the tick back
                    return;
                }
                m_options.password = *changed;
            } else {
                m_options.password.excludeSimilar = on;
            }
            optionsChanged();
        });
    }
    return page;
}

QWidget* GeneratorPanel::buildPassphraseOptions()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    m_wordsLabel = new QLabel(page);
    m_wordCount = makeSlider(QStringLiteral("generatorWords"), kMinWords, kMaxWords, page);
    column->addWidget(m_wordsLabel);
    column->addWidget(m_wordCount);
    connect(m_wordCount, &QSlider::valueChanged, this, [this](int words) {
        // As with the length, only a count that differs from the clamped one is a change.
        if (crypto::clampPassphraseWords(m_options.passphrase.words) == words)
            return;
        m_options.passphrase.words = words;
        optionsChanged();
    });
    for (const QString& key : {kCapitalize, kIncludeDigit}) {
        auto* check = new QCheckBox(page);
        check->setObjectName(QStringLiteral("gen-") + key);
        column->addWidget(check);
        m_checks.insert(key, check);
        // With two keys in the loop, whatever is not kCapitalize means includeDigit; a third box
        // would need a case of its own.
        connect(check, &QCheckBox::clicked, this, [this, key](bool on) {
            (key == kCapitalize ? m_options.passphrase.capitalize : m_options.passphrase.includeDigit) = on;
            optionsChanged();
        });
    }
    m_credit = new QLabel(page);
    m_credit->setProperty("role", QStringLiteral("muted"));
    m_credit->setWordWrap(true);
    column->addWidget(m_credit);
    return page;
}

void GeneratorPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Every visit starts with a new value; the first one also writes the (normalised) options back.
    optionsChanged();
}

void GeneratorPanel::optionsChanged()
{
    PreferenceStore::setValue(QLatin1String(kPreferenceKey), crypto::generatorOptionsToJson(m_options));
    // Redrawn before the value is made, because a passphrase may first wait for its word list and
    // the controls should show the new choice meanwhile. showValue redraws them again for the new
    // value.
    refreshControls();
    regenerate();
}

// Runs through without suspending, except for the first passphrase, which waits for the word list
// to be loaded on another thread so that the window keeps responding.
QCoro::Task<> GeneratorPanel::regenerate()
{
    if (m_options.mode == crypto::GeneratorMode::Passphrase && !m_words) {
        if (m_loadingWords)
            co_return; // the load in progress regenerates when it ends
        // Set before the wait, so that further calls during the load return early instead of
        // starting a second one.
        m_loadingWords = true;
        QFuture<void> load = QtConcurrent::run([] { crypto::effLargeWordlist(); });
        const bool alive = co_await guarded(this, load);
        // The panel is gone and its members with it, so the flag is not reset.
        if (!alive)
            co_return;
        m_loadingWords = false;
        // Only the address is kept, so the list must stay in place for as long as the panel uses
        // it.
        m_words = &crypto::effLargeWordlist();
    }
    // The mode and options are read again after the wait. If the user went back to passwords
    // during the load, a password is made here, and the list stays ready for the next passphrase.
    if (m_options.mode == crypto::GeneratorMode::Passphrase)
        showValue(crypto::generatePassphrase(m_options.passphrase, *m_words));
    else
        showValue(crypto::generatePassword(crypto::withSomeCharacterClass(m_options.password)));
}

void GeneratorPanel::showValue(const QString& value)
{
    m_value = value;
    // The message about copying belonged to the previous value.
    m_status.clear();
    m_output->setPlainText(value);
    // Alignment and wrapping are set on the document's default option, starting from the present
    // one so that its other settings stay.
    m_output->document()->setDefaultTextOption([&] {
        QTextOption option = m_output->document()->defaultTextOption();
        option.setAlignment(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WrapAnywhere);
        return option;
    }());
    // Needs the new text and wrap mode in place, as the height is measured from both.
    fitOutput();
    refreshControls();
    Q_EMIT valueChanged(value);
}

// The document is first laid out at the width of the viewport, because its height depends on where
// the lines break.
void GeneratorPanel::fitOutput()
{
    // As high as the wrapped value, never under two lines.
    m_output->document()->setTextWidth(m_output->viewport()->width());
    // `lines` is a height in pixels, not a count. With a line spacing of 26 it is 52: a document
    // 34 high is raised to 52, one 78 high keeps its 78, and `frame` is added to either.
    const int lines = QFontMetrics(m_output->font()).lineSpacing() * 2;
    const int frame = m_output->frameWidth() * 2 + int(m_output->document()->documentMargin() * 2);
    m_output->setFixedHeight(qMax(lines, int(m_output->document()->size().height())) + frame);
}

void GeneratorPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A width of 399 gives side margins of 14, a width of 400 gives 20.
    const int inner = event->size().width() < kNarrowPanel ? 14 : 20;
    m_cardColumn->setContentsMargins(inner, 20, inner, 20);
    // Another width breaks the value at other places, so the height is worked out again.
    fitOutput();
}

QCoro::Task<> GeneratorPanel::copyValue()
{
    QCoro::Task<bool> copying = copyToClipboard(m_bridge, m_value);
    const std::optional<bool> copied = co_await guarded(this, copying);
    // There are two layers: an empty optional means that the panel was destroyed during the copy,
    // while the bool inside is the outcome that copyFeedback puts into words.
    if (!copied)
        co_return;
    // Kept in m_status because refreshControls rewrites the label from it on each redraw.
    m_status = copyFeedback(m_context.dictionary(), *copied);
    refreshControls();
}

// Renews the texts and the add button's icon. The icon's colour depends on the theme, which is why
// themeChanged leads here as well. Texts that contain a number or the strength are left to
// refreshControls at the end.
void GeneratorPanel::retranslate()
{
    const Dictionary& texts = m_context.dictionary();
    const auto gen = [&texts](const QString& key) {
        return texts.text(QStringLiteral("gen.") + key);
    };
    m_passwordMode->setText(gen(QStringLiteral("password")));
    m_passphraseMode->setText(gen(QStringLiteral("passphrase")));
    // The parent is the frame around both modes, which no member holds.
    m_passwordMode->parentWidget()->setAccessibleName(texts.text(QStringLiteral("generator")));
    m_output->setAccessibleName(gen(QStringLiteral("output")));
    m_again->setText(gen(QStringLiteral("again")));
    m_copy->setText(texts.text(QStringLiteral("copy")));
    m_add->setText(texts.text(QStringLiteral("genAddToVault")));
    // The outline button's label: the foreground, at half strength while disabled.
    const QColor label = paletteColor(ColorRole::Foreground, m_context.isDarkTheme());
    QColor disabledLabel = label;
    disabledLabel.setAlphaF(0.5F);
    m_add->setIcon(makeButtonIcon(IconName::Plus, label, disabledLabel));
    for (auto it = m_checks.cbegin(); it != m_checks.cend(); ++it)
        it.value()->setText(withIsolatedSample(gen(it.key())));
    m_credit->setText(gen(QStringLiteral("effCredit")));
    // Runs after the texts are set, since the names are copied from them. The cast relies on all
    // five being buttons, so a widget of another sort must not join this list.
    for (QWidget* control : std::initializer_list<QWidget*>{m_passwordMode, m_passphraseMode, m_again, m_copy, m_add})
        control->setAccessibleName(static_cast<QAbstractButton*>(control)->text());
    for (QCheckBox* check : std::as_const(m_checks))
        check->setAccessibleName(check->text());
    m_credit->setAccessibleName(m_credit->text());
    refreshControls();
}

void GeneratorPanel::refreshControls()
{
    const Dictionary& texts = m_context.dictionary();
    const bool passphrase = m_options.mode == crypto::GeneratorMode::Passphrase;
    // In an exclusive group, unchecking the checked button has no effect and checking the other
    // one moves the mark, so these two calls give the right state whichever mode was shown before.
    m_passwordMode->setChecked(!passphrase);
    m_passphraseMode->setChecked(passphrase);
    m_optionPages->setCurrentIndex(passphrase ? 1 : 0);

    // Clamped for display only; m_options keeps the number it holds.
    const int length = crypto::clampPasswordLength(m_options.password.length);
    const int words = crypto::clampPassphraseWords(m_options.passphrase.words);
    // Moving a slider to match m_options is not a choice of the user, so valueChanged is
    // suppressed until the blockers end with this method.
    const QSignalBlocker blockLength(m_length);
    const QSignalBlocker blockWords(m_wordCount);
    m_length->setValue(length);
    m_wordCount->setValue(words);
    const QString lengthText = fillTemplate(texts.text(QStringLiteral("gen.length")), {{QStringLiteral("n"), length}});
    const QString wordsText = fillTemplate(texts.text(QStringLiteral("gen.words")), {{QStringLiteral("n"), words}});
    m_lengthLabel->setText(lengthText);
    m_length->setAccessibleName(lengthText);
    m_wordsLabel->setText(wordsText);
    m_wordCount->setAccessibleName(wordsText);

    const crypto::PasswordOptions& password = m_options.password;
    // Each key listed here needs its box in m_checks: value() gives a null pointer for an unknown
    // key, and the loop below uses it unchecked.
    const std::pair<QString, bool> states[] = {
        {kUpper, password.upper},
        {kLower, password.lower},
        {kDigits, password.digits},
        {kSymbols, password.symbols},
        {kExcludeSimilar, password.excludeSimilar},
        {kCapitalize, m_options.passphrase.capitalize},
        {kIncludeDigit, m_options.passphrase.includeDigit},
    };
    for (const auto& [key, on] : states)
        m_checks.value(key)->setChecked(on);

    // The level completes a dictionary key, so each level the estimate can give needs an entry
    // under "gen.levels.". It is worked out from m_value on each redraw, also while that is still
    // empty.
    const QString level = crypto::estimateStrength(m_value).level;
    m_strength->setText(fillTemplate(texts.text(QStringLiteral("gen.strength")),
                                     {{QStringLiteral("level"), texts.text(QStringLiteral("gen.levels.") + level)}}));
    m_copy->setEnabled(!m_value.isEmpty());
    // While offline the add button disappears altogether; without a value it is only disabled,
    // like the copy button.
    m_add->setVisible(!m_context.status().offline);
    m_add->setEnabled(!m_value.isEmpty());
    m_statusLabel->setText(m_status);
    // An empty label would still take up room in the column, so it is hidden.
    m_statusLabel->setVisible(!m_status.isEmpty());
}

} // namespace tamrel::ui

#include "moc_GeneratorPanel.cpp"
