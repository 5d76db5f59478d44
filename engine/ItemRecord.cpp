/*
 * Keeps the rules of a stored item record in one shape and puts both reading and saving through
 * it. Reading hands the record straight to the shape, while saving first tidies the name and a
 * card's expiry, then checks, then lays the checked members over the stored record. The shape and
 * the two word lists are built on first use and shared from then on, and the shape takes its
 * allowed kinds and importance levels from those lists.
 */
#include "engine/ItemRecord.h"

#include "crypto/TextTrim.h"
#include "engine/ItemFields.h"

#include <QRegularExpression>

namespace tamrel::engine {
namespace {

const QString kRecordName = QStringLiteral("name");
const QString kRecordKind = QStringLiteral("kind");
const QString kExpiry = QStringLiteral("expiry");

Shape text(qsizetype maxLength)
{
    return Shape::string(0, maxLength);
}

Shape buildItemShape()
{
    const QString empty;
    // A record that lacks a `required` member fails, while a `defaulted` one is filled in, so a
    // record without `kind` passes and comes out as a login. The name needs at least one unit;
    // members declared with text() may be empty.
    return Shape::record({
        required(kRecordName, Shape::string(1, kItemNameLimit)),
        required(QStringLiteral("username"), text(kItemUsernameLimit)),
        required(QStringLiteral("password"), text(kItemPasswordLimit)),
        required(QStringLiteral("url"), text(kItemUrlLimit)),
        required(QStringLiteral("notes"), text(20000)),
        defaulted(QStringLiteral("category"), Shape::matching(QStringLiteral("[a-z0-9-]{1,32}")),
                  QStringLiteral("login")),
        required(QStringLiteral("favorite"), Shape::boolean()),
        required(QStringLiteral("totpSecret"), text(512)),
        defaulted(QStringLiteral("importance"), Shape::oneOf(importanceLevels()), QStringLiteral("normal")),
        defaulted(QStringLiteral("icon"), text(64), empty),
        defaulted(QStringLiteral("folderId"), Shape::firstOf({Shape::literal(empty), Shape::uuidV4()}), empty),
        defaulted(kRecordKind, Shape::oneOf(itemKinds()), toWord(ItemKind::Login)),
        defaulted(QStringLiteral("holder"), text(200), empty),
        defaulted(QStringLiteral("number"), text(64), empty),
        defaulted(kExpiry, text(7), empty),
        defaulted(QStringLiteral("cvv"), text(8), empty),
        defaulted(QStringLiteral("pin"), text(16), empty),
        defaulted(QStringLiteral("bankName"), text(200), empty),
        defaulted(QStringLiteral("iban"), text(64), empty),
        defaulted(QStringLiteral("swift"), text(16), empty),
        defaulted(QStringLiteral("needsReview"), Shape::boolean(), false),
    });
}

ItemValidation rejected(const QString& field)
{
    // The editor labels the failure with the field's label; fields it never shows have none.
    std::optional<QString> shown;
    if (fieldSpec(field) != nullptr)
        shown = field;
    return {false, {}, shown};
}

} // namespace

const QStringList& itemKinds()
{
    // Follows the order of kItemKinds. The local static is initialised once, even when several
    // threads make the first call together.
    static const QStringList kinds = [] {
        QStringList words;
        for (const ItemKind kind : kItemKinds)
            words.append(toWord(kind));
        return words;
    }();
    return kinds;
}

const QStringList& importanceLevels()
{
    static const QStringList levels = [] {
        QStringList words;
        for (const Importance level : kImportanceLevels)
            words.append(toWord(level));
        return words;
    }();
    return levels;
}

QString categoryForKind(ItemKind kind)
{
    switch (kind) {
    case ItemKind::Login:
        return QStringLiteral("login");
    case ItemKind::Card:
    case ItemKind::Bank:
        return QStringLiteral("finance");
    }
    return {};
}

const Shape& itemShape()
{
    static const Shape shape = buildItemShape();
    return shape;
}

std::optional<Item> parseItem(const QJsonValue& value)
{
    const ShapeResult result = itemShape().check(value);
    if (!result.ok)
        return std::nullopt;
    // Built from the checked value rather than the input, because only that one has the defaults
    // filled in.
    return Item::fromRecord(result.value.toObject());
}

std::optional<Item> parseItem(const Item& opened)
{
    return parseItem(opened.toRecord());
}

ItemValidation validateItem(const Item& editedItem, const std::optional<Item>& storedItem)
{
    // Checked as records, so the record written is the stored one overlaid member by member.
    const QJsonObject edit = editedItem.toRecord();
    QJsonObject candidate = edit;
    const QJsonValue name = edit.value(kRecordName);
    // A name that is not a string is left for the shape to refuse. Trimming comes before the
    // check, so the length limit counts the trimmed text, and a name of white space alone is
    // reported ahead of any other failing field.
    if (name.isString()) {
        const QString trimmed = crypto::trimWhiteSpace(name.toString());
        if (trimmed.isEmpty())
            return rejected(kRecordName);
        candidate.insert(kRecordName, trimmed);
    }
    const QJsonValue expiry = edit.value(kExpiry);
    // An unknown kind word parses to nullopt, which never equals Card, so its expiry reaches the
    // shape as typed. Normalising has to precede the check because the shape allows 7 units: "03 /
    // 2027" has 9 but becomes "03/27".
    if (parseItemKind(edit.value(kRecordKind).toString()) == ItemKind::Card && expiry.isString())
        candidate.insert(kExpiry, normalizeExpiry(expiry.toString()));

    const ShapeResult result = itemShape().check(candidate);
    if (!result.ok)
        return rejected(result.field);

    // The checked members win wherever both records have a key, filled-in defaults included; keys
    // found only in the stored record stay.
    QJsonObject data = storedItem ? storedItem->toRecord() : QJsonObject();
    const QJsonObject checked = result.value.toObject();
    for (auto it = checked.constBegin(); it != checked.constEnd(); ++it)
        data.insert(it.key(), it.value());
    return {true, Item::fromRecord(data), std::nullopt};
}

Item blankItem(ItemKind kind)
{
    Item item;
    item.kind = kind;
    item.category = categoryForKind(kind);
    return item;
}

QString normalizeExpiry(const QString& text)
{
    const QString trimmed = crypto::trimWhiteSpace(text);
    // Fold every white-space character to a plain space so the pattern sees the same white space as the
    // trim does, not PCRE's idea of it.
    QString folded = trimmed;
    for (QChar& c : folded) {
        if (crypto::isTrimmableSpace(c.unicode()))
            c = u' ';
    }
    // The whole text must match, so the month group gives back a digit when the year would not
    // fit: "327" first tries month 32, then settles on 3 and 27, giving "03/27".
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{1,2}) *[/.-]? *([0-9]{2}|[0-9]{4})")));
    const QRegularExpressionMatch match = pattern.match(folded);
    // Returns the trimmed text, not the folded copy, so inner white space stays as typed.
    if (!match.hasMatch())
        return trimmed;
    const QString month = match.captured(1);
    const QString year = match.captured(2);
    return month.rightJustified(2, u'0') + u'/' + year.right(2);
}

} // namespace tamrel::engine
