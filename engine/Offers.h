#pragma once

#include "engine/EngineDependencies.h"
#include "engine/EngineSession.h"
#include "engine/EngineState.h"
#include "engine/OfferAnswers.h"
#include "engine/Outcome.h"
#include "engine/SiteMatching.h"
#include "engine/VaultData.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tamrel::engine {

// A payment card typed into a page, as a card save offer receives it.
struct CardFields
{
    QString number;
    QString holder;
    QString expiry;
    QString cvv;
};

// A save offer awaiting the user's answer, kept by the engine under the caller's slot key until it is
// answered, replaced, expires or the vault locks. `kind` is "save", "update" or "card".
struct PendingOffer
{
    QString id; // 22 characters of URL-safe Base64
    Site site;
    QString kind;
    QString username;
    QString password;
    std::optional<QString> itemId; // the login an "update" changes
    QString itemName;
    CardFields card; // "card" only: number as digits
    qint64 expiresAt = 0;
};

// Save offers, autofill and the login list, for clients that see web pages: every page judged by its
// https site, and a secret released only to a page whose site matches the item's own. The pending offers
// live only while the vault is unlocked. Event loop only; none of the operations throws, and items that do
// not open are skipped. toJson (OfferAnswers.h) gives the answers' JSON.
class Offers
{
public:
    // `ready` completes once the engine has restored its stored session; `changed` tells the engine's
    // observers what an operation changed. Both are called on every asynchronous operation.
    Offers(const EngineDependencies& dependencies, EngineSession& session, VaultData& data,
           std::function<QCoro::Task<>()> ready, std::function<void()> changed);

    // Offers to save or update the login typed into `pageUrl`, keeping it under `slot` (replacing the slot's
    // offer); automatic when the account's auto-save setting stored it at once.
    QCoro::Task<OfferAnswer> offerSave(QString pageUrl, QString slot, QString username, QString password);
    // Offers to save a card typed into `pageUrl` (12 to 19 digits passing Luhn, not stored yet); as offerSave.
    QCoro::Task<OfferAnswer> offerCard(QString pageUrl, QString slot, CardFields card);
    // The slot's offer while it is unexpired, the vault unlocked and `pageUrl` on its site.
    OfferAnswer pendingOffer(const QString& pageUrl, const QString& slot);
    // "dismiss" drops the slot's offer `offerId`; any other answer stores it. Fails with NotFound, Locked,
    // Conflict, ItemLimit, Network, Failed or Internal (a store failing as the session ends).
    QCoro::Task<Outcome<OfferSettled>> answerOffer(QString pageUrl, QString slot, QString offerId, QString answer);
    // Up to 20 logins with a password matching the page, the closest site first.
    QCoro::Task<AutofillMatches> autofillMatches(QString pageUrl);
    // The credentials of a login matching the page; fails with Locked, NotFound or Forbidden.
    QCoro::Task<Outcome<FilledLogin>> autofillFill(QString pageUrl, QString id);
    // Every login sorted by name; `match` is the level against `pageUrl` when one is given.
    QCoro::Task<LoginList> list(std::optional<QString> pageUrl = std::nullopt);
    // The value of `field` of login `id` while unlocked, or nothing.
    QCoro::Task<std::optional<QJsonValue>> secret(QString id, QString field);

    void forgetAll() { m_pendingOffers.clear(); }

private:
    QCoro::Task<OfferAnswer> proposeSave(QString pageUrl, QString slot, QString username, QString password);
    QCoro::Task<OfferAnswer> proposeCard(QString pageUrl, QString slot, CardFields card);
    QCoro::Task<Outcome<OfferSettled>> settleAnswer(QString pageUrl, QString slot, QString offerId, QString answer);
    QCoro::Task<AutofillMatches> findMatches(QString pageUrl);
    QCoro::Task<Outcome<FilledLogin>> fillFrom(QString pageUrl, QString id);
    QCoro::Task<LoginList> listLogins(std::optional<QString> pageUrl);
    QCoro::Task<std::optional<QJsonValue>> readSecret(QString id, QString field);
    // Waits for the engine to be ready, runs `work` and tells what it changed.
    template <typename T, typename Work> QCoro::Task<T> told(Work work);

    std::optional<PendingOffer> currentOffer(const QString& slot, const std::optional<Site>& page);
    bool isServerHost(const Site& site) const;
    QCoro::Task<OfferAnswer> settleOffer(QString slot, PendingOffer offer);
    QCoro::Task<Outcome<OfferSettled>> commitOffer(PendingOffer offer, bool needsReview);
    QCoro::Task<Outcome<OfferSettled>> writeOffer(PendingOffer offer, bool needsReview);
    QCoro::Task<Outcome<OfferSettled>> writeUpdate(std::shared_ptr<UnlockedState> unlocked, PendingOffer offer);
    Outcome<OfferSettled> finishCommit(const SessionAnswer& answer);

    const EngineDependencies& m_deps;
    EngineSession& m_session;
    VaultData& m_data;
    std::function<QCoro::Task<>()> m_ready;
    std::function<void()> m_changed;
    QHash<QString, PendingOffer> m_pendingOffers;
};

} // namespace tamrel::engine
