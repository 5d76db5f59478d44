#pragma once

#include <QString>
#include <QVariantMap>

namespace tamrel::ui {

// The text with every placeholder filled: "{" + one or more ASCII word characters + "}" becomes the value of
// that name turned into text, or nothing when `values` lacks it or holds a null. Everything else, braces
// around other characters included, is copied as it stands; there is no escaping.
QString fillTemplate(const QString& text, const QVariantMap& values);

} // namespace tamrel::ui
