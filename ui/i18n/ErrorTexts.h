#pragma once

#include "engine/EngineError.h"
#include "ui/i18n/Dictionary.h"

#include <QString>

namespace tamrel::ui {

// The text of an error key: its entry in the error table, else the text of "error".
QString errorText(const Dictionary& dictionary, const QString& key);
QString errorText(const Dictionary& dictionary, engine::EngineError error);

// The text of a section-editing error: its `sectionErrors` entry, else `sectionErrors.error`, filled with
// the name length limit.
QString sectionErrorText(const Dictionary& dictionary, const QString& key);
QString sectionErrorText(const Dictionary& dictionary, engine::EngineError error);

} // namespace tamrel::ui
