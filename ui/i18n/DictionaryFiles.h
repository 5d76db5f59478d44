#pragma once

#include "ui/i18n/Dictionary.h"

#include <QString>

namespace tamrel::ui {

// Where the dictionaries are read from and what completes them: "<directory>/ar.json" and "en.json" are
// the base dictionaries, "<directory>/linux-ar.json" and "linux-en.json" the overlays of this platform,
// and `{website}` inside any text is the service's public website.
struct DictionaryFiles
{
    QString directory = QStringLiteral(":/i18n");
    QString websiteHost;

    // The embedded dictionaries with the configured website host.
    static DictionaryFiles embedded();
};

// Arabic when the lower-cased tag begins with "ar" (ar, ar-IQ, AR-SA); anything else, the empty tag
// included, is English.
bool isArabicTag(const QString& tag);

// The dictionary for a language tag: the base of its language with the platform overlay laid over it key
// by key, `{website}` filled in; "rtl"/"ar" for an Arabic tag, else "ltr"/"en". A missing or unreadable
// file counts as an empty record.
Dictionary pickDictionary(const QString& tag, const DictionaryFiles& files = DictionaryFiles::embedded());

// The language the desktop prefers for its interface: the first of the system's UI languages ("ar-IQ",
// "en-GB", …), or the empty tag when it reports none.
QString systemLanguageTag();

// The tag the "auto", "ar" or "en" language preference stands for.
QString effectiveLanguageTag(const QString& preference);

} // namespace tamrel::ui
