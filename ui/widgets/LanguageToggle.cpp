/*
 * Keeps a language button in step with the screen context. It stores no language of its own:
 * otherLanguage works it out from the current dictionary at each click and each refresh. refresh
 * runs once at construction and again whenever the dictionary or the theme changes.
 */
#include "ui/widgets/LanguageToggle.h"

#include "ui/context/ScreenContext.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"

namespace tamrel::ui {

LanguageToggle::LanguageToggle(ScreenContext& context, QWidget* parent) : QPushButton(parent), m_context(context)
{
    setObjectName(QStringLiteral("languageToggle"));
    setIconSize(QSize(18, 18));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, [this] { m_context.setLanguage(otherLanguage()); });
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &LanguageToggle::refresh);
    connect(&m_context, &ScreenContext::themeChanged, this, &LanguageToggle::refresh);
    refresh();
}

QString LanguageToggle::otherLanguage() const
{
    // The text direction stands for the language here, so a right-to-left dictionary of whatever
    // language gives "en".
    return m_context.dictionary().isRightToLeft() ? QStringLiteral("en") : QStringLiteral("ar");
}

void LanguageToggle::refresh()
{
    const bool toEnglish = otherLanguage() == QLatin1String("en");
    // Each language is named in itself, so its reader finds it whatever the current one.
    setText(toEnglish ? QStringLiteral("English") : QStringLiteral(u"العربية"));
    // The locale goes with the name on the button, not with the interface.
    setLocale(toEnglish ? QLocale(QLocale::English) : QLocale(QLocale::Arabic));
    setIcon(makeIcon(IconName::Globe, paletteColor(ColorRole::Foreground, m_context.isDarkTheme())));
    // Unlike the button's text, this label is in the current language.
    const QString label = m_context.dictionary().text(QStringLiteral("languageToggle"));
    setAccessibleName(label);
    setToolTip(label);
}

} // namespace tamrel::ui

#include "moc_LanguageToggle.cpp"
