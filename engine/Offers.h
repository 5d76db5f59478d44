#pragma once

#include "engine/EngineDependencies.h"
#include "engine/EngineSession.h"
#include "engine/EngineState.h"
#include "engine/SiteMatching.h"
#include "engine/VaultData.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <qcoro/qcorotask.h>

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
// https site. The pending offers live only while the vault is unlocked.
class Offers
{
public:
    Offers(const EngineDependencies& dependencies, EngineSession& session, VaultData& data);

    QCoro::Task<QJsonObject> offerSave(QString pageUrl, QString slot, QString username, QString password);
    QCoro::Task<QJsonObject> offerCard(QString pageUrl, QString slot, CardFields card);
    QJsonObject pendingOffer(const QString& pageUrl, const QString& slot);
    QCoro::Task<QJsonObject> answerOffer(QString pageUrl, QString slot, QString offerId, QString answer);
    QCoro::Task<QJsonObject> autofillMatches(QString pageUrl);
    QCoro::Task<QJsonObject> autofillFill(QString pageUrl, QString id);
    QCoro::Task<QJsonObject> list(std::optional<QString> pageUrl);
    QCoro::Task<std::optional<QJsonValue>> secret(QString id, QString field);

    void forgetAll() { m_pendingOffers.clear(); }

private:
    std::optional<PendingOffer> currentOffer(const QString& slot, const std::optional<Site>& page);
    bool isServerHost(const Site& site) const;
    QCoro::Task<QJsonObject> settleOffer(QString slot, PendingOffer offer);
    QCoro::Task<QJsonObject> commitOffer(PendingOffer offer, bool needsReview);
    QCoro::Task<QJsonObject> writeOffer(PendingOffer offer, bool needsReview);
    QCoro::Task<QJsonObject> writeUpdate(std::shared_ptr<UnlockedState> unlocked, PendingOffer offer);
    QJsonObject finishCommit(const SessionAnswer& answer);

    const EngineDependencies& m_deps;
    EngineSession& m_session;
    VaultData& m_data;
    QHash<QString, PendingOffer> m_pendingOffers;
};

} // namespace tamrel::engine
