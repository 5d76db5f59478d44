#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace tamrel::ui {

// The screen shown until the vault engine is ready: the logo with the product name and company line, and
// under it the loading text, centred; right to left for Arabic. Main thread only.
class SplashView : public QWidget
{
    Q_OBJECT

public:
    // In the effective language: the "tamrel.language" preference, or the system's when it is "auto".
    explicit SplashView(QWidget* parent = nullptr);
    // In the language of `languageTag` (Arabic when it begins with "ar", ignoring case; else English).
    explicit SplashView(const QString& languageTag, QWidget* parent = nullptr);

    bool isArabic() const { return m_arabic; }
    QString loadingText() const;

    // The language tag the page uses now: "ar" or "en" from the preference, else the system's first.
    static QString effectiveLanguageTag();
    static bool isArabicTag(const QString& tag) { return tag.toLower().startsWith(QStringLiteral("ar")); }

private:
    bool m_arabic = true;
    QLabel* m_loading = nullptr;
};

} // namespace tamrel::ui
