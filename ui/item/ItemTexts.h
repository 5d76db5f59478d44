#pragma once

#include "engine/ItemRecord.h"
#include "ui/i18n/Dictionary.h"

#include <QString>

#include <optional>

namespace tamrel::ui {

// The label of an item field: its `fields` text, `favorite` for the favourite flag, else its `mergeOther`
// text, else the `name` label (the fallback the editor's messages use). Main thread only.
QString itemFieldLabel(const Dictionary& texts, const QString& field);

// The editor's message for a failed save check of `form`: "nameRequired" when the name is what failed and it
// is blank, else "invalidField" naming the failing field (the name's label for a field the screens do not
// show). Nothing when the check passed. Main thread only.
std::optional<QString> validationMessage(const Dictionary& texts, const engine::Item& form,
                                         const engine::ItemValidation& validation);

// Twelve bullets: how the view shows a secret value before it is revealed.
QString maskedValue();

} // namespace tamrel::ui
