/*
 * Loads the brand list from JSON and answers lookups by slug and by web address. Parsing is all or
 * nothing: fromJson passes each entry to brandFromJson, and one rejected entry discards the table.
 * Both lookups scan the list in order and return pointers into it, so those pointers depend on the
 * table staying alive.
 */
#include "ui/vault/BrandTable.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace tamrel::ui {
namespace {

// Missing fields and fields of the wrong type read as empty strings or arrays, so the checks at
// the end catch them along with truly empty ones. The title and group are not checked and may be
// empty.
std::optional<Brand> brandFromJson(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    Brand brand{
        .slug = object.value("slug"_L1).toString(),
        .title = object.value("title"_L1).toString(),
        .hex = object.value("hex"_L1).toString(),
        .group = object.value("group"_L1).toString(),
        .domains = {},
        .path = object.value("path"_L1).toString(),
    };
    // Lower-cased because brandForUrl compares these with a lower-cased host. An entry that is not
    // a string becomes empty here and makes the brand invalid below.
    for (const QJsonValue domain : object.value("domains"_L1).toArray())
        brand.domains.append(domain.toString().toLower());
    static const QRegularExpression sixHexDigits(u"^[0-9A-Fa-f]{6}$"_s);
    if (brand.slug.isEmpty() || brand.path.isEmpty() || brand.domains.isEmpty() || brand.domains.contains(QString()) ||
        !sixHexDigits.match(brand.hex).hasMatch())
        return std::nullopt;
    return brand;
}

} // namespace

const BrandTable& BrandTable::shared()
{
    // A function-local static: C++ guarantees one initialisation even when threads race to it.
    static const BrandTable table = [] {
        QFile file(u":/brands/brands.json"_s);
        if (!file.open(QIODevice::ReadOnly))
            return BrandTable{};
        // An unreadable resource and a malformed one have the same result: an empty table, in
        // which lookups find nothing.
        return fromJson(file.readAll()).value_or(BrandTable{});
    }();
    return table;
}

std::optional<BrandTable> BrandTable::fromJson(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue brands = document.object().value("brands"_L1);
    if (!brands.isArray())
        return std::nullopt;
    BrandTable table;
    for (const QJsonValue value : brands.toArray()) {
        std::optional<Brand> brand = brandFromJson(value);
        if (!brand)
            return std::nullopt;
        table.m_brands.append(std::move(*brand));
    }
    return table;
}

const Brand* BrandTable::brandBySlug(const QString& slug) const
{
    // Should two brands share a slug, the first in table order is returned.
    for (const Brand& brand : m_brands) {
        if (brand.slug == slug)
            return &brand;
    }
    return nullptr;
}

const Brand* BrandTable::brandForUrl(const QString& address) const
{
    const QUrl url(address.trimmed());
    if (!url.isValid() || url.isRelative())
        return nullptr;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return nullptr;
    const Brand* best = nullptr;
    // Starting at 0 lets the first match of any non-empty domain win, and the length check then
    // skips domains that could not improve on it.
    qsizetype bestLength = 0;
    for (const Brand& brand : m_brands) {
        for (const QString& domain : brand.domains) {
            // Strictly longer only: an equally long domain of a later brand never displaces an earlier one.
            if (domain.size() <= bestLength)
                continue;
            const bool matches = host == domain || (host.size() > domain.size() && host.endsWith(domain) &&
                                                    host.at(host.size() - domain.size() - 1) == u'.');
            if (matches) {
                best = &brand;
                bestLength = domain.size();
            }
        }
    }
    return best;
}

} // namespace tamrel::ui
