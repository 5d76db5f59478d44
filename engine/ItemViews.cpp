/*
 * Turns opened item records into the values that the list, the item view and autofill use, each
 * with its own strictness. The list summary checks just the fields it reads, the detail accepts an
 * object with a string name and keeps the whole record, and the login view demands a full shape. A
 * summary also stores its searchable text already folded, and a search needle must go through the
 * same folding before the two are compared unit by unit.
 */
#include "engine/ItemViews.h"

#include "crypto/TextTrim.h"
#include "engine/ItemRecord.h"
#include "engine/Shape.h"

namespace tamrel::engine {
namespace {

constexpr QLatin1StringView kName("name");
constexpr QLatin1StringView kUsername("username");
constexpr QLatin1StringView kPassword("password");
constexpr QLatin1StringView kUrl("url");
constexpr QLatin1StringView kNumber("number");
constexpr QLatin1StringView kBankName("bankName");
constexpr QLatin1StringView kFolderId("folderId");
constexpr QLatin1StringView kIcon("icon");
constexpr QLatin1StringView kFavorite("favorite");
constexpr QLatin1StringView kNeedsReview("needsReview");
constexpr QLatin1StringView kKind("kind");
constexpr QLatin1StringView kImportance("importance");

// What the list reads of an item, each field looked up once. Lenient on purpose: items written by other or
// older clients still show in the list as long as what the list reads is usable. Absent fields take their
// defaults; a field present with the wrong type, or a kind or importance not known, leaves the item out.
class SummaryFields
{
public:
    // Keeps a reference, so the object passed in must outlive this reader.
    explicit SummaryFields(const QJsonObject& item) : m_item(item) {}

    bool usable() const { return m_usable; }

    // Returns nullopt both for an absent field and for one of the wrong type, but only the latter
    // clears m_usable; an explicit JSON null counts as the wrong type. A string outside `allowed`
    // is still returned, so callers must consult usable() before trusting what they read.
    std::optional<QString> text(QLatin1StringView key, const QStringList* allowed = nullptr)
    {
        const auto member = m_item.constFind(key);
        if (member == m_item.constEnd())
            return std::nullopt;
        if (!member->isString()) {
            m_usable = false;
            return std::nullopt;
        }
        QString value = member->toString();
        if (allowed && !allowed->contains(value))
            m_usable = false;
        return value;
    }

    bool flag(QLatin1StringView key)
    {
        const auto member = m_item.constFind(key);
        if (member == m_item.constEnd())
            return false;
        // Combined with the earlier state so that a good field cannot undo the failure of a
        // previous one.
        m_usable = m_usable && member->isBool();
        return member->toBool(false);
    }

private:
    const QJsonObject& m_item;
    bool m_usable = true;
};

const Shape& loginViewShape()
{
    static const Shape shape = Shape::record({
        required(kName, Shape::string()),
        required(kUsername, Shape::string()),
        required(kPassword, Shape::string()),
        required(kUrl, Shape::string()),
        optional(kFavorite, Shape::boolean()),
        optional(kKind, Shape::literal(toWord(ItemKind::Login))),
    });
    return shape;
}

// Drops only hyphens and white space, so letters count towards the four: "1234 5678-90" gives
// "7890" and "12-3X" gives "123X". A shorter number comes back whole.
QString lastFourDigits(const QString& number)
{
    QString compact;
    compact.reserve(number.size());
    for (const QChar c : number) {
        if (c != u'-' && !crypto::isTrimmableSpace(c.unicode()))
            compact.append(c);
    }
    return compact.right(4);
}

// Case-folds `text` onto the end of `out`; ASCII, most of what is searched, without the Unicode tables.
void appendFolded(QString& out, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // ASCII capitals move up by 32, so 'Q' (0x51) becomes 'q' (0x71); other ASCII units are
        // kept.
        if (unit < 0x80) {
            out.append(QChar(unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit));
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // A surrogate pair has to be folded as one code point, since neither half has a case
            // of its own. The extra step of `i` then skips the low half. An unpaired surrogate
            // falls through to the last branch as a single unit.
            const char32_t point = QChar::toCaseFolded(QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            for (const char16_t part : QChar::fromUcs4(point))
                out.append(QChar(part));
            ++i;
        } else {
            out.append(QChar(QChar::toCaseFolded(char32_t(unit))));
        }
    }
}

QJsonValue vaultJson(const std::optional<QString>& vault)
{
    // Writes an explicit null, so the `vault` member is present for own items too.
    return vault ? QJsonValue(*vault) : QJsonValue(QJsonValue::Null);
}

} // namespace

QJsonObject ItemSummary::toJson() const
{
    return {
        {QStringLiteral("id"), id},
        {kName, name},
        {kKind, toWord(kind)},
        {QStringLiteral("subtitle"), subtitle},
        {QStringLiteral("last4"), last4},
        {kUrl, url},
        {kFavorite, favorite},
        {kImportance, importance},
        {kFolderId, folderId},
        {kIcon, icon},
        {QStringLiteral("editable"), editable},
        {QStringLiteral("vault"), vaultJson(vault)},
        {QStringLiteral("version"), version},
        {QStringLiteral("updatedAt"), updatedAt},
        {kNeedsReview, needsReview},
    };
}

std::optional<ItemSummary> buildItemSummary(const QJsonValue& opened, const QString& id, qint64 version,
                                            const QString& updatedAt, const std::optional<SharedOrigin>& shared)
{
    if (!opened.isObject())
        return std::nullopt;
    const QJsonObject item = opened.toObject();
    SummaryFields fields(item);
    // Every read has to come before the usable() test below, because each one can clear the flag.
    std::optional<QString> name = fields.text(kName);
    const std::optional<QString> username = fields.text(kUsername);
    const std::optional<QString> url = fields.text(kUrl);
    const std::optional<QString> number = fields.text(kNumber);
    const std::optional<QString> bankName = fields.text(kBankName);
    const std::optional<QString> folderId = fields.text(kFolderId);
    std::optional<QString> icon = fields.text(kIcon);
    const bool favorite = fields.flag(kFavorite);
    const bool needsReview = fields.flag(kNeedsReview);
    std::optional<QString> kind = fields.text(kKind, &itemKinds());
    std::optional<QString> importance = fields.text(kImportance, &importanceLevels());
    if (!name || !fields.usable())
        return std::nullopt;
    const bool own = !shared.has_value();

    ItemSummary summary;
    summary.id = id;
    summary.name = std::move(*name);
    // The word has already been checked against itemKinds(), so value_or is a mere fallback; a
    // record without a kind is listed as a login.
    summary.kind = kind ? parseItemKind(*kind).value_or(ItemKind::Login) : ItemKind::Login;
    const bool login = summary.kind == ItemKind::Login;
    // A card or bank without a bank name gets an empty subtitle, even when the record holds a
    // username.
    summary.subtitle = (login ? username : bankName).value_or(QString());
    summary.last4 = login ? QString() : lastFourDigits(number.value_or(QString()));
    summary.url = login ? url.value_or(QString()) : QString();
    summary.favorite = favorite;
    summary.importance = importance ? std::move(*importance) : QStringLiteral("normal");
    summary.folderId = own ? folderId.value_or(QString()) : QString();
    summary.icon = icon ? std::move(*icon) : QString();
    // `shared` is dereferenced only when the item is not own, which the short circuit guarantees.
    summary.editable = own || shared->editable;
    if (!own)
        summary.vault = shared->collectionName;
    summary.version = version;
    summary.updatedAt = updatedAt;
    // Review is a step of the owner's own auto-saves; a shared item is never offered for review.
    summary.needsReview = own && needsReview;
    // A needle never holds NUL, so no match can span two fields.
    summary.searchText.reserve(summary.name.size() + summary.subtitle.size() + summary.url.size() + 2);
    // Needs the name, subtitle and url set above. For "Mail" and "Bob" the text starts "mail",
    // NUL, "bob", so the needle "lb" finds nothing. The two extra units reserved are for the
    // separators.
    appendFolded(summary.searchText, summary.name);
    summary.searchText.append(QChar(0));
    appendFolded(summary.searchText, summary.subtitle);
    summary.searchText.append(QChar(0));
    appendFolded(summary.searchText, summary.url);
    return summary;
}

QJsonObject ItemDetail::toJson() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("data"), item.toRecord()},
        {QStringLiteral("version"), version},
        {QStringLiteral("vault"), vaultJson(vault)},
        {QStringLiteral("editable"), editable},
    };
}

bool isOpenedItem(const QJsonValue& value)
{
    return value.isObject() && value.toObject().value(kName).isString();
}

std::optional<ItemDetail> buildItemDetail(const QJsonValue& opened, const QString& requestedId, qint64 version,
                                          const std::optional<SharedOrigin>& shared)
{
    if (!isOpenedItem(opened))
        return std::nullopt;
    ItemDetail detail;
    detail.id = requestedId.toLower();
    // Takes the record as it is, without checking the other fields or filling defaults from the
    // item shape, so an item left out of the list can still open here.
    detail.item = Item::fromRecord(opened.toObject());
    detail.version = version;
    // An own item keeps the struct's defaults: no vault name, and editable.
    if (shared) {
        detail.vault = shared->collectionName;
        detail.editable = shared->editable;
    }
    return detail;
}

std::optional<LoginView> asLoginView(const QJsonValue& value)
{
    const ShapeResult checked = loginViewShape().check(value);
    if (!checked.ok)
        return std::nullopt;
    const QJsonObject login = checked.value.toObject();
    return LoginView{login.value(kName).toString(), login.value(kUsername).toString(),
                     login.value(kPassword).toString(), login.value(kUrl).toString(),
                     login.value(kFavorite).toBool(false)};
}

bool ItemSummary::matchesSearch(const QString& foldedNeedle) const
{
    // Every keystroke runs this over the whole vault: the needle's first unit is found with the vectorised
    // character search, and only there is the whole needle compared.
    const QStringView haystack(searchText);
    const QStringView needle(foldedNeedle);
    // Must come before front() below, which needs a non-empty view. An empty needle matches every
    // row.
    if (needle.isEmpty())
        return true;
    // The last position where the needle still fits. It is negative when the needle is longer than
    // the text (5 - 8 = -3), and then the loop never runs.
    const qsizetype lastStart = haystack.size() - needle.size();
    for (qsizetype from = 0; from <= lastStart;) {
        const qsizetype at = haystack.indexOf(needle.front(), from);
        // A first unit found beyond lastStart leaves too little room for the needle; stopping here
        // also keeps sliced() within bounds.
        if (at < 0 || at > lastStart)
            return false;
        if (haystack.sliced(at, needle.size()) == needle)
            return true;
        // Moves on by one unit, not by the needle's length, so overlapping candidates are tried:
        // "aab" in "aaab" fails at 0 and matches at 1.
        from = at + 1;
    }
    return false;
}

QString foldForSearch(const QString& text)
{
    QString folded;
    folded.reserve(text.size());
    appendFolded(folded, text);
    return folded;
}

} // namespace tamrel::engine
