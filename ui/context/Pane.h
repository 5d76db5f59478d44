#pragma once

#include "engine/Item.h"
#include "engine/ItemKind.h"
#include "engine/ItemViews.h"

#include <QString>

#include <optional>

namespace tamrel::ui {

// What the side drawer shows; `kind` None means the drawer is closed.
struct Pane
{
    enum class Kind { None, View, Edit, Merge };

    Kind kind = Kind::None;
    QString id;                                          // View, Merge: the item
    std::optional<engine::ItemDetail> detail;            // Edit: the item, or nothing for a new one
    engine::ItemKind itemKind = engine::ItemKind::Login; // Edit: the kind of a new item
    QString folderId;                                    // Edit: the section, or "" for none
    std::optional<QString> password;                     // Edit: a generated password to start with
    engine::Item base, mine, original;                   // Merge: the versions being merged
    std::optional<engine::ItemDetail> theirs;            // Merge: the other side, nothing when it was deleted

    bool isOpen() const { return kind != Kind::None; }
};

// The message at the top of the drawer.
struct DrawerMessage
{
    enum class Tone { Ok, Error };

    QString text;
    Tone tone = Tone::Ok;
};

} // namespace tamrel::ui
