#include "engine/ItemViews.h"

#include "crypto/TextTrim.h"
#include "engine/ItemRecord.h"
#include "engine/Shape.h"

namespace tamrel::engine {
namespace {

const QString kName = QStringLiteral("name");
const QString kUsername = QStringLiteral("username");
const QString kPassword = QStringLiteral("password");
const QString kUrl = QStringLiteral("url");
const QString kNumber = QStringLiteral("number");
const QString kBankName = QStringLiteral("bankName");
const QString kFolderId = QStringLiteral("folderId");
const QString kIcon = QStringLiteral("icon");
const QString kFavorite = QStringLiteral("favorite");
const QString kNeedsReview = QStringLiteral("needsReview");
const QString kKind = QStringLiteral("kind");
const QString kImportance = QStringLiteral("importance");
const QString kLogin = QStringLiteral("login");

// Lenient on purpose: items written by other or older clients still show in the list as long as what
// the list reads is usable.
const Shape& summaryShape()
{
    // Read by name only: an item's many other fields need not be dropped into a new record first.
    static const Shape shape = Shape::recordToRead({
        required(kName, Shape::string()),
        optional(kUsername, Shape::string()),
        optional(kUrl, Shape::string()),
        optional(kNumber, Shape::string()),
        optional(kBankName, Shape::string()),
        optional(kFolderId, Shape::string()),
        optional(kIcon, Shape::string()),
        optional(kFavorite, Shape::boolean()),
        optional(kNeedsReview, Shape::boolean()),
        optional(kKind, Shape::oneOf(itemKinds())),
        optional(kImportance, Shape::oneOf(importanceLevels())),
    });
    return shape;
}

const Shape& loginViewShape()
{
    static const Shape shape = Shape::record({
        required(kName, Shape::string()),
        required(kUsername, Shape::string()),
        required(kPassword, Shape::string()),
        required(kUrl, Shape::string()),
        optional(kFavorite, Shape::boolean()),
        optional(kKind, Shape::literal(kLogin)),
    });
    return shape;
}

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

QJsonValue vaultJson(const std::optional<QString>& vault)
{
    return vault ? QJsonValue(*vault) : QJsonValue(QJsonValue::Null);
}

} // namespace

QJsonObject ItemSummary::toJson() const
{
    return {
        {QStringLiteral("id"), id},
        {kName, name},
        {kKind, kind},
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
    const ShapeResult checked = summaryShape().check(opened);
    if (!checked.ok)
        return std::nullopt;
    const QJsonObject item = checked.value.toObject();
    const bool own = !shared.has_value();

    ItemSummary summary;
    summary.id = id;
    summary.name = item.value(kName).toString();
    summary.kind = item.value(kKind).toString(kLogin);
    const bool login = summary.kind == kLogin;
    summary.subtitle = item.value(login ? kUsername : kBankName).toString();
    summary.last4 = login ? QString() : lastFourDigits(item.value(kNumber).toString());
    summary.url = login ? item.value(kUrl).toString() : QString();
    summary.favorite = item.value(kFavorite).toBool(false);
    summary.importance = item.value(kImportance).toString(QStringLiteral("normal"));
    summary.folderId = own ? item.value(kFolderId).toString() : QString();
    summary.icon = item.value(kIcon).toString();
    summary.editable = own || shared->editable;
    if (!own)
        summary.vault = shared->collectionName;
    summary.version = version;
    summary.updatedAt = updatedAt;
    // Review is a step of the owner's own auto-saves; a shared item is never offered for review.
    summary.needsReview = own && item.value(kNeedsReview).toBool(false);
    // A needle never holds NUL, so no match can span two fields.
    summary.searchText = foldForSearch(summary.name) + QChar(0) + foldForSearch(summary.subtitle) + QChar(0) +
                         foldForSearch(summary.url);
    return summary;
}

QJsonObject ItemDetail::toJson() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("data"), data},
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
    detail.data = opened.toObject();
    detail.version = version;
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
    return searchText.contains(foldedNeedle, Qt::CaseSensitive);
}

QString foldForSearch(const QString& text)
{
    QString folded;
    folded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t point = QChar::toCaseFolded(QChar::surrogateToUcs4(unit, text.at(i + 1)));
            for (const char16_t part : QChar::fromUcs4(point))
                folded.append(QChar(part));
            ++i;
        } else {
            folded.append(QChar(QChar::toCaseFolded(char32_t(unit.unicode()))));
        }
    }
    return folded;
}

} // namespace tamrel::engine
