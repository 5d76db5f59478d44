/*
 * Resolves the theme preference to dark or light and puts the result on the QApplication.
 * m_appliedDark holds the theme last applied: colours are built from it, and setTheme compares
 * against it. Desktop changes re-enter through setTheme with the preference unchanged, so they
 * take the same path as a user's choice.
 */
#include "ui/theme/Appearance.h"

#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"
#include "ui/theme/StyleSheet.h"
#include "ui/theme/SystemColorScheme.h"

#include <QApplication>

namespace tamrel::ui {

Appearance::Appearance(QString theme, QString fontSize, QObject* parent)
    : QObject(parent), m_theme(std::move(theme)), m_fontSize(std::move(fontSize)),
      m_startedDark(SystemColorScheme::isDarkPalette(QApplication::palette()))
{
    followSystem();
}

bool Appearance::isDark() const
{
    if (m_theme == QLatin1String("dark"))
        return true;
    if (m_theme == QLatin1String("light"))
        return false;
    return m_system && m_system->prefersDark();
}

void Appearance::apply()
{
    // Set before applyColors, which reads it.
    m_appliedDark = isDark();
    QApplication::setFont(rootFont(textSizeFactor(m_fontSize)));
    applyColors();
}

void Appearance::setTheme(const QString& theme)
{
    m_theme = theme;
    followSystem();
    // On a dark desktop, going from "system" to "dark" changes nothing and emits nothing; going to
    // "light" recolours and emits darkChanged(false).
    if (isDark() != m_appliedDark) {
        m_appliedDark = isDark();
        applyColors();
        Q_EMIT darkChanged(m_appliedDark);
    }
}

void Appearance::setFontSize(const QString& fontSize)
{
    m_fontSize = fontSize;
    QApplication::setFont(rootFont(textSizeFactor(m_fontSize)));
    // The sheet's sizes depend on the text factor; the palette does not.
    applyStyleSheet();
}

void Appearance::followSystem()
{
    // The desktop is listened to only while the theme follows it.
    if (m_theme != QLatin1String("light") && m_theme != QLatin1String("dark")) {
        if (!m_system) {
            m_system = new SystemColorScheme(m_startedDark, this);
            connect(m_system, &SystemColorScheme::changed, this, [this] { setTheme(m_theme); });
        }
    } else if (m_system) {
        // The QPointer becomes null here, so a later return to "system" creates a new listener.
        delete m_system.data();
    }
}

void Appearance::applyColors()
{
    QApplication::setPalette(applicationPalette(m_appliedDark));
    applyStyleSheet();
}

void Appearance::applyStyleSheet()
{
    qApp->setStyleSheet(applicationStyleSheet(m_appliedDark, remPixels(textSizeFactor(m_fontSize)), m_images.folder()));
}

} // namespace tamrel::ui

#include "moc_Appearance.cpp"
