#pragma once

// The texts the sign-in, second-factor and unlock screens read, in both languages, for widget tests that
// must not depend on the full dictionaries.

#include "ui/i18n/Dictionary.h"

#include <QString>

namespace tamrel::test {

ui::Dictionary authTexts(const QString& lang);

} // namespace tamrel::test
