#pragma once

#include "engine/Outcome.h"
#include "engine/SessionState.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tamrel::engine {

// An offer as a page may see it: no password, no card number.
struct ShownOffer
{
    QString id;
    QString kind; // "save", "update" or "card"
    QString username;
    QString itemName;
    QString site;           // the host of the page the offer was made on
    bool automatic = false; // stored at once by the account's auto-save setting
};

// The answer of offerSave, offerCard and pendingOffer: the offer, or none.
struct OfferAnswer
{
    std::optional<ShownOffer> offer;
};

// An answered offer that was dismissed or stored.
struct OfferSettled
{
};

// A login the page may fill from, the closest site first.
struct AutofillMatch
{
    QString id;
    QString name;
    QString username;
    QString url;   // trimmed, as the login holds it
    int match = 0; // how close its site is to the page's, as a listed login's `match`
};

struct AutofillMatches
{
    SessionState state = SessionState::SignedOut;
    QList<AutofillMatch> items;
};

// What a page's form is filled with.
struct FilledLogin
{
    QString username;
    QString password;
};

// A login of the list for clients that see web pages.
struct ListedLogin
{
    QString id;
    QString name;
    QString username;
    QString url; // empty where the login has no usable site
    std::optional<QString> host;
    bool favorite = false;
    int match = 0;                // the match level against the page asked about, 0 without one
    std::optional<QString> vault; // the collection of a shared login
};

struct LoginList
{
    SessionState state = SessionState::SignedOut;
    QList<ListedLogin> items;
};

// The JSON the clients of the offers send and print: {`offer`: {…} or null}, {`ok`, `error`?},
// {`state`, `items`} and {`ok`, `username`, `password`}. The one place these shapes are written.
QJsonObject toJson(const OfferAnswer& answer);
QJsonObject toJson(const Outcome<OfferSettled>& answer);
QJsonObject toJson(const AutofillMatches& matches);
QJsonObject toJson(const Outcome<FilledLogin>& filled);
QJsonObject toJson(const LoginList& list);

} // namespace tamrel::engine
