#pragma once

#include "ui/theme/StyleImages.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace tamrel::ui {

class SystemColorScheme;

// The look of the whole application: the theme preference ("system", "light", "dark") with the desktop's
// colour scheme behind "system", and the text size ("small", "default", "large", "larger"). apply() puts
// the palette, the root font and the generated style sheet on the application. Main thread only.
class Appearance : public QObject
{
    Q_OBJECT

public:
    Appearance(QString theme, QString fontSize, QObject* parent = nullptr);

    QString theme() const { return m_theme; }
    QString fontSize() const { return m_fontSize; }
    // The effective theme: "dark", or "system" while the desktop prefers dark.
    bool isDark() const;

    // Applies everything once (at start).
    void apply();
    // Each applies the change at once; the theme only when the effective theme changes.
    void setTheme(const QString& theme);
    void setFontSize(const QString& fontSize);

Q_SIGNALS:
    void darkChanged(bool dark);

private:
    void followSystem();
    void applyColors();
    void applyStyleSheet();

    QString m_theme;
    QString m_fontSize;
    bool m_appliedDark = false;
    bool m_startedDark = false; // the desktop palette's lightness, before ours replaced it
    QPointer<SystemColorScheme> m_system;
    StyleImages m_images;
};

} // namespace tamrel::ui
