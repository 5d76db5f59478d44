#pragma once

#include "ui/vault/Brand.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tamrel::ui {

// The avatar brands in table order, with the two lookups the avatars need. A table never changes once
// built; its lookups may run on any thread.
class BrandTable
{
public:
    // The compiled-in table (:/brands/brands.json), parsed on the first call from any thread (later calls
    // wait for it and then share it; it lives until exit). The resource is checked by the tests, so a
    // broken one ends in an empty table rather than an error here.
    static const BrandTable& shared();

    // A table from the resource's JSON form ({"brands": [{slug, title, hex, group, domains, path}]});
    // nothing when the text is not that form or a brand lacks a slug, a six-digit colour, a path or a
    // domain.
    static std::optional<BrandTable> fromJson(const QByteArray& json);

    const QList<Brand>& brands() const { return m_brands; }

    // The brand with exactly this slug (case matters: "PayPal" finds nothing); null when none. The pointer
    // stays valid as long as the table.
    const Brand* brandBySlug(const QString& slug) const;

    // The brand for an address: it must parse as an absolute URL with a host ("paypal.com" without a scheme
    // finds nothing). A domain matches when the lower-cased host equals it or ends with "." and it; the
    // longest matching domain wins, equal lengths go to the brand first in table order. Null when none.
    const Brand* brandForUrl(const QString& address) const;

private:
    QList<Brand> m_brands;
};

} // namespace tamrel::ui
