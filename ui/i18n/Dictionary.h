#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace tamrel::ui {

// One language's texts: the base dictionary with the platform overlay laid over it, plus the writing
// direction and language it implies. Cheap to copy (implicitly shared JSON). Main thread only.
class Dictionary
{
public:
    Dictionary() = default;
    Dictionary(QJsonObject texts, QString lang);

    // "ar" or "en".
    const QString& lang() const { return m_lang; }
    bool isRightToLeft() const { return m_lang == QLatin1String("ar"); }
    Qt::LayoutDirection direction() const { return isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight; }

    // The text at a dot-separated path ("signInTitle", "errors.wrong_password", "gen.levels.weak"); an
    // empty text when the path names nothing or not a text.
    QString text(const QString& path) const;
    // The list of texts at a path ("panelPoints"); empty when absent.
    QStringList list(const QString& path) const;
    // The nested record at a path ("errors", "onboarding.desktop"); empty when absent.
    QJsonObject record(const QString& path) const;
    bool contains(const QString& path) const;

    const QJsonObject& texts() const { return m_texts; }

private:
    QJsonValue valueAt(const QString& path) const;

    QJsonObject m_texts;
    QString m_lang = QStringLiteral("ar");
};

} // namespace tamrel::ui
