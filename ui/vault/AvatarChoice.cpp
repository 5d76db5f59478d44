/*
 * Turns an item's name, address and stored icon value into a description of its avatar, without
 * drawing anything. chooseAvatar tests the icon value form by form and returns at the first one it
 * accepts; a value that passes no test falls through to the brand of the address, then to the
 * letter. letterAvatar and brandAvatar pair the text or mark with its colours and serve both the
 * explicit and the automatic choices.
 */
#include "ui/vault/AvatarChoice.h"

#include "ui/theme/ItemColors.h"
#include "ui/vault/BrandTable.h"
#include "ui/vault/SymbolSet.h"

#include <QSet>

namespace tamrel::ui {
namespace {

const QSet<QString>& emojiSet()
{
    static const QSet<QString> set = [] {
        const char32_t codePoints[] = {
            0x1F431, 0x1F436, 0x1F98A, 0x1F43C, 0x1F428, 0x1F981, 0x1F42F, 0x1F438, 0x1F435, 0x1F430, 0x1F43B, 0x1F427,
            0x1F989, 0x1F419, 0x1F984, 0x1F422, 0x1F680, 0x1F916, 0x1F47E, 0x1F47B, 0x1F383, 0x1F9B8, 0x1F9D9, 0x1F977,
            0x1F60E, 0x1F913, 0x1F63A, 0x1F648, 0x2B50,  0x1F308, 0x1F525, 0x26A1,  0x1F319, 0x2600,  0x1F338, 0x1F340,
            0x1F355, 0x1F369, 0x2615,  0x1F3AE, 0x1F3A7, 0x1F3A8, 0x26BD,  0x1F3C6, 0x1F48E, 0x1F381,
        };
        QSet<QString> result;
        for (char32_t codePoint : codePoints) {
            QString emoji = QString::fromUcs4(&codePoint, 1);
            if (codePoint == 0x2600)
                emoji.append(QChar(0xFE0F)); // the sun is listed with its emoji presentation selector
            result.insert(emoji);
        }
        return result;
    }();
    return set;
}

bool isBrandSlug(QStringView slug)
{
    if (slug.isEmpty() || slug.size() > 40)
        return false;
    for (QChar c : slug) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

AvatarChoice letterAvatar(const QString& name)
{
    AvatarChoice choice;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        choice.text = QStringLiteral("?");
    } else {
        // One code point, which may be a surrogate pair.
        const qsizetype length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
        choice.text = trimmed.left(length).toUpper();
    }
    // The colour comes from the name as given, not from the trimmed copy, so spaces at the ends
    // can change the colour but not the letter.
    choice.background = avatarColor(nameColorIndex(name));
    choice.foreground = avatarForeground();
    return choice;
}

AvatarChoice brandAvatar(const Brand& brand)
{
    AvatarChoice choice;
    choice.kind = AvatarChoice::Kind::Brand;
    // Only a pointer is kept, so the table holding the brand must outlive the choice.
    choice.brand = &brand;
    choice.background = brand.color();
    choice.foreground = contrastingTextColor(choice.background);
    return choice;
}

} // namespace

quint32 nameColorIndex(const QString& name)
{
    // Unsigned arithmetic wraps on overflow, so long names stay well defined. "Al" gives 65 * 31 +
    // 108 = 2123, and 2123 % 8 = 3.
    quint32 hash = 0;
    for (char32_t codePoint : name.toUcs4())
        hash = hash * 31u + quint32(codePoint);
    return hash % 8u;
}

bool isAvatarEmoji(const QString& emoji)
{
    return emojiSet().contains(emoji);
}

AvatarChoice chooseAvatar(const QString& name, const QString& url, const QString& icon, const BrandTable* brands)
{
    if (icon == QLatin1String("letter"))
        return letterAvatar(name);
    // A well-formed slug is settled here: when the table is null or lacks it, the letter is shown
    // and the address is not consulted. A malformed slug goes on to the automatic choice.
    if (icon.startsWith(QLatin1String("si:")) && isBrandSlug(QStringView(icon).mid(3))) {
        const Brand* brand = brands ? brands->brandBySlug(icon.mid(3)) : nullptr;
        return brand ? brandAvatar(*brand) : letterAvatar(name);
    }
    if (icon.startsWith(QLatin1String("lc:")) && isSymbol(icon.mid(3))) {
        // Starting from the letter avatar gives the symbol the name's background and the matching
        // foreground.
        AvatarChoice choice = letterAvatar(name);
        choice.kind = AvatarChoice::Kind::Symbol;
        choice.text.clear();
        choice.symbolIcon = symbolIconName(icon.mid(3));
        return choice;
    }
    if (icon.startsWith(QLatin1String("em:")) && isAvatarEmoji(icon.mid(3))) {
        AvatarChoice choice;
        choice.kind = AvatarChoice::Kind::Emoji;
        choice.text = icon.mid(3);
        return choice;
    }
    const Brand* brand = brands && !url.isEmpty() ? brands->brandForUrl(url) : nullptr;
    return brand ? brandAvatar(*brand) : letterAvatar(name);
}

} // namespace tamrel::ui
