/*
 * Lets the user flip the theme held by the shared ScreenContext. A click only writes to the
 * context. The button's look is set in refresh(), which runs once at construction and again on
 * each theme or dictionary signal.
 */
#include "ui/widgets/ThemeToggle.h"

#include "ui/context/ScreenContext.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"

namespace tamrel::ui {

ThemeToggle::ThemeToggle(ScreenContext& context, QWidget* parent) : QPushButton(parent), m_context(context)
{
    setObjectName(QStringLiteral("themeToggle"));
    setProperty("variant", QStringLiteral("icon"));
    setIconSize(QSize(20, 20));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this,
            [this] { m_context.setTheme(m_context.isDarkTheme() ? QStringLiteral("light") : QStringLiteral("dark")); });
    connect(&m_context, &ScreenContext::themeChanged, this, &ThemeToggle::refresh);
    connect(&m_context, &ScreenContext::dictionaryChanged, this, &ThemeToggle::refresh);
    refresh();
}

void ThemeToggle::refresh()
{
    const bool dark = m_context.isDarkTheme();
    // The colour is chosen for the current theme, so a theme change needs a new icon.
    setIcon(makeIcon(dark ? IconName::Sun : IconName::Moon, paletteColor(ColorRole::Foreground, dark)));
    const QString label = m_context.dictionary().text(QStringLiteral("themeToggle"));
    // The button shows no text, so screen readers depend on this name.
    setAccessibleName(label);
    setToolTip(label);
}

} // namespace tamrel::ui

#include "moc_ThemeToggle.cpp"
