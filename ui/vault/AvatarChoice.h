#pragma once

#include "ui/vault/Brand.h"

#include <QColor>
#include <QString>

namespace tamrel::ui {

class BrandTable;

// What an item's avatar shows, decided from its name, address and icon value.
struct AvatarChoice
{
    enum class Kind { Letter, Symbol, Emoji, Brand };

    Kind kind = Kind::Letter;
    QString text;                 // Letter: the letter or "?"; Emoji: the emoji
    QString symbolIcon;           // Symbol: the interface icon name ("building-2")
    const Brand* brand = nullptr; // Brand: the mark, owned by the table
    QColor background;            // Letter and Symbol: the name colour; Brand: the brand colour; Emoji: invalid (muted)
    QColor foreground;            // Letter and Symbol: white; Brand: the contrasting colour
};

// The avatar colour entry of a name: h = h * 31 + code point over the untrimmed name, in unsigned 32-bit
// arithmetic, taken modulo 8.
quint32 nameColorIndex(const QString& name);

// The 46 emoji an item may choose ("em:" + emoji), compared exactly.
bool isAvatarEmoji(const QString& emoji);

// The avatar of an item. "letter" is always the letter; "si:" + 1..40 lower-case ASCII letters or digits is
// that brand; "lc:" + a symbol name that symbol; "em:" + an emoji of the set that emoji; any other value
// (an unknown symbol or emoji, a slug in upper case) is automatic: the brand of the address, else the
// letter. `brands` null means the brand table has not loaded yet: brand and automatic avatars are letters.
AvatarChoice chooseAvatar(const QString& name, const QString& url, const QString& icon, const BrandTable* brands);

} // namespace tamrel::ui
