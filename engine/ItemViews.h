#pragma once

#include "engine/Item.h"
#include "engine/ItemKind.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace tamrel::engine {

// Where a shared item comes from: its collection's name and whether the collection's permission lets
// this account edit it ("EDIT" or "MANAGE").
struct SharedOrigin
{
    QString collectionName;
    bool editable = false;
};

// One row of the vault list, derived from an opened item.
struct ItemSummary
{
    QString id;
    QString name;
    ItemKind kind = ItemKind::Login;
    QString subtitle; // a login's username, a card's or bank's bank name
    QString last4;    // a card's or bank's number without white space and hyphens, last four characters
    QString url;      // logins only
    bool favorite = false;
    QString importance;
    QString folderId; // always empty for a shared item
    QString icon;
    bool editable = true;
    std::optional<QString> vault; // the collection name of a shared item
    qint64 version = 0;
    QString updatedAt; // verbatim from the server record
    bool needsReview = false;
    QString searchText; // name, subtitle and url folded by foldForSearch, NUL between them; not in toJson

    // All fields by name; `vault` is null for an own item. Pure.
    QJsonObject toJson() const;

    // Whether the name, the subtitle or the url holds `foldedNeedle` (made by foldForSearch, without NUL),
    // ignoring case exactly as QString::contains(…, Qt::CaseInsensitive) does. Pure.
    bool matchesSearch(const QString& foldedNeedle) const;
};

// `text` with every character case-folded the way Qt's case-insensitive comparison folds it, so that a
// list is folded once and each search compares exactly. Pure.
QString foldForSearch(const QString& text);

// The summary of the opened item `opened`, or nullopt when it fails the lenient summary check (`name` a
// string; the other read fields of the right type when present; `kind` and `importance` known values).
// `shared` is nullopt for an own item. Pure.
std::optional<ItemSummary> buildItemSummary(const QJsonValue& opened, const QString& id, qint64 version,
                                            const QString& updatedAt, const std::optional<SharedOrigin>& shared);

// One opened item as the item view and the conflict merge receive it.
struct ItemDetail
{
    QString id; // lower case
    Item item;  // the whole opened item, fields unknown to this client included
    qint64 version = 0;
    std::optional<QString> vault; // the collection name of a shared item
    bool editable = true;

    // All fields by name; `vault` is null for an own item. Pure.
    QJsonObject toJson() const;
};

// Whether an opened value counts as an item at all: a record, not a list, whose `name` is a string.
bool isOpenedItem(const QJsonValue& value);

// The detail of `opened` under `requestedId` (lower-cased here), or nullopt when it is not an opened
// item. `shared` is nullopt for an own item. Pure.
std::optional<ItemDetail> buildItemDetail(const QJsonValue& opened, const QString& requestedId, qint64 version,
                                          const std::optional<SharedOrigin>& shared);

// The fields autofill and save offers read from a login.
struct LoginView
{
    QString name;
    QString username;
    QString password;
    QString url;
    bool favorite = false;
};

// `value` as a login, or nullopt unless it is a record with string `name`, `username`, `password` and
// `url`, a boolean `favorite` if any, and a `kind`, if any, of exactly "login"; cards and banks never
// match. Pure.
std::optional<LoginView> asLoginView(const QJsonValue& value);

} // namespace tamrel::engine
