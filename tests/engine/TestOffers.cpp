/*
 * Tests the offer side of the vault engine: saving or updating a login, saving a card, autofill,
 * listing, and the card number helpers underneath. The flow tests unlock an engine over a scripted
 * server, call vault.offers(), and check both the JSON a page would get and the requests that went
 * out. Server answers are queued before the call that consumes them, so their order has to match
 * the order in which the engine asks. Writes are checked by decrypting the body of the PUT, not by
 * trusting the reply.
 */
#include "crypto/Encoding.h"
#include "crypto/ItemCrypto.h"
#include "engine/CardNumber.h"
#include "engine/ItemRecord.h"
#include "engine/OfferAnswers.h"
#include "engine/VaultEngine.h"

#include "tests/support/EngineFixture.h"
#include "tests/support/TestSharing.h"

#include <QTest>

using namespace tamrel;
using namespace tamrel::engine;
using namespace tamrel::test;

namespace {

const QString kLoginId = kItemId; // "Example" on accounts.example.com, user "amal"
const QString kSiblingId = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
const QString kNoPasswordId = QStringLiteral("16fd2706-8baf-433b-82eb-8c7fada847da");
const QString kElsewhereId = QStringLiteral("a3bb189e-8bf9-4888-9912-ace4e6543002");
const QString kCardId = QStringLiteral("e5f4c2a1-9b8d-4c7e-8f6a-5b4c3d2e1f00");
const QString kSharedId = QStringLiteral("c1d2e3f4-a5b6-4c7d-8e9f-0a1b2c3d4e5f");
const QString kCollectionId = QStringLiteral("9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d");
const QString kNewRecordId = QStringLiteral("b1c2d3e4-f5a6-4b7c-8d9e-0f1a2b3c4d5e");

// This page has the same host as the stored "Example" login, while kSiblingPage shares just the
// example.com domain with it. kShopPage matches no stored login, so an offer made there is for a
// new item.
const QString kPage = QStringLiteral("https://accounts.example.com/login");
const QString kSiblingPage = QStringLiteral("https://login.example.com/");
const QString kShopPage = QStringLiteral("https://www.shop.example.net/checkout");
const QString kSlot = QStringLiteral("tab-1");

// Starts from the blank login record, so the fields not set here keep their blank values and the
// result is still a complete record.
QJsonObject login(const QString& name, const QString& url, const QString& username, const QString& password)
{
    QJsonObject item = blankItem(ItemKind::Login).toRecord();
    item.insert(QStringLiteral("name"), name);
    item.insert(QStringLiteral("url"), url);
    item.insert(QStringLiteral("username"), username);
    item.insert(QStringLiteral("password"), password);
    return item;
}

// The notes and the unknown field are there to be preserved: the update test compares the whole
// written record with this one, so an update that drops either of them fails. The password is a
// parameter so that the same function can build the expected record after a change.
QJsonObject exampleLogin(const QString& password = QStringLiteral("old secret"))
{
    QJsonObject item = login(QStringLiteral("Example"), QStringLiteral("https://accounts.example.com"),
                             QStringLiteral("amal"), password);
    item.insert(QStringLiteral("notes"), QStringLiteral("keep me"));
    item.insert(QStringLiteral("fromANewerClient"), 7);
    return item;
}

// Each item covers one case: an exact host, a sibling host with another username, an exact host
// without a password, a foreign site with the same username, and a card. The names are
// deliberately not in alphabetical order here, which lets the list and autofill tests prove that
// sorting takes place. The 3 given to kLoginId is the version that an update must send back as
// baseVersion.
QJsonArray vaultItems()
{
    QJsonObject card = blankItem(ItemKind::Card).toRecord();
    card.insert(QStringLiteral("name"), QStringLiteral("Visa"));
    card.insert(QStringLiteral("number"), QStringLiteral("4111 1111 1111 1111"));
    return {
        account().serverItem(kLoginId, exampleLogin(), 3),
        account().serverItem(kSiblingId, login(QStringLiteral("Beta Mail"), QStringLiteral("www.example.com"),
                                               QStringLiteral("other"), QStringLiteral("b"))),
        account().serverItem(kNoPasswordId,
                             login(QStringLiteral("Alpha"), QStringLiteral("https://accounts.example.com"),
                                   QStringLiteral("x"), QString())),
        account().serverItem(kElsewhereId, login(QStringLiteral("Elsewhere"), QStringLiteral("https://other.org"),
                                                 QStringLiteral("amal"), QStringLiteral("e"))),
        account().serverItem(kCardId, card),
    };
}

// The shared login uses "Noor" with a capital, so tests typing "noor" also exercise the
// case-insensitive comparison. Its host equals that of kPage, which makes it an exact match for
// autofill.
QJsonObject teamAnswer()
{
    // Static, so the sharing setup is built once and reused by each later unlock in the run.
    static const TestSharing sharing(account().provisioned.vaultKey);
    TestCollection team(kCollectionId, QStringLiteral("Team"), std::nullopt);
    team.addItem(kSharedId, login(QStringLiteral("Gamma Team"), QStringLiteral("https://accounts.example.com/"),
                                  QStringLiteral("Noor"), QStringLiteral("team secret")));
    return sharing.answer({team});
}

QJsonObject settingsAnswer(bool logins, bool cards)
{
    return {{QStringLiteral("logins"), logins}, {QStringLiteral("cards"), cards}};
}

// The id in this reply is fixed and is not the one the engine chose for a new item. Tests
// therefore look at the request, through writtenItem, to learn what was stored.
QJsonObject putAnswer()
{
    return {{QStringLiteral("item"),
             account().serverItem(kNewRecordId, login(QStringLiteral("n"), QString(), QString(), QString()), 1, 8)}};
}

// Revision 8 follows the 7 that unlockWith hands out, so the engine sees these changes as newer
// than what it already holds.
QJsonObject syncAnswer(const QJsonArray& changes)
{
    return {{QStringLiteral("changes"), changes},
            {QStringLiteral("revision"), 8},
            {QStringLiteral("more"), false},
            {QStringLiteral("reset"), false}};
}

// The item a PUT carried, opened with the account's vault key.
QJsonObject writtenItem(const engine::FetchRequest& request)
{
    const QJsonObject body = ScriptedServer::bodyOf(request);
    auto bytes = [&body](const QString& field) {
        return crypto::base64ToBytes(body.value(field).toString());
    };
    // The body does not supply the id here; it is the last path segment of the request URL. The
    // content and the name are sealed separately, each with its own iv and tag, hence the two
    // triples.
    const crypto::SealedItem sealed{
        request.url.section(u'/', -1),
        {bytes(QStringLiteral("iv")), bytes(QStringLiteral("ciphertext")), bytes(QStringLiteral("tag"))},
        {bytes(QStringLiteral("nameIv")), bytes(QStringLiteral("encryptedName")), bytes(QStringLiteral("nameTag"))}};
    return crypto::openItem(account().provisioned.vaultKey, sealed).toObject();
}

QJsonObject offerOf(const QJsonObject& answer)
{
    return answer.value(QStringLiteral("offer")).toObject();
}

// A missing offer and a null one both count as none. offerOf turns either into an empty object, so
// use this function when the question is whether an offer exists.
bool hasOffer(const QJsonObject& answer)
{
    return answer.value(QStringLiteral("offer")).isObject();
}

// Keeps the order of the answer, which lets tests compare sorting as well as content. An answer
// without items gives an empty list.
QStringList idsOf(const QJsonObject& answer)
{
    QStringList ids;
    for (const QJsonValue& item : answer.value(QStringLiteral("items")).toArray())
        ids.append(item.toObject().value(QStringLiteral("id")).toString());
    return ids;
}

// Adds to the shared fixture an engine that is already unlocked over known data, plus a shorthand
// for login offers. Call unlockWith before offerSave, because offerSave dereferences the engine
// that unlockWith creates.
struct OfferFixture : Fixture
{
    // Unlocked over vaultItems() and the team's collection, with the account's auto-save switches as given.
    VaultEngine& unlockWith(bool autoLogins = false, bool autoCards = false)
    {
        // A second call reuses the existing engine, so a test can lock and unlock the same vault
        // and keep its reference to it.
        VaultEngine& vault = engine ? *engine : startLocked();
        // These answers are consumed in sequence during the unlock: the key record twice, then
        // settings, items, the team's collection and folders. If the engine changes what it asks
        // for or in which order, this script has to change with it.
        server.ok(account().vaultKeyRecord()).ok(account().vaultKeyRecord());
        server.ok(settingsAnswer(autoLogins, autoCards))
            .ok(QJsonObject{{QStringLiteral("items"), vaultItems()}, {QStringLiteral("revision"), 7}})
            .ok(teamAnswer())
            .ok(foldersAnswer());
        const EngineResult result = run(vault.unlock(account().password));
        Q_ASSERT(result.status.state == engine::SessionState::Unlocked);
        // Forgets the unlock traffic, so that checks for an empty list, a request count or the
        // last request concern just what the test itself triggers.
        server.clearRequests();
        return vault;
    }
    QJsonObject offerSave(const QString& page, const QString& username, const QString& password)
    {
        return toJson(run(engine->offers().offerSave(page, kSlot, username, password)));
    }
};

} // namespace

// Every test that needs an engine builds its own OfferFixture, so offers, clock and queued answers
// do not carry over between tests. Qt Test pairs a slot with the one of the same name ending in
// _data and runs it once per row.
class TestOffers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Follows one offer from creation to storage, then a second one to its dismissal. Nothing may
    // be sent until the user answers, and an offer disappears once it has been answered.
    void saveOfferWaitsForTheAnswerAndIsStoredOnAccept()
    {
        OfferFixture f;
        VaultEngine& vault = f.unlockWith();
        const QJsonObject offer = offerOf(f.offerSave(kShopPage, QStringLiteral("noor"), QStringLiteral("pw-1")));
        QCOMPARE(offer.value(QStringLiteral("kind")), QStringLiteral("save"));
        QCOMPARE(offer.value(QStringLiteral("itemName")), QStringLiteral("shop.example.net"));
        QCOMPARE(offer.value(QStringLiteral("site")), QStringLiteral("www.shop.example.net"));
        QCOMPARE(offer.value(QStringLiteral("id")).toString().size(), 22);
        // The auto key is left out altogether when the item was not stored automatically; it is
        // not sent as false.
        QVERIFY(!offer.contains(QStringLiteral("auto")));
        QVERIFY(f.server.requests().isEmpty());

        // The slot's offer shows on any page of its site, and another site neither sees nor ends it.
        QCOMPARE(offerOf(toJson(vault.offers().pendingOffer(QStringLiteral("https://shop.example.net/done"), kSlot))),
                 offer);
        QVERIFY(!hasOffer(toJson(vault.offers().pendingOffer(QStringLiteral("https://elsewhere.org/"), kSlot))));
        // Same page but another slot: an offer belongs to the slot it was made in, so one tab does
        // not show another's.
        QVERIFY(!hasOffer(toJson(vault.offers().pendingOffer(kShopPage, QStringLiteral("tab-2")))));
        const QString id = offer.value(QStringLiteral("id")).toString();
        // A wrong id is refused without using up the offer, as the accept with the right id
        // further down still works.
        QCOMPARE(toJson(run(
                     vault.offers().answerOffer(kShopPage, kSlot, QStringLiteral("another"), QStringLiteral("save")))),
                 QJsonObject({{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("not_found")}}));

        f.server.ok(putAnswer());
        QCOMPARE(toJson(run(vault.offers().answerOffer(kShopPage, kSlot, id, QStringLiteral("save")))),
                 QJsonObject({{QStringLiteral("ok"), true}}));
        QCOMPARE(f.server.lastRequest().method, QStringLiteral("PUT"));
        // Base version 0 marks a new item. An update sends the version it was based on instead,
        // such as 3 for the stored "Example" login.
        QCOMPARE(ScriptedServer::bodyOf(f.server.lastRequest()).value(QStringLiteral("baseVersion")), 0);
        const QJsonObject stored = writtenItem(f.server.lastRequest());
        QCOMPARE(stored.value(QStringLiteral("name")), QStringLiteral("shop.example.net"));
        QCOMPARE(stored.value(QStringLiteral("username")), QStringLiteral("noor"));
        QCOMPARE(stored.value(QStringLiteral("password")), QStringLiteral("pw-1"));
        QCOMPARE(stored.value(QStringLiteral("url")), QStringLiteral("https://www.shop.example.net"));
        // The user confirmed this item, so it needs no review. Items stored by auto-save carry
        // true here.
        QCOMPARE(stored.value(QStringLiteral("needsReview")), false);
        QVERIFY(parseItem(stored).has_value());
        QVERIFY(!hasOffer(toJson(vault.offers().pendingOffer(kShopPage, kSlot))));

        // A dismissed offer is gone without a request.
        const QString second = offerOf(f.offerSave(kShopPage, QStringLiteral("sami"), QStringLiteral("pw-2")))
                                   .value(QStringLiteral("id"))
                                   .toString();
        // The PUT of the first offer is still on record and would make the empty check below fail.
        f.server.clearRequests();
        QCOMPARE(toJson(run(vault.offers().answerOffer(kShopPage, kSlot, second, QStringLiteral("dismiss")))),
                 QJsonObject({{QStringLiteral("ok"), true}}));
        QVERIFY(f.server.requests().isEmpty());
        QVERIFY(!hasOffer(toJson(vault.offers().pendingOffer(kShopPage, kSlot))));
    }

    // Matching is looser than storing: trimming and ignoring case make " AMAL " find "amal", and a
    // sibling host is enough, yet the typed username and the page's address must not end up in the
    // record.
    void updateOfferChangesOnlyThePassword()
    {
        OfferFixture f;
        VaultEngine& vault = f.unlockWith();
        // A sibling host of the stored login, the username typed differently.
        const QJsonObject offer =
            offerOf(f.offerSave(kSiblingPage, QStringLiteral(" AMAL "), QStringLiteral("new secret")));
        QCOMPARE(offer.value(QStringLiteral("kind")), QStringLiteral("update"));
        QCOMPARE(offer.value(QStringLiteral("itemName")), QStringLiteral("Example"));

        f.server.ok(putAnswer());
        // The answer "yes" accepts the offer just as "save" and "update" do in the other tests.
        const QJsonObject answered = toJson(run(vault.offers().answerOffer(
            kSiblingPage, kSlot, offer.value(QStringLiteral("id")).toString(), QStringLiteral("yes"))));
        QCOMPARE(answered, QJsonObject({{QStringLiteral("ok"), true}}));
        QCOMPARE(f.server.lastRequest().url, kOrigin + QStringLiteral("/api/vault/items/") + kLoginId);
        QCOMPARE(ScriptedServer::bodyOf(f.server.lastRequest()).value(QStringLiteral("baseVersion")), 3);
        // Compares the complete record, so the username stays "amal", the url stays that of
        // accounts.example.com, and the notes and the unknown field survive. The password alone
        // differs.
        QCOMPARE(writtenItem(f.server.lastRequest()), exampleLogin(QStringLiteral("new secret")));
    }

    // Combines two failures: the server answers 401 to the PUT, and the local store refuses to
    // write while the engine deals with that. The result has to be the internal error and not one
    // about the session.
    void storeFailingAsTheSessionEndsIsAnInternalError()
    {
        OfferFixture f;
        VaultEngine& vault = f.unlockWith();
        const QString id = offerOf(f.offerSave(kShopPage, QStringLiteral("noor"), QStringLiteral("pw")))
                               .value(QStringLiteral("id"))
                               .toString();
        // Both failures can be set up after the offer was made because, with auto-save off, making
        // an offer sends nothing and would not consume the 401.
        f.server.fail(401, QStringLiteral("unauthorized"));
        f.store->failWrites = true;
        const Outcome<OfferSettled> answered =
            run(vault.offers().answerOffer(kShopPage, kSlot, id, QStringLiteral("save")));
        QVERIFY(!answered.ok());
        QCOMPARE(answered.error(), EngineError::Internal);
        // The page still reads the general key.
        QCOMPARE(toJson(answered),
                 QJsonObject({{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("error")}}));
    }

    void updateRetriesOnceAfterAConflict_data()
    {
        QTest::addColumn<bool>("secondSucceeds");
        QTest::newRow("written over the newer version") << true;
        QTest::newRow("second conflict") << false;
    }

    // The expected sequence is a PUT based on version 3, a 409, a sync that brings version 4, and
    // a second PUT based on version 4. Whatever the second PUT returns is final.
    void updateRetriesOnceAfterAConflict()
    {
        QFETCH(bool, secondSucceeds);
        OfferFixture f;
        VaultEngine& vault = f.unlockWith();
        const QString id = offerOf(f.offerSave(kPage, QStringLiteral("amal"), QStringLiteral("new secret")))
                               .value(QStringLiteral("id"))
                               .toString();
        // Queued in the order of consumption: the conflict, the four answers of the sync, then the
        // result of the second PUT.
        f.server.fail(409, QStringLiteral("version_conflict"));
        // The forced sync brings version 4 of the login.
        f.server.ok(settingsAnswer(false, false))
            .ok(syncAnswer({account().serverItem(kLoginId, exampleLogin(QStringLiteral("changed elsewhere")), 4, 8)}))
            .ok(teamAnswer())
            .ok(foldersAnswer());
        if (secondSucceeds)
            f.server.ok(putAnswer());
        else
            f.server.fail(409, QStringLiteral("version_conflict"));

        const QJsonObject answered =
            toJson(run(vault.offers().answerOffer(kPage, kSlot, id, QStringLiteral("update"))));
        QCOMPARE(answered.value(QStringLiteral("ok")).toBool(), secondSucceeds);
        if (!secondSucceeds)
            QCOMPARE(answered.value(QStringLiteral("error")), QStringLiteral("conflict"));
        const QList<engine::FetchRequest>& requests = f.server.requests();
        QCOMPARE(requests.constFirst().method, QStringLiteral("PUT"));
        QCOMPARE(requests.constLast().method, QStringLiteral("PUT"));
        // Base version 4 proves that the retry was built on the synced record and did not simply
        // repeat the first request, which carried 3.
        QCOMPARE(ScriptedServer::bodyOf(requests.constLast()).value(QStringLiteral("baseVersion")), 4);
        // The password from the offer wins over "changed elsewhere", since the user agreed to that
        // change.
        QCOMPARE(writtenItem(requests.constLast()).value(QStringLiteral("password")), QStringLiteral("new secret"));
        // Guards against further attempts: a third PUT would have no scripted answer left.
        QCOMPARE(f.server.unexpected(), 0);
    }

    // A mistyped password first creates an update offer. When the correct one follows in the same
    // slot, it equals the stored password, so there is nothing to offer and the outdated offer has
    // to go too; otherwise the user could still save the typo.
    void offerIsWithdrawnWhenThePasswordIsAlreadyStored()
    {
        OfferFixture f;
        VaultEngine& vault = f.unlockWith();
        QVERIFY(hasOffer(f.offerSave(kPage, QStringLiteral("amal"), QStringLiteral("typo"))));
        QVERIFY(!hasOffer(f.offerSave(kSiblingPage, QStringLiteral("Amal"), QStringLiteral("old secret"))));
        QVERIFY(!hasOffer(toJson(vault.offers().pendingOffer(kPage, kSlot))));
    }

    // "noor " matches the team's "Noor" after trimming and ignoring case. Although the password
    // differs from the shared one, no update is offered, and the earlier offer for "someone" in
    // the same slot is dropped as well.
    void sharedLoginWithTheSameUsernameSuppressesTheOffer()
    {
        OfferFixture f;
        VaultEngine& vault = f.unlockWith();
        QVERIFY(hasOffer(f.offerSave(kPage, QStringLiteral("someone"), QStringLiteral("pw"))));
        QVERIFY(!hasOffer(f.offerSave(kPage, QStringLiteral("noor "), QStringLiteral("another"))));
        QVERIFY(!hasOffer(toJson(vault.offers().pendingOffer(kPage, kSlot))));
    }

    // Each row breaks one condition and keeps the others valid, so a refusal can have just that
    // one cause. Page and lock state matter for cards too; the limits on username and password do
    // not apply to them.
    void noOffer_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("cardToo"); // the reason holds for card offers as well
        const QString user = QStringLiteral("noor");
        const QString password = QStringLiteral("pw");
        QTest::newRow("plain http page") << QStringLiteral("http://www.shop.example.net/") << user << password << false
                                         << true;
        QTest::newRow("the server's own host")
            << QStringLiteral("https://vault.test/login") << user << password << false << true;
        QTest::newRow("locked") << kShopPage << user << password << true << true;
        QTest::newRow("empty password") << kShopPage << user << QString() << false << false;
        // These rows show that 4097 characters are refused for a password and 513 for a username.
        // They do not pin down the longest accepted values.
        QTest::newRow("password too long") << kShopPage << user << QString(4097, u'p') << false << false;
        QTest::newRow("username too long") << kShopPage << QString(513, u'u') << password << false << false;
    }

    void noOffer()
    {
        QFETCH(QString, page);
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(bool, locked);
        QFETCH(bool, cardToo);
        OfferFixture f;
        // With auto-save on, an offer made by mistake would also show as a write.
        VaultEngine& vault = f.unlockWith(true, true);
        // Locking comes after unlockWith because the fixture always ends up unlocked.
        if (locked)
            vault.lock();
        QVERIFY(!hasOffer(f.offerSave(page, username, password)));
        if (cardToo) {
            // The same number gets an offer in cardOffers, so a refusal here is due to the page or
            // the lock and not to the card.
            const CardFields card{QStringLiteral("5555 5555 5555 4444"), QStringLiteral("Noor"), {}, {}};
            QVERIFY(!hasOffer(toJson(run(vault.offers().offerCard(page, kSlot, card)))));
        }
        // Covers vault.lock() as well: it runs after the requests were cleared, so it must not
        // send anything either.
        QVERIFY(f.server.requests().isEmpty());
    }

    // The name is the brand, four bullets and the last four digits. Separators are removed before
    // those digits are taken, so "3782-822463-10005" ends in "0005" and not in a piece that
    // depends on the hyphens.
    void cardOffers_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("itemName"); // empty: no offer
        QTest::newRow("Mastercard") << QStringLiteral("5555 5555 5555 4444")
                                    << QStringLiteral(u"Mastercard \u2022\u2022\u2022\u2022 4444");
        QTest::newRow("Amex with hyphens")
            << QStringLiteral("3782-822463-10005") << QStringLiteral(u"Amex \u2022\u2022\u2022\u2022 0005");
        // Passes the Luhn check, as fifteen nines count 9 each and the final 5 makes 140, but
        // belongs to no known brand. The name then starts directly with the bullets.
        QTest::newRow("unknown brand") << QStringLiteral("9999999999999995")
                                       << QStringLiteral(u"\u2022\u2022\u2022\u2022 9995");
        // Raising the last digit from 4 to 5 moves the Luhn sum from 60 to 61, which is no longer
        // a multiple of ten.
        QTest::newRow("fails the Luhn check") << QStringLiteral("5555 5555 5555 4445") << QString();
        QTest::newRow("eleven digits") << QStringLiteral("40128888886") << QString();
        // The vault holds this number written with spaces. Duplicates are found by comparing
        // digits, so the hyphens make no difference.
        QTest::newRow("already stored") << QStringLiteral("4111-1111-1111-1111") << QString();
    }

    void cardOffers()
    {
        QFETCH(QString, number);
        QFETCH(QString, itemName);
        OfferFixture f;
        VaultEngine& vault = f.unlockWith();
        const CardFields card{number, QStringLiteral("  Noor Haddad "), QStringLiteral(" 12/29 "),
                              QStringLiteral("1 2 3")};
        const QJsonObject answer = toJson(run(vault.offers().offerCard(kShopPage, kSlot, card)));
        QCOMPARE(hasOffer(answer), !itemName.isEmpty());
        if (itemName.isEmpty())
            return;
        const QJsonObject offer = offerOf(answer);
        QCOMPARE(offer.value(QStringLiteral("kind")), QStringLiteral("card"));
        QCOMPARE(offer.value(QStringLiteral("itemName")), itemName);
        // For a card, the offer's username field carries the trimmed holder name. The stored card
        // leaves its own username empty.
        QCOMPARE(offer.value(QStringLiteral("username")), QStringLiteral("Noor Haddad"));
    }

    // Checks the cleaning of the card fields up to the encrypted record. Category and importance
    // are not part of CardFields, so the engine has to add them itself.
    void acceptedCardIsStoredAsASensitiveCard()
    {
        OfferFixture f;
        VaultEngine& vault = f.unlockWith();
        const CardFields card{QStringLiteral("5555 5555 5555 4444"), QStringLiteral("  Noor Haddad "),
                              QStringLiteral(" 12/29 "), QStringLiteral("1 2 3 4 5")};
        const QString id = offerOf(toJson(run(vault.offers().offerCard(kShopPage, kSlot, card))))
                               .value(QStringLiteral("id"))
                               .toString();
        f.server.ok(putAnswer());
        QCOMPARE(toJson(run(vault.offers().answerOffer(kShopPage, kSlot, id, QStringLiteral("save"))))
                     .value(QStringLiteral("ok")),
                 true);
        const QJsonObject stored = writtenItem(f.server.lastRequest());
        QCOMPARE(stored.value(QStringLiteral("kind")), QStringLiteral("card"));
        QCOMPARE(stored.value(QStringLiteral("category")), QStringLiteral("finance"));
        QCOMPARE(stored.value(QStringLiteral("importance")), QStringLiteral("sensitive"));
        QCOMPARE(stored.value(QStringLiteral("name")), QStringLiteral(u"Mastercard \u2022\u2022\u2022\u2022 4444"));
        QCOMPARE(stored.value(QStringLiteral("number")), QStringLiteral("5555555555554444"));
        QCOMPARE(stored.value(QStringLiteral("holder")), QStringLiteral("Noor Haddad"));
        QCOMPARE(stored.value(QStringLiteral("expiry")), QStringLiteral("12/29"));
        // Spaces are removed and the rest is cut to four digits: "1 2 3 4 5" becomes "12345" and
        // then "1234".
        QCOMPARE(stored.value(QStringLiteral("cvv")), QStringLiteral("1234"));
        QCOMPARE(stored.value(QStringLiteral("username")), QString());
        QVERIFY(parseItem(stored).has_value());
    }

    // The brand follows from the leading digits, so short and unfinished numbers are valid input.
    // Rows sit on both sides of the range limits: 2720 is still Mastercard and 2721 is not, 644 is
    // Discover and 643 is not, 3589 is JCB and 3590 is not.
    void cardBrands_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("brand");
        QTest::newRow("visa") << QStringLiteral("4111 1111") << QStringLiteral("visa");
        // A lone 4 is not enough for Visa, whereas two digits suffice for Discover with "65".
        QTest::newRow("a single 4") << QStringLiteral("4") << QStringLiteral("other");
        QTest::newRow("mastercard 51") << QStringLiteral("5100") << QStringLiteral("mastercard");
        QTest::newRow("mastercard 2221") << QStringLiteral("2221000") << QStringLiteral("mastercard");
        QTest::newRow("mastercard 2720") << QStringLiteral("2720999") << QStringLiteral("mastercard");
        QTest::newRow("2721") << QStringLiteral("2721000") << QStringLiteral("other");
        QTest::newRow("amex 34") << QStringLiteral("3400") << QStringLiteral("amex");
        QTest::newRow("amex 37") << QStringLiteral("3700") << QStringLiteral("amex");
        QTest::newRow("unionpay") << QStringLiteral("6200") << QStringLiteral("unionpay");
        QTest::newRow("discover 6011") << QStringLiteral("6011 0000") << QStringLiteral("discover");
        QTest::newRow("discover 65") << QStringLiteral("65") << QStringLiteral("discover");
        QTest::newRow("discover 644") << QStringLiteral("644") << QStringLiteral("discover");
        QTest::newRow("643") << QStringLiteral("643") << QStringLiteral("other");
        QTest::newRow("jcb 3528") << QStringLiteral("3528") << QStringLiteral("jcb");
        QTest::newRow("jcb 3589") << QStringLiteral("3589") << QStringLiteral("jcb");
        QTest::newRow("3590") << QStringLiteral("3590") << QStringLiteral("other");
    }

    void cardBrands()
    {
        QFETCH(QString, number);
        QFETCH(QString, brand);
        QCOMPARE(cardBrand(number), brand);
    }

    // A number must pass the checksum and also have an acceptable length. Doubling every second
    // digit from the right, 4111111111111111 gives 8 for the 4, 14 for seven doubled ones and 8
    // for the plain ones, together 30, so it is valid; ending in 2 gives 31.
    void luhnCheck_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("valid");
        QTest::newRow("4111 then twelve 1s") << QStringLiteral("4111111111111111") << true;
        QTest::newRow("last digit changed") << QStringLiteral("4111111111111112") << false;
        QTest::newRow("12 digits") << QStringLiteral("401288888886") << true;
        // The sum is 60 here and 40 in the 20-digit row, both multiples of ten, so the length
        // alone causes the refusal. Twelve digits are accepted in the row above.
        QTest::newRow("11 digits passing the sum") << QStringLiteral("40128888886") << false;
        QTest::newRow("20 digits passing the sum") << QStringLiteral("41111111111111111115") << false;
        QTest::newRow("separators ignored") << QStringLiteral("4111-1111 1111-1111") << true;
    }

    void luhnCheck()
    {
        QFETCH(QString, number);
        QFETCH(bool, valid);
        QCOMPARE(luhnValid(number), valid);
    }

    // Existing separators are discarded and the digits grouped anew, in fours except for Amex,
    // which uses 4-6-5. An incomplete number leaves its last group short and gets no trailing
    // space; input without digits gives an empty string.
    void cardNumberFormat_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fours") << QStringLiteral("4111111111111111") << QStringLiteral("4111 1111 1111 1111");
        QTest::newRow("short last group") << QStringLiteral("5555-5555-55") << QStringLiteral("5555 5555 55");
        QTest::newRow("amex 4-6-5") << QStringLiteral("378282246310005") << QStringLiteral("3782 822463 10005");
        QTest::newRow("short amex") << QStringLiteral("3782") << QStringLiteral("3782");
        QTest::newRow("no digits") << QStringLiteral("--") << QString();
    }

    void cardNumberFormat()
    {
        QFETCH(QString, number);
        QFETCH(QString, shown);
        QCOMPARE(formatCardNumber(number), shown);
    }

    // The stored column tells whether auto-save wrote the item. It is false both when the server
    // refuses the write and when the change is one that auto-save must not make on its own.
    void autoSaveStoresNewItemsAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("stored");
        QTest::newRow("new login") << QStringLiteral("save") << true;
        QTest::newRow("new card") << QStringLiteral("card") << true;
        QTest::newRow("refused by the plan: kept for the user") << QStringLiteral("save") << false;
        QTest::newRow("a password change always asks") << QStringLiteral("update") << false;
    }

    void autoSaveStoresNewItemsAtOnce()
    {
        QFETCH(QString, kind);
        QFETCH(bool, stored);
        OfferFixture f;
        VaultEngine& vault = f.unlockWith(true, true);
        // The update row queues the 402 as well but must never consume it, as the request count of
        // 0 below confirms.
        if (stored)
            f.server.ok(putAnswer());
        else
            f.server.fail(402, QStringLiteral("item_limit"));
        QJsonObject answer;
        if (kind == QStringLiteral("card")) {
            const CardFields card{QStringLiteral("5555555555554444"), QStringLiteral("Noor"), {}, {}};
            answer = toJson(run(vault.offers().offerCard(kShopPage, kSlot, card)));
        } else if (kind == QStringLiteral("update")) {
            answer = f.offerSave(kPage, QStringLiteral("amal"), QStringLiteral("new secret"));
        } else {
            answer = f.offerSave(kShopPage, QStringLiteral("noor"), QStringLiteral("pw"));
        }
        const QJsonObject offer = offerOf(answer);
        QCOMPARE(offer.value(QStringLiteral("kind")), kind);
        // A missing auto key reads as false, so this also covers offers that are still waiting for
        // an answer.
        QCOMPARE(offer.value(QStringLiteral("auto")).toBool(), stored);
        // An item already stored leaves nothing pending, while a refused one stays so the user can
        // still decide. The page has to be one of the offer's own site, or the lookup would find
        // nothing for the wrong reason.
        QCOMPARE(
            hasOffer(toJson(vault.offers().pendingOffer(kind == QStringLiteral("update") ? kPage : kShopPage, kSlot))),
            !stored);
        // New items cause exactly one PUT even when it is refused, so a 402 is not retried.
        QCOMPARE(f.server.requests().size(), kind == QStringLiteral("update") ? 0 : 1);
        if (stored)
            QCOMPARE(writtenItem(f.server.lastRequest()).value(QStringLiteral("needsReview")), true);
    }

    void offerExpiresAfterTwoMinutes()
    {
        OfferFixture f;
        VaultEngine& vault = f.unlockWith();
        const QString id = offerOf(f.offerSave(kShopPage, QStringLiteral("noor"), QStringLiteral("pw")))
                               .value(QStringLiteral("id"))
                               .toString();
        // The fixture's clock counts milliseconds. At 119999 the offer is still there; one more
        // makes 120000, and it has expired at exactly two minutes. Looking at it in between does
        // not extend its life.
        f.clock += 119999;
        QVERIFY(hasOffer(toJson(vault.offers().pendingOffer(kShopPage, kSlot))));
        f.clock += 1;
        // An expired offer gives the same error as an unknown id, and the accept must not reach
        // the server.
        QCOMPARE(toJson(run(vault.offers().answerOffer(kShopPage, kSlot, id, QStringLiteral("save"))))
                     .value(QStringLiteral("error")),
                 QStringLiteral("not_found"));
        QVERIFY(!hasOffer(toJson(vault.offers().pendingOffer(kShopPage, kSlot))));
        QVERIFY(f.server.requests().isEmpty());
    }

    // Unlocking the same engine again must not bring the offer back, since it holds a password
    // typed before the lock.
    void lockDropsPendingOffers()
    {
        OfferFixture f;
        VaultEngine& vault = f.unlockWith();
        QVERIFY(hasOffer(f.offerSave(kShopPage, QStringLiteral("noor"), QStringLiteral("pw"))));
        vault.lock();
        f.unlockWith();
        QVERIFY(!hasOffer(toJson(vault.offers().pendingOffer(kShopPage, kSlot))));
    }

    void autofillReleasesSecretsOnlyToTheItemsSite()
    {
        OfferFixture f;
        VaultEngine& vault = f.unlockWith();
        // The exact host first, then by name; logins without a password, other sites and cards are left out.
        QCOMPARE(idsOf(toJson(run(vault.offers().autofillMatches(kPage)))),
                 QStringList({kLoginId, kSharedId, kSiblingId}));

        // The upper-case id checks that the lookup ignores case, and the sibling page that a fill
        // needs the same site but not the same host.
        const QJsonObject filled = toJson(run(vault.offers().autofillFill(kSiblingPage, kLoginId.toUpper())));
        QCOMPARE(filled, QJsonObject({{QStringLiteral("ok"), true},
                                      {QStringLiteral("username"), QStringLiteral("amal")},
                                      {QStringLiteral("password"), QStringLiteral("old secret")}}));
        QCOMPARE(toJson(run(vault.offers().autofillFill(kPage, kSharedId))).value(QStringLiteral("password")),
                 QStringLiteral("team secret"));
        auto errorOf = [&vault](const QString& page, const QString& id) {
            return toJson(run(vault.offers().autofillFill(page, id))).value(QStringLiteral("error")).toString();
        };
        // An existing item on the wrong site is forbidden, as is a card. A page without https gets
        // not_found even for the right host, the same answer as for an unknown id.
        QCOMPARE(errorOf(QStringLiteral("https://other.org/"), kLoginId), QStringLiteral("forbidden"));
        QCOMPARE(errorOf(QStringLiteral("http://accounts.example.com/"), kLoginId), QStringLiteral("not_found"));
        QCOMPARE(errorOf(kPage, kNewRecordId), QStringLiteral("not_found"));
        QCOMPARE(errorOf(kPage, kCardId), QStringLiteral("forbidden"));
        vault.lock();
        QCOMPARE(errorOf(kPage, kLoginId), QStringLiteral("locked"));
        // While locked, the answer still has its usual shape, with the state set and no items, so
        // a caller can tell a locked vault from one without matches.
        const QJsonObject lockedMatches = toJson(run(vault.offers().autofillMatches(kPage)));
        QCOMPARE(lockedMatches.value(QStringLiteral("state")), QStringLiteral("locked"));
        QVERIFY(idsOf(lockedMatches).isEmpty());
    }

    // Unlike autofill, the list covers logins of other sites and those without a password, and it
    // is sorted by name alone. Cards do not appear.
    void listAndSecret()
    {
        OfferFixture f;
        VaultEngine& vault = f.unlockWith();
        const QJsonObject listed = toJson(run(vault.offers().list(kSiblingPage)));
        QCOMPARE(listed.value(QStringLiteral("state")), QStringLiteral("unlocked"));
        QCOMPARE(idsOf(listed), QStringList({kNoPasswordId, kSiblingId, kElsewhereId, kLoginId, kSharedId}));
        const QJsonArray items = listed.value(QStringLiteral("items")).toArray();
        // "Alpha" is on the same site as the page, yet counts as no match because it has nothing
        // to fill in. "Elsewhere" gets 0 because of its site.
        QCOMPARE(items.at(0).toObject().value(QStringLiteral("match")), 0); // no password
        QCOMPARE(items.at(1).toObject().value(QStringLiteral("match")), 1);
        QCOMPARE(items.at(1).toObject().value(QStringLiteral("host")), QStringLiteral("www.example.com"));
        QCOMPARE(items.at(2).toObject().value(QStringLiteral("match")), 0);
        QCOMPARE(items.at(4).toObject().value(QStringLiteral("vault")), QStringLiteral("Team"));
        // The key has to be present with a null value: a missing key would be undefined in Qt, and
        // isNull() is false for that.
        QVERIFY(items.at(3).toObject().value(QStringLiteral("vault")).isNull());

        QCOMPARE(run(vault.offers().secret(kLoginId, QStringLiteral("notes"))), QJsonValue(QStringLiteral("keep me")));
        QCOMPARE(run(vault.offers().secret(kSharedId, QStringLiteral("password"))),
                 QJsonValue(QStringLiteral("team secret")));
        // A refusal is an empty result without a reason: asking for a card's number and asking
        // while locked look the same to the caller.
        QCOMPARE(run(vault.offers().secret(kCardId, QStringLiteral("number"))), std::nullopt);
        vault.lock();
        QCOMPARE(run(vault.offers().secret(kLoginId, QStringLiteral("password"))), std::nullopt);
    }
};

// Provides a main with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestOffers)
#include "TestOffers.moc"
