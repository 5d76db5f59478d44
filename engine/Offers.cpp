// Save offers and autofill, for clients that see web pages. A page counts only by its https site, and a
// secret leaves the vault only for a page on the item's own site, so a look-alike or plain-http page gets
// nothing.

#include "engine/Offers.h"

#include "crypto/CryptoError.h"
#include "crypto/Encoding.h"
#include "crypto/Identifiers.h"
#include "crypto/ItemCrypto.h"
#include "crypto/SharingCrypto.h"
#include "crypto/TextTrim.h"
#include "engine/CardNumber.h"
#include "engine/EngineError.h"
#include "engine/EngineLog.h"
#include "engine/ItemKind.h"
#include "engine/ItemRecord.h"
#include "engine/ItemViews.h"
#include "engine/SessionState.h"
#include "engine/StoreError.h"

#include <QCollator>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <utility>

namespace tamrel::engine {
namespace {

// Two minutes on the session's clock: an offer made at 1000000 gets expiresAt 1120000, and
// currentOffer already treats that instant as expired.
constexpr qint64 kOfferLifetimeMs = 120000;
// Counts the logins put into the answer, not those looked at; see findMatches.
constexpr qsizetype kMaxAutofillMatches = 20;

// settleOffer and writeOffer branch on these words and shownOffer hands them to clients, so
// changing one changes the JSON as well.
const QString kKindSave = QStringLiteral("save");
const QString kKindUpdate = QStringLiteral("update");
const QString kKindCard = QStringLiteral("card");

// One item of the vault opened for matching; nothing decrypted outlives the call that opened it.
struct OfferedItem
{
    QString id;
    QJsonValue value;
    std::optional<QString> vault; // the collection name of a shared item
};

// A login with its URL already parsed. `site` is empty where the URL gives no usable site; such a
// login is still listed but never matches a page.
struct OpenedLogin
{
    QString id;
    LoginView login;
    std::optional<Site> site;
    std::optional<QString> vault;
};

// Rebuilds the two sealed parts of a record, the item body and its name, each as iv, ciphertext
// and tag. The braces fill SealedItem by position, so the order of the fields here matters.
crypto::SealedItem sealedOf(const QJsonObject& record)
{
    auto bytes = [&record](const QString& field) {
        return crypto::base64ToBytes(record.value(field).toString());
    };
    return {
        record.value(QStringLiteral("id")).toString(),
        {bytes(QStringLiteral("iv")), bytes(QStringLiteral("ciphertext")), bytes(QStringLiteral("tag"))},
        {bytes(QStringLiteral("nameIv")), bytes(QStringLiteral("encryptedName")), bytes(QStringLiteral("nameTag"))}};
}

// sealedOf runs inside the try too, so a CryptoError from decoding the fields is treated like one
// from decryption: the item's id is logged and the caller gets nothing. One damaged record
// therefore cannot fail an operation over the whole vault.
std::optional<QJsonValue> openOwn(const UnlockedState& unlocked, const QJsonObject& record)
{
    try {
        return crypto::openItem(unlocked.vaultKey, sealedOf(record));
    } catch (const crypto::CryptoError&) {
        logSwallowedFailure(QStringLiteral("opening item %1").arg(record.value(QStringLiteral("id")).toString()));
        return std::nullopt;
    }
}

// As openOwn, but with the key and collection id that the entry itself carries instead of the
// vault key.
std::optional<QJsonValue> openShared(const SharedEntry& entry)
{
    try {
        return crypto::sharing::openSharedItem(entry.key, entry.collectionId, sealedOf(entry.record));
    } catch (const crypto::CryptoError&) {
        logSwallowedFailure(
            QStringLiteral("opening shared item %1").arg(entry.record.value(QStringLiteral("id")).toString()));
        return std::nullopt;
    }
}

// Own records and shared entries, all opened together on the thread pool; those that do not open are skipped.
QCoro::Task<QList<OfferedItem>> openAll(std::shared_ptr<UnlockedState> unlocked)
{
    // Copies taken here on the event loop; the worker reads only them.
    auto open = [state = *unlocked]() {
        QList<OfferedItem> opened;
        for (auto it = state.records.cbegin(); it != state.records.cend(); ++it) {
            if (std::optional<QJsonValue> value = openOwn(state, it.value()))
                opened.append({it.key(), *value, std::nullopt});
        }
        for (auto it = state.shared.cbegin(); it != state.shared.cend(); ++it) {
            if (std::optional<QJsonValue> value = openShared(it.value()))
                opened.append({it.key(), *value, it.value().collectionName});
        }
        return opened;
    };
    // The session may lock or change while the worker runs. The copies keep the worker valid, but
    // its result may then belong to a session that is over, so callers check isCurrent before
    // using it.
    QFuture<QList<OfferedItem>> future = QtConcurrent::run(std::move(open));
    QList<OfferedItem> opened = co_await future;
    co_return opened;
}

// Only logins take part in matching; cards and banks never do.
QList<OpenedLogin> loginsOf(const QList<OfferedItem>& opened)
{
    QList<OpenedLogin> logins;
    for (const OfferedItem& item : opened) {
        if (std::optional<LoginView> login = asLoginView(item.value))
            logins.append({item.id, *login, siteFromItemUrl(login->url), item.vault});
    }
    return logins;
}

// 0 means no match, also for a login without a usable site; higher levels are closer.
int levelFor(const Site& page, const OpenedLogin& login)
{
    return login.site ? matchLevel(page, *login.site) : 0;
}

// The logins on the page's site, the closest first; `before` orders those at the same level.
template <typename Before>
QList<OpenedLogin> onSite(const Site& page, const QList<OpenedLogin>& logins, const Before& before)
{
    QList<OpenedLogin> matches;
    for (const OpenedLogin& login : logins) {
        if (levelFor(page, login) > 0)
            matches.append(login);
    }
    // Sorts by descending level and asks `before` only on a tie. With levels a=1, b=3, c=3 and ids
    // as the tie-break, the result is b, c, a.
    std::sort(matches.begin(), matches.end(), [&page, &before](const OpenedLogin& a, const OpenedLogin& b) {
        const int levelA = levelFor(page, a);
        const int levelB = levelFor(page, b);
        return levelA != levelB ? levelA > levelB : before(a, b);
    });
    return matches;
}

// Login `id` of the vault or of a shared collection, opened; nothing when it is neither or does not open.
std::optional<QJsonValue> openOne(const UnlockedState& unlocked, const QString& id)
{
    // Both maps are searched with the lower-case id, so the caller's spelling does not matter. An
    // own record wins over a shared one and is not retried as shared when it fails to open.
    const QString key = id.toLower();
    if (const auto own = unlocked.records.constFind(key); own != unlocked.records.cend())
        return openOwn(unlocked, *own);
    if (const auto shared = unlocked.shared.constFind(key); shared != unlocked.shared.cend())
        return openShared(*shared);
    return std::nullopt;
}

// Tells whether the id exists without decrypting anything, which lets fillFrom separate an unknown
// id from a login that may not be used on the page.
bool isStored(const UnlockedState& unlocked, const QString& id)
{
    const QString key = id.toLower();
    return unlocked.records.contains(key) || unlocked.shared.contains(key);
}

bool sameUsername(const QString& a, const QString& b)
{
    return crypto::trimWhiteSpace(a).toLower() == crypto::trimWhiteSpace(b).toLower();
}

OfferAnswer noOffer()
{
    return {};
}

// Copies only what a page may see; the password, the card fields and the id of the login to update
// stay behind in the pending offer. For a card, `username` holds the card holder.
OfferAnswer shownOffer(const PendingOffer& offer, bool automatic)
{
    return {ShownOffer{offer.id, offer.kind, offer.username, offer.itemName, offer.site.host, automatic}};
}

// "visa" becomes "Visa"; an empty word stays empty.
QString capitalized(const QString& word)
{
    return word.left(1).toUpper() + word.mid(1);
}

} // namespace

// The dependencies, session and vault data are kept by reference and the operations capture
// `this`, so all of them must outlive every task still running.
Offers::Offers(const EngineDependencies& dependencies, EngineSession& session, VaultData& data,
               std::function<QCoro::Task<>()> ready, std::function<void()> changed)
    : m_deps(dependencies), m_session(session), m_data(data), m_ready(std::move(ready)), m_changed(std::move(changed))
{}

// The common frame of the asynchronous operations. `work` is called only after m_ready completes,
// so it sees the restored session and not the state at the time of the call. m_changed runs before
// the answer is handed back, also when the operation refused, because even a refusal may have
// ended a session or dropped an offer.
template <typename T, typename Work> QCoro::Task<T> Offers::told(Work work)
{
    QCoro::Task<> waiting = m_ready();
    co_await waiting;
    QCoro::Task<T> working = work();
    T answer = co_await working;
    m_changed();
    co_return answer;
}

// The arguments move into the lambda, which lives in the frame of told, and are then copied into
// the by-value parameters of proposeSave. Neither coroutine refers to the caller's strings after a
// suspension; the other operations follow the same pattern.
QCoro::Task<OfferAnswer> Offers::offerSave(QString pageUrl, QString slot, QString username, QString password)
{
    return told<OfferAnswer>(
        [this, pageUrl = std::move(pageUrl), slot = std::move(slot), username = std::move(username),
         password = std::move(password)] { return proposeSave(pageUrl, slot, username, password); });
}

QCoro::Task<OfferAnswer> Offers::offerCard(QString pageUrl, QString slot, CardFields card)
{
    return told<OfferAnswer>([this, pageUrl = std::move(pageUrl), slot = std::move(slot), card = std::move(card)] {
        return proposeCard(pageUrl, slot, card);
    });
}

QCoro::Task<Outcome<OfferSettled>> Offers::answerOffer(QString pageUrl, QString slot, QString offerId, QString answer)
{
    return told<Outcome<OfferSettled>>(
        [this, pageUrl = std::move(pageUrl), slot = std::move(slot), offerId = std::move(offerId),
         answer = std::move(answer)] { return settleAnswer(pageUrl, slot, offerId, answer); });
}

QCoro::Task<AutofillMatches> Offers::autofillMatches(QString pageUrl)
{
    return told<AutofillMatches>([this, pageUrl = std::move(pageUrl)] { return findMatches(pageUrl); });
}

QCoro::Task<Outcome<FilledLogin>> Offers::autofillFill(QString pageUrl, QString id)
{
    return told<Outcome<FilledLogin>>(
        [this, pageUrl = std::move(pageUrl), id = std::move(id)] { return fillFrom(pageUrl, id); });
}

QCoro::Task<LoginList> Offers::list(std::optional<QString> pageUrl)
{
    return told<LoginList>([this, pageUrl = std::move(pageUrl)] { return listLogins(pageUrl); });
}

QCoro::Task<std::optional<QJsonValue>> Offers::secret(QString id, QString field)
{
    return told<std::optional<QJsonValue>>(
        [this, id = std::move(id), field = std::move(field)] { return readSecret(id, field); });
}

// Compares whole hosts, so another subdomain of the server is not covered. It keeps the proposals
// from offering to store what is typed into the service's own pages.
bool Offers::isServerHost(const Site& site) const
{
    const std::optional<Site> server = siteFromItemUrl(m_deps.apiOrigin);
    return server && server->host == site.host;
}

// Returns a copy, so the caller may remove the slot's entry and go on using the offer. Expiry has
// no timer: an offer past its time stays in the map until it is looked up here, replaced or
// cleared.
std::optional<PendingOffer> Offers::currentOffer(const QString& slot, const std::optional<Site>& page)
{
    const auto found = m_pendingOffers.find(slot);
    if (found == m_pendingOffers.end())
        return std::nullopt;
    // Checked before the page, so a lookup from any page clears an offer that is past its time.
    if (!m_session.unlocked() || m_session.now() >= found->expiresAt) {
        m_pendingOffers.erase(found);
        return std::nullopt;
    }
    // Another page in the same slot (a navigation) neither sees the offer nor ends it.
    if (!page || matchLevel(*page, found->site) == 0)
        return std::nullopt;
    return *found;
}

// Compares the typed login with the stored ones and offers a new item, an update or nothing.
// Refusals before the matching leave an offer already held in the slot alone; once the matching
// shows that there is nothing to save, the slot is cleared.
QCoro::Task<OfferAnswer> Offers::proposeSave(QString pageUrl, QString slot, QString username, QString password)
{
    m_session.endExpiredTwoFactor();
    const std::shared_ptr<UnlockedState> current = m_session.unlocked();
    // The cheap checks come first, so that input that could not be stored never causes the vault
    // to be decrypted. Sizes are in UTF-16 units, and a length equal to the limit is accepted.
    if (!current || password.isEmpty() || password.size() > kItemPasswordLimit || username.size() > kItemUsernameLimit)
        co_return noOffer();
    const std::shared_ptr<UnlockedState> unlocked = current;
    const std::optional<Site> page = siteFromPageUrl(pageUrl);
    if (!page || isServerHost(*page))
        co_return noOffer();

    const QList<OfferedItem> opened = co_await openAll(unlocked);
    // The vault may have been locked or another session opened during the await; the matches would
    // then describe a vault that is no longer in use.
    if (!m_session.isCurrent(unlocked))
        co_return noOffer();
    // The id breaks ties only so that the same vault always gives the same offer.
    QList<OpenedLogin> candidates =
        onSite(*page, loginsOf(opened), [](const OpenedLogin& a, const OpenedLogin& b) { return a.id < b.id; });
    const auto shared = [](const OpenedLogin& login) {
        return login.vault.has_value();
    };
    // The user's team already keeps this login; offering a private copy would only split it.
    if (std::any_of(candidates.cbegin(), candidates.cend(), [&shared, &username](const OpenedLogin& login) {
            return shared(login) && sameUsername(login.login.username, username);
        })) {
        m_pendingOffers.remove(slot);
        co_return noOffer();
    }
    // From here on only own logins count, because writeUpdate looks for its item among the own
    // records alone.
    candidates.removeIf(shared);
    // The candidates are sorted closest first, so of several logins with this username the one
    // nearest to the page is compared and, if need be, updated.
    const auto same = std::find_if(candidates.cbegin(), candidates.cend(), [&username](const OpenedLogin& login) {
        return sameUsername(login.login.username, username);
    });
    // The stored password is already the typed one, so nothing is left to save and an older offer
    // in the slot is out of date.
    if (same != candidates.cend() && same->login.password == password) {
        m_pendingOffers.remove(slot);
        co_return noOffer();
    }

    PendingOffer offer;
    offer.id = crypto::newOfferId();
    offer.site = *page;
    offer.username = username;
    offer.password = password;
    // The clock is read after decryption, so the time spent opening the vault does not shorten the
    // offer's life.
    offer.expiresAt = m_session.now() + kOfferLifetimeMs;
    if (same != candidates.cend()) {
        offer.kind = kKindUpdate;
        offer.itemId = same->id;
        offer.itemName = same->login.name;
    } else {
        offer.kind = kKindSave;
        QString name = page->host;
        if (name.startsWith(QStringLiteral("www.")))
            name.remove(0, 4);
        offer.itemName = name.left(kItemNameLimit);
    }
    co_return co_await settleOffer(slot, offer);
}

// Offers a typed card unless the vault already holds its number. It follows proposeSave, but has
// no update case: a known number gives no offer even when its holder or expiry differs.
QCoro::Task<OfferAnswer> Offers::proposeCard(QString pageUrl, QString slot, CardFields card)
{
    m_session.endExpiredTwoFactor();
    const std::shared_ptr<UnlockedState> current = m_session.unlocked();
    if (!current || current->offline)
        co_return noOffer();
    const std::shared_ptr<UnlockedState> unlocked = current;
    const std::optional<Site> page = siteFromPageUrl(pageUrl);
    if (!page || isServerHost(*page))
        co_return noOffer();
    const QString digits = cardDigits(card.number);
    // A number that fails the check is turned away before anything is decrypted.
    if (!luhnValid(digits))
        co_return noOffer();

    const QList<OfferedItem> opened = co_await openAll(unlocked);
    if (!m_session.isCurrent(unlocked))
        co_return noOffer();
    // Own and shared items are both searched, so a card kept in a shared collection also prevents
    // the offer. Both numbers pass through cardDigits, so they compare as digits, however they
    // were written.
    for (const OfferedItem& item : opened) {
        const QJsonObject stored = item.value.toObject();
        if (parseItemKind(stored.value(QStringLiteral("kind")).toString()) == ItemKind::Card &&
            cardDigits(stored.value(QStringLiteral("number")).toString()) == digits) {
            m_pendingOffers.remove(slot);
            co_return noOffer();
        }
    }

    const QString brand = cardBrand(digits);
    const QString holder = crypto::trimWhiteSpace(card.holder).left(kItemNameLimit);
    PendingOffer offer;
    offer.id = crypto::newOfferId();
    offer.site = *page;
    offer.kind = kKindCard;
    offer.username = holder;
    // Builds a name that shows only the last four digits: brand "visa" and a number ending in 4242
    // give "Visa •••• 4242", while brand "other" gives "•••• 4242".
    offer.itemName = (brand == QStringLiteral("other") ? QString() : capitalized(brand) + u' ') +
                     QStringLiteral(u"\u2022\u2022\u2022\u2022 ") + digits.right(4);
    // Filled by position: number, holder, expiry, cvv. White space is trimmed before the cut, so
    // it does not use up the length; seven characters hold an expiry such as 12/2030.
    offer.card = {digits, holder, crypto::trimWhiteSpace(card.expiry).left(7), cardDigits(card.cvv).left(4)};
    offer.expiresAt = m_session.now() + kOfferLifetimeMs;
    co_return co_await settleOffer(slot, offer);
}

// Either stores the offer at once or keeps it for the user's answer. A failed automatic save is
// not reported as an error: while the vault is unlocked it falls through and becomes an ordinary
// question.
QCoro::Task<OfferAnswer> Offers::settleOffer(QString slot, PendingOffer offer)
{
    // Only new items follow the switches; changing a stored password always asks.
    const AutoSaveSettings autoSave = m_session.autoSaveSettings();
    // With logins on and cards off, a "save" is stored at once, while a "card" and an "update"
    // wait for an answer.
    const bool automatic = (offer.kind == kKindSave && autoSave.logins) || (offer.kind == kKindCard && autoSave.cards);
    if (automatic) {
        // The `true` marks the stored item as needing review, since nobody confirmed it.
        QCoro::Task<Outcome<OfferSettled>> committing = commitOffer(offer, true);
        const Outcome<OfferSettled> committed = co_await committing;
        if (committed.ok()) {
            // An older offer in the same slot would otherwise remain and be shown after this save.
            m_pendingOffers.remove(slot);
            co_return shownOffer(offer, true);
        }
        // Offers live only while unlocked; a lock or sign-out during the save ends this one too.
        if (!m_session.unlocked())
            co_return noOffer();
    }
    // Replaces whatever the slot held; an answer that carries the replaced offer's id then gets
    // NotFound.
    m_pendingOffers.insert(slot, offer);
    co_return shownOffer(offer, false);
}

// Answers synchronously from what is held, without waiting for m_ready or calling m_changed. A
// held offer has not been stored, hence `automatic` is false.
OfferAnswer Offers::pendingOffer(const QString& pageUrl, const QString& slot)
{
    m_session.endExpiredTwoFactor();
    const std::optional<PendingOffer> offer = currentOffer(slot, siteFromPageUrl(pageUrl));
    return offer ? shownOffer(*offer, false) : noOffer();
}

QCoro::Task<Outcome<OfferSettled>> Offers::settleAnswer(QString pageUrl, QString slot, QString offerId, QString answer)
{
    m_session.endExpiredTwoFactor();
    const std::optional<Site> page = siteFromPageUrl(pageUrl);
    const std::optional<PendingOffer> offer = currentOffer(slot, page);
    // The id must match as well as the slot, so a late answer to a replaced offer cannot store the
    // new one. No offer, an expired one, another site and a wrong id all look the same to the
    // caller.
    if (!offer || offer->id != offerId)
        co_return EngineError::NotFound;
    // Removed before the write is awaited, so a second answer arriving meanwhile finds nothing and
    // cannot store the item twice. `offer` is a copy and stays valid.
    m_pendingOffers.remove(slot);
    if (answer == QStringLiteral("dismiss"))
        co_return OfferSettled{};
    const PendingOffer accepted = *offer;
    QCoro::Task<Outcome<OfferSettled>> committing = commitOffer(accepted, false);
    co_return co_await committing;
}

// Turns the exceptions of the write into an outcome. `outcome` stays empty exactly when one of the
// two handlers ran, and that becomes Internal; a failure that writeOffer returns passes through
// unchanged.
QCoro::Task<Outcome<OfferSettled>> Offers::commitOffer(PendingOffer offer, bool needsReview)
{
    std::optional<Outcome<OfferSettled>> outcome;
    try {
        QCoro::Task<Outcome<OfferSettled>> writing = writeOffer(offer, needsReview);
        outcome = co_await writing;
    } catch (const crypto::CryptoError&) {
        // A record the item cryptography refuses: reported, never thrown at the page.
        logSwallowedFailure(QStringLiteral("storing a save offer"));
    } catch (const StoreError&) {
        // The secure store failing while a revoked session is reset.
        logSwallowedFailure(QStringLiteral("storing a save offer"));
    }
    if (!outcome)
        co_return EngineError::Internal;
    co_return std::move(*outcome);
}

QCoro::Task<Outcome<OfferSettled>> Offers::writeOffer(PendingOffer offer, bool needsReview)
{
    // Read again because an offer may be answered long after it was made; the write uses the state
    // that is unlocked now.
    const std::shared_ptr<UnlockedState> current = m_session.unlocked();
    if (!current)
        co_return EngineError::Locked;
    const std::shared_ptr<UnlockedState> unlocked = current;
    if (offer.kind == kKindUpdate)
        co_return co_await writeUpdate(unlocked, offer);

    // Starts from a blank item of the right kind, so fields the offer knows nothing about keep
    // their blank values.
    QJsonObject item;
    if (offer.kind == kKindCard) {
        item = blankItem(ItemKind::Card).toRecord();
        item.insert(QStringLiteral("importance"), QStringLiteral("sensitive"));
        item.insert(QStringLiteral("name"), offer.itemName.left(kItemNameLimit));
        item.insert(QStringLiteral("number"), offer.card.number);
        item.insert(QStringLiteral("holder"), offer.card.holder);
        item.insert(QStringLiteral("expiry"), offer.card.expiry);
        item.insert(QStringLiteral("cvv"), offer.card.cvv);
    } else {
        item = blankItem(ItemKind::Login).toRecord();
        item.insert(QStringLiteral("name"), offer.itemName);
        item.insert(QStringLiteral("username"), offer.username);
        item.insert(QStringLiteral("password"), offer.password);
        item.insert(QStringLiteral("url"), (QStringLiteral("https://") + offer.site.host).left(kItemUrlLimit));
    }
    // True after an automatic save, false when the user accepted the offer.
    item.insert(QStringLiteral("needsReview"), needsReview);
    const QString id = crypto::newItemId();
    // A new id has no stored version to build on, so the base is 0; writeUpdate passes the version
    // it read instead.
    const qint64 newItemBase = 0;
    QCoro::Task<SessionAnswer> putting = m_data.putSealedItem(unlocked, id, item, newItemBase);
    const SessionAnswer answer = co_await putting;
    co_return finishCommit(answer);
}

// Changes the password of a stored login, with the version it read as the base. If the write with
// base 5 meets a version conflict, a sync follows and the record is read again; should it now be
// at 6, the second write uses 6. A second conflict ends in Conflict, so the loop cannot chase a
// login that keeps changing.
QCoro::Task<Outcome<OfferSettled>> Offers::writeUpdate(std::shared_ptr<UnlockedState> unlocked, PendingOffer offer)
{
    const QString id = offer.itemId.value_or(QString()).toLower();
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Looked up anew in each round, since the sync may have replaced or removed the record.
        // The copy below does not depend on the map staying unchanged during the awaits.
        const auto found = unlocked->records.constFind(id);
        if (found == unlocked->records.cend())
            co_return EngineError::NotFound;
        const QJsonObject record = *found;
        const std::optional<QJsonValue> opened = openOwn(*unlocked, record);
        // The item may have changed since the offer was made; one that no longer opens as a login
        // is left untouched.
        if (!opened || !asLoginView(*opened))
            co_return EngineError::NotFound;
        // The whole item, fields unknown to this client included; only the password changes.
        QJsonObject item = opened->toObject();
        item.insert(QStringLiteral("password"), offer.password);
        const qint64 baseVersion = record.value(QStringLiteral("version")).toInteger();

        QCoro::Task<SessionAnswer> putting = m_data.putSealedItem(unlocked, id, item, baseVersion);
        const SessionAnswer answer = co_await putting;
        if (answer.ok || answer.status != 409)
            co_return finishCommit(answer);
        // A 409 with any other code is not a version race, so syncing would not help; it ends in
        // Conflict at once.
        if (attempt > 0 || answer.code != QStringLiteral("version_conflict"))
            break;
        // Someone changed the login meanwhile: write over the newest version once.
        [[maybe_unused]] const EngineResult synced = co_await m_data.sync(true);
        if (!m_session.isCurrent(unlocked))
            co_return EngineError::Locked;
    }
    co_return EngineError::Conflict;
}

// Maps the answer of a write to the errors a client knows. The order matters: an ended session is
// reported as Locked before the status is looked at, and Failed takes what no earlier case
// claimed. Only a successful write touches the session.
Outcome<OfferSettled> Offers::finishCommit(const SessionAnswer& answer)
{
    if (answer.ok) {
        m_session.touch();
        return OfferSettled{};
    }
    if (answer.expired)
        return EngineError::Locked;
    if (answer.status == 402 && answer.code == QStringLiteral("item_limit"))
        return EngineError::ItemLimit;
    if (answer.isNetworkFailure())
        return EngineError::Network;
    return EngineError::Failed;
}

QCoro::Task<AutofillMatches> Offers::findMatches(QString pageUrl)
{
    const EngineStatus status = m_session.status();
    const std::shared_ptr<UnlockedState> current = m_session.unlocked();
    const std::optional<Site> page = siteFromPageUrl(pageUrl);
    if (!current || !page)
        co_return AutofillMatches{status.state, {}};
    const std::shared_ptr<UnlockedState> unlocked = current;

    // Asked each time a form appears: the kept summaries (already in name order) tell which logins are on the
    // site, and only those are opened, for their password. Opening the whole vault per form was too slow.
    const QList<ItemSummary> summaries = co_await m_data.items();
    if (!m_session.isCurrent(unlocked))
        co_return AutofillMatches{m_session.status().state, {}};
    // The pointers refer into `summaries`, which stays unchanged in this coroutine's frame until
    // the answer is complete.
    QList<std::pair<int, const ItemSummary*>> onPage;
    for (const ItemSummary& summary : summaries) {
        if (summary.kind != ItemKind::Login)
            continue;
        // Parsed sites are kept in the unlocked state by URL, so later forms skip the parsing. A
        // URL without a usable site is kept too, as an empty value, and is not parsed again
        // either.
        auto known = unlocked->itemSites.constFind(summary.url);
        if (known == unlocked->itemSites.cend())
            known = unlocked->itemSites.insert(summary.url, siteFromItemUrl(summary.url));
        if (const int level = *known ? matchLevel(*page, **known) : 0; level > 0)
            onPage.append({level, &summary});
    }
    // Must be stable to keep the name order within a level: Bank at 1, Mail at 3 and Shop at 3
    // become Mail, Shop, Bank.
    std::stable_sort(onPage.begin(), onPage.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    AutofillMatches answer{status.state, {}};
    for (const auto& [level, summary] : onPage) {
        // Logins skipped below do not count towards the limit, so one that fails to open or has no
        // password leaves its place to the next match.
        if (answer.items.size() >= kMaxAutofillMatches)
            break;
        const std::optional<QJsonValue> opened = openOne(*unlocked, summary->id);
        const std::optional<LoginView> login = opened ? asLoginView(*opened) : std::nullopt;
        // The password is only tested for being present and does not enter the answer; a page gets
        // it through autofillFill for a single login.
        if (login && !login->password.isEmpty())
            answer.items.append({summary->id, login->name, login->username, crypto::trimWhiteSpace(login->url), level});
    }
    co_return answer;
}

// Releases the credentials of one login after checking the page against the login's own site. It
// does not rely on an earlier autofillMatches, because the id comes from the caller. Nothing is
// awaited between reading the unlocked state and answering, so no isCurrent check is needed.
QCoro::Task<Outcome<FilledLogin>> Offers::fillFrom(QString pageUrl, QString id)
{
    m_session.endExpiredTwoFactor();
    const std::shared_ptr<UnlockedState> current = m_session.unlocked();
    if (!current)
        co_return EngineError::Locked;
    const std::optional<Site> page = siteFromPageUrl(pageUrl);
    if (!page || !isStored(*current, id))
        co_return EngineError::NotFound;
    const std::optional<QJsonValue> opened = openOne(*current, id);
    const std::optional<LoginView> login = opened ? asLoginView(*opened) : std::nullopt;
    const std::optional<Site> site = login ? siteFromItemUrl(login->url) : std::nullopt;
    // Also covers a stored item that does not open, is not a login or has no usable site: without
    // a site to compare, nothing is released.
    if (!site || matchLevel(*page, *site) == 0)
        co_return EngineError::Forbidden;
    m_session.touch();
    co_return FilledLogin{login->username, login->password};
}

// Lists own and shared logins, including those that match no page. Without a page URL, or with one
// that gives no site, the list is the same but every `match` is 0.
QCoro::Task<LoginList> Offers::listLogins(std::optional<QString> pageUrl)
{
    const EngineStatus status = m_session.status();
    const std::shared_ptr<UnlockedState> current = m_session.unlocked();
    if (!current)
        co_return LoginList{status.state, {}};
    const std::shared_ptr<UnlockedState> unlocked = current;
    const std::optional<Site> page = pageUrl ? siteFromPageUrl(*pageUrl) : std::nullopt;

    const QList<OfferedItem> opened = co_await openAll(unlocked);
    if (!m_session.isCurrent(unlocked))
        co_return LoginList{m_session.status().state, {}};
    QList<OpenedLogin> logins = loginsOf(opened);
    // Compares names by the rules of the locale rather than by character code. The sort is not
    // stable, so logins with equal names may come in any order.
    QCollator collator;
    std::sort(logins.begin(), logins.end(), [&collator](const OpenedLogin& a, const OpenedLogin& b) {
        return collator.compare(a.login.name, b.login.name) < 0;
    });
    LoginList answer{status.state, {}};
    for (const OpenedLogin& login : logins) {
        // A login without a password has nothing to fill in, so it is listed with level 0 even on
        // its own site. The test also guards the dereference of `page` below.
        const bool matchable = page && login.site && !login.login.password.isEmpty();
        answer.items.append({login.id, login.login.name, login.login.username,
                             login.site ? crypto::trimWhiteSpace(login.login.url) : QString(),
                             login.site ? std::optional<QString>(login.site->host) : std::nullopt, login.login.favorite,
                             matchable ? levelFor(*page, login) : 0, login.vault});
    }
    co_return answer;
}

// Reads one field of an own or shared login. Unlike fillFrom it takes no page and checks no site,
// so the caller decides who may see the value.
QCoro::Task<std::optional<QJsonValue>> Offers::readSecret(QString id, QString field)
{
    m_session.endExpiredTwoFactor();
    const std::shared_ptr<UnlockedState> current = m_session.unlocked();
    const std::optional<QJsonValue> opened = current ? openOne(*current, id) : std::nullopt;
    // An item that is not a login gives nothing, so a card's number or cvv cannot be read this
    // way.
    if (!opened || !asLoginView(*opened))
        co_return std::nullopt;
    m_session.touch();
    const QJsonObject login = opened->toObject();
    // Without this test a missing field would come back as an undefined JSON value instead of as
    // nothing.
    if (!login.contains(field))
        co_return std::nullopt;
    std::optional<QJsonValue> value = login.value(field);
    co_return value;
}

} // namespace tamrel::engine
