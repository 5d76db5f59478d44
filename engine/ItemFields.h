#pragma once

#include "engine/ItemKind.h"

#include <QList>
#include <QStringView>

#include <span>

namespace tamrel::engine {

// How the screens present one item field. The keys double as the keys of the field labels.
struct ItemField
{
    QStringView key;
    bool copy = false;      // has a copy button
    bool secret = false;    // masked until shown
    bool ltr = false;       // always left-to-right
    bool mono = false;      // monospace
    bool multiline = false; // a text area rather than a line
    qsizetype max = 0;      // the editor's input limit, in UTF-16 code units
};

// Every field a screen can show, in table order. Static storage; thread-safe.
std::span<const ItemField> itemFields();

// The fields shown for `kind`, in display order. Thread-safe.
QList<ItemField> fieldsForKind(ItemKind kind);

// The presentation of `key`, or nullptr when the screens never show that field (such as `category`).
// The pointer stays valid for the life of the program. Thread-safe.
const ItemField* fieldSpec(QStringView key);

} // namespace tamrel::engine
