#include "ui/i18n/ListDate.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace tamrel::ui {
namespace {

QDateTime parseTimestamp(const QString& text)
{
    const QString trimmed = text.trimmed();
    QDateTime moment = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    // A date without a time is a UTC day, as JavaScript reads it; a date with a time but no offset is local.
    if (moment.isValid() && trimmed.size() == 10)
        moment = QDateTime(moment.date(), QTime(0, 0), Qt::UTC);
    return moment;
}

} // namespace

QString formatListDate(const QString& isoTimestamp, const QString& lang)
{
    const QDateTime moment = parseTimestamp(isoTimestamp);
    if (!moment.isValid())
        return {};
    static const QTimeZone baghdad(QByteArrayLiteral("Asia/Baghdad"));
    // Without the zone database Baghdad is UTC+3 all year (it has kept no summer time since 2008).
    const QDateTime local = baghdad.isValid() ? moment.toTimeZone(baghdad) : moment.toOffsetFromUtc(3 * 3600);
    const QDate day = local.date();
    const QLocale locale(lang == QLatin1String("ar") ? QLocale::Arabic : QLocale::English,
                         lang == QLatin1String("ar") ? QLocale::Iraq : QLocale::UnitedKingdom);
    // Digits are built here rather than by the locale, which would write Arabic-Indic digits for ar-IQ.
    return QStringLiteral("%1 %2 %3")
        .arg(day.day())
        .arg(locale.monthName(day.month(), QLocale::ShortFormat))
        .arg(day.year());
}

} // namespace tamrel::ui
