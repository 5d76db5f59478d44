/*
 * Turns the answers of the offer, autofill and login-list operations into the JSON that clients
 * receive. Each overload takes one answer type and keeps no state. Failed outcomes of either type
 * go through the same refusal shape, and both lists pair the session state with their items, so an
 * empty list can be told from a locked or signed-out session.
 */
#include "engine/OfferAnswers.h"

#include <QJsonArray>
#include <QJsonValue>

namespace tamrel::engine {
namespace {

const QString kOk = QStringLiteral("ok");
const QString kError = QStringLiteral("error");
const QString kState = QStringLiteral("state");
const QString kItems = QStringLiteral("items");

// Keeps the key in the object with an explicit null, so a client can rely on it being there.
QJsonValue orNull(const std::optional<QString>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Reads error(), so callers must have seen that ok() is false.
template <typename T> QJsonObject refusal(const Outcome<T>& outcome)
{
    return {{kOk, false}, {kError, toKey(outcome.error())}};
}

} // namespace

QJsonObject toJson(const OfferAnswer& answer)
{
    // No offer is still an answer: `offer` is present and null.
    if (!answer.offer)
        return {{QStringLiteral("offer"), QJsonValue::Null}};
    const ShownOffer& offer = *answer.offer;
    QJsonObject shown{{QStringLiteral("id"), offer.id},
                      {QStringLiteral("kind"), offer.kind},
                      {QStringLiteral("username"), offer.username},
                      {QStringLiteral("itemName"), offer.itemName},
                      {QStringLiteral("site"), offer.site}};
    // `auto` appears only when true; a client reads its absence as an offer still waiting for an
    // answer.
    if (offer.automatic)
        shown.insert(QStringLiteral("auto"), true);
    return {{QStringLiteral("offer"), shown}};
}

QJsonObject toJson(const Outcome<OfferSettled>& answer)
{
    return answer.ok() ? QJsonObject{{kOk, true}} : refusal(answer);
}

QJsonObject toJson(const AutofillMatches& matches)
{
    QJsonArray items;
    for (const AutofillMatch& match : matches.items) {
        items.append(QJsonObject{{QStringLiteral("id"), match.id},
                                 {QStringLiteral("name"), match.name},
                                 {QStringLiteral("username"), match.username},
                                 {QStringLiteral("url"), match.url},
                                 {QStringLiteral("match"), match.match}});
    }
    return {{kState, toWord(matches.state)}, {kItems, items}};
}

QJsonObject toJson(const Outcome<FilledLogin>& filled)
{
    // The failure leaves first because value() is read below only for a successful outcome.
    if (!filled.ok())
        return refusal(filled);
    return {{kOk, true},
            {QStringLiteral("username"), filled.value().username},
            {QStringLiteral("password"), filled.value().password}};
}

QJsonObject toJson(const LoginList& list)
{
    QJsonArray items;
    for (const ListedLogin& login : list.items) {
        items.append(QJsonObject{
            {QStringLiteral("id"), login.id},
            {QStringLiteral("name"), login.name},
            {QStringLiteral("username"), login.username},
            {QStringLiteral("url"), login.url},
            {QStringLiteral("host"), orNull(login.host)},
            {QStringLiteral("favorite"), login.favorite},
            {QStringLiteral("match"), login.match},
            {QStringLiteral("vault"), orNull(login.vault)},
        });
    }
    return {{kState, toWord(list.state)}, {kItems, items}};
}

} // namespace tamrel::engine
