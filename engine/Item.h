#pragma once

#include "engine/Importance.h"
#include "engine/ItemKind.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>

#include <utility>

namespace tamrel::engine {

// One vault item with every field this client knows, typed, and the rest of its stored record verbatim, so that
// an item written by a newer client goes back with what it carried. A default Item is a whole record of
// defaults: a login with every text empty. Secrets are plain text, as in the record it came from.
class Item
{
public:
    QString name;
    QString username;
    QString password;
    QString url;
    QString notes;
    QString category = QStringLiteral("login");
    bool favorite = false;
    QString totpSecret;
    Importance importance = Importance::Normal;
    QString icon;
    QString folderId;
    ItemKind kind = ItemKind::Login;
    QString holder;
    QString number;
    QString expiry;
    QString cvv;
    QString pin;
    QString bankName;
    QString iban;
    QString swift;
    bool needsReview = false;

    // The members of the stored record this client does not know, or knows but cannot read (a kind word of a
    // newer client, a value of the wrong type), verbatim and in the record's order.
    QList<std::pair<QString, QJsonValue>> unknownFields;

    // `record` as an Item, whatever it holds: fields it leaves out read as their defaults but stay out of
    // toRecord until given a value, so toRecord gives `record` back unchanged. Pure.
    static Item fromRecord(const QJsonObject& record);
    // The stored record: every known field the item carries (one left out of its record only once it
    // holds another value than its default), then the unknown fields. A known field's typed value wins over
    // an unknown member of the same key. Pure.
    QJsonObject toRecord() const;

    // The record member `key` as toRecord would write it; undefined when the item does not carry it. Pure.
    QJsonValue fieldValue(QStringView key) const;
    // Sets the member `key` as a stored record would: a known field takes a value of its type (a kind or
    // importance as its word), anything else is kept verbatim; an undefined value leaves the member out.
    void setField(const QString& key, const QJsonValue& value);

    // Whether both write the same record.
    friend bool operator==(const Item& a, const Item& b) { return a.toRecord() == b.toRecord(); }

private:
    // One bit per known field, in record order: the stored record left it out (or held a value it cannot
    // read), so it is written only once it holds another value than its default.
    quint32 m_leftOut = 0;
};

} // namespace tamrel::engine
