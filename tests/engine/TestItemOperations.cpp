/*
 * Checks listing, reading, saving and deleting vault items, own ones and those shared through
 * collections, against a scripted server. A test starts an engine in a given state, queues the
 * answers for the coming requests in order, makes a call and then looks at three places: the
 * result, the requests sent and the records or offline copy the engine keeps. Request bodies are
 * opened again with the test account's keys, which shows that an item was sealed for the right
 * owner. SharedSetup supplies the collections, and its answer() reflects later changes to them, so
 * a test can let the server move on between two calls.
 */
#include "crypto/Encoding.h"
#include "crypto/ItemCrypto.h"
#include "crypto/SharingCrypto.h"
#include "engine/Item.h"
#include "engine/VaultEngine.h"

#include "tests/support/EngineErrorText.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TestSharing.h"

#include <QCollator>
#include <QHash>
#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace tamrel;
using namespace tamrel::engine;
using namespace tamrel::test;
using namespace Qt::StringLiterals;

namespace {

// The ids are in lower case, the form the engine stores and sends. Tests pass toUpper() of one of
// them to show that item lookups do not depend on the spelling.
const QString kOtherId = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
const QString kBrokenId = QStringLiteral("1b4e28ba-2fa1-41d2-883f-0016d3cca427");
const QString kTeamId = QStringLiteral("3b241101-e2bb-4255-8caf-4136c566a962");
const QString kReadId = QStringLiteral("9a7b3c1d-2e4f-4a6b-8c7d-0e1f2a3b4c5d");
const QString kSharedEditId = QStringLiteral("16fd2706-8baf-433b-82eb-8c7fada847da");
const QString kSharedReadId = QStringLiteral("c56a4180-65aa-42ec-a945-5fd21dec0538");
const QString kSharedBrokenId = QStringLiteral("e4eaaaf2-d142-41c7-b7d3-4e9d2e1a8f07");

QJsonObject login(const QString& name)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("username"), QStringLiteral("amal")}};
}

QJsonObject itemsOf(const QJsonArray& records, qint64 revision = 7)
{
    return {{QStringLiteral("items"), records}, {QStringLiteral("revision"), revision}};
}

// A sync answer that ends in one page: with more false the engine has nothing further to fetch,
// and with reset false the records it already holds stay valid.
QJsonObject page(const QJsonArray& changes, qint64 revision)
{
    return {{QStringLiteral("changes"), changes},
            {QStringLiteral("revision"), revision},
            {QStringLiteral("more"), false},
            {QStringLiteral("reset"), false}};
}

// The answer to a successful save holds the whole sealed item, here at revision 8, one above the 7
// that itemsOf() uses by default.
QJsonObject putAnswer(const QString& id, const QString& name, qint64 version)
{
    return {{QStringLiteral("item"), account().serverItem(id, login(name), version, 8)}};
}

QString lastPathSegment(const FetchRequest& request)
{
    // Takes what follows the last slash and then cuts the query: ".../items/abc?baseVersion=1"
    // gives "abc".
    return request.url.section(u'/', -1).section(u'?', 0, 0);
}

// Rebuilds the sealed item from a request. The id is passed in because it stands in the path, not
// among the fields read here, and opening needs it. Name and content are sealed separately, each
// with its own iv and tag.
crypto::SealedItem sealedBody(const FetchRequest& request, const QString& id)
{
    const QJsonObject body = ScriptedServer::bodyOf(request);
    auto bytes = [&body](const QString& field) {
        return crypto::base64ToBytes(body.value(field).toString());
    };
    return {id,
            {bytes(u"iv"_s), bytes(u"ciphertext"_s), bytes(u"tag"_s)},
            {bytes(u"nameIv"_s), bytes(u"encryptedName"_s), bytes(u"nameTag"_s)}};
}

// The item as the server would store it: only the vault key opens it.
QJsonObject openSentItem(const FetchRequest& request)
{
    const QString id = lastPathSegment(request);
    return crypto::openItem(account().provisioned.vaultKey, sealedBody(request, id)).toObject();
}

// An account with one own login and two collections: "Team" (editable) and "Read only" (no permission).
struct SharedSetup
{
    TestSharing sharing{account().provisioned.vaultKey};
    // The last number is the version of the collection's key. A save into this collection has to
    // send it back as keyVersion, which sharedSaveSealsForTheCollection checks.
    TestCollection team{kTeamId, QStringLiteral("Team"), QStringLiteral("EDIT"), 3};
    // A collection without any permission is treated as read-only, not as an error, so its items
    // are still listed.
    TestCollection readOnly{kReadId, QStringLiteral("Read only"), std::nullopt, 1};

    SharedSetup()
    {
        team.addItem(kSharedEditId, login(QStringLiteral("cherry")), 2);
        readOnly.addItem(kSharedReadId, login(QStringLiteral("Date")), 6);
    }
    // Built anew from the current members at each call, so changing team after construction
    // changes the next answer.
    QJsonObject answer() const { return sharing.answer({team, readOnly}); }
};

} // namespace

class TestItemOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The vault is told changed by each write and by a sync that brought something, and only by those.
    void vaultChangedFollowsEveryChangeOfTheRecords()
    {
        Fixture f;
        VaultEngine& vault = f.startUnlocked();
        // Set up after the unlock, so the count starts at zero and leaves out signals of the
        // opening.
        QSignalSpy changes(&vault, &VaultEngine::vaultChanged);

        f.server.ok(putAnswer(kItemId, u"Apple"_s, 2));
        QVERIFY(run(vault.saveItem(kItemId, Item::fromRecord(login(u"Apple"_s)), 1)).ok);
        QCOMPARE(changes.size(), 1);

        // The save fails on the server, the kept records stay as they were, and so no signal
        // follows.
        f.server.fail(503, u"unavailable"_s);
        QVERIFY(!run(vault.saveItem(kItemId, Item::fromRecord(login(u"Apricot"_s)), 1)).ok);
        QCOMPARE(changes.size(), 1);

        // A sync consumes four answers in this order: auto-save settings, item changes, shared
        // collections, folders. The page is empty and still at revision 7, so the sync succeeds
        // without a signal.
        f.server.ok(autoSaveAnswer()).ok(page({}, 7)).ok(sharedAnswer()).ok(foldersAnswer());
        QVERIFY(!run(vault.sync(true)).error);
        QCOMPARE(changes.size(), 1);

        // The same four answers, but with one new item at revision 9, which makes the sync count
        // as a change.
        f.server.ok(autoSaveAnswer())
            .ok(page({account().serverItem(kOtherId, login(u"Mail"_s), 1, 9)}, 9))
            .ok(sharedAnswer())
            .ok(foldersAnswer());
        QVERIFY(!run(vault.sync(true)).error);
        QCOMPARE(changes.size(), 2);

        f.server.ok(QJsonObject{{u"deleted"_s, true}, {u"version"_s, 2}, {u"revision"_s, 10}});
        QVERIFY(run(vault.deleteItem(kOtherId, 1)).ok);
        QCOMPARE(changes.size(), 3);
        // Each change has a revision of its own.
        QCOMPARE(changes.at(2).at(0).toULongLong(), changes.at(1).at(0).toULongLong() + 1);
    }

    // Qt Test runs this once before the first test function, wherever it is declared. It must come
    // before any sorting, as the expected orders below rest on the default locale.
    void initTestCase()
    {
        // Locale-aware order differs from code-unit order here: "banana" before "cherry" before "Date".
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void itemsListsWhatOpensSortedByName()
    {
        SharedSetup shared;
        // Sealed for the read-only collection, stored in the team's: it does not open there.
        QJsonObject misplaced = shared.readOnly.itemRecord(kSharedBrokenId, login(QStringLiteral("Elder")));
        shared.team.items.append(misplaced);
        // The tag is taken from a second sealing of the same content. It has the right form but
        // belongs to another ciphertext, so the item fails to open.
        QJsonObject tampered = account().serverItem(kBrokenId, login(QStringLiteral("Ghost")));
        tampered.insert(QStringLiteral("tag"),
                        account().serverItem(kBrokenId, login(QStringLiteral("Ghost"))).value(QStringLiteral("tag")));
        // Correctly sealed, so it can be decrypted, but its name is a number. It is left out
        // because what comes out is not a valid item.
        const QJsonObject notAnItem = account().serverItem(QStringLiteral("2c5ea4c0-4067-41fb-9c5e-8d8f1a6b7c2d"),
                                                           QJsonObject{{QStringLiteral("name"), 5}});
        Fixture f;
        VaultEngine& vault = f.startUnlocked(
            itemsOf({account().serverItem(kItemId, login(QStringLiteral("banana")), 2),
                     account().serverItem(kOtherId, login(QStringLiteral("Apple"))), tampered, notAnItem}),
            shared.answer());

        const QList<ItemSummary> items = run(vault.items());
        QStringList names;
        for (const ItemSummary& item : items)
            names.append(item.name);
        // Four names remain of the seven records. Plain code-unit order would begin with "Apple",
        // "Date", because capitals come before small letters there.
        QCOMPARE(names, QStringList({QStringLiteral("Apple"), QStringLiteral("banana"), QStringLiteral("cherry"),
                                     QStringLiteral("Date")}));
        QCOMPARE(items.at(1).id, kItemId);
        QCOMPARE(items.at(1).version, 2);
        // An own item names no vault; a shared one carries the name of its collection, and
        // editable follows that collection's permission.
        QCOMPARE(items.at(1).vault, std::nullopt);
        QVERIFY(items.at(1).editable);
        QCOMPARE(items.at(2).vault, QStringLiteral("Team"));
        QVERIFY(items.at(2).editable);
        QCOMPARE(items.at(3).vault, QStringLiteral("Read only"));
        QVERIFY(!items.at(3).editable);

        vault.lock();
        QVERIFY(run(vault.items()).isEmpty());
    }

    // A vault large enough to be opened in several pieces and merged: the order is the one collation of
    // every name, whichever piece an item fell into, and an item that does not open leaves no gap.
    void itemsOfALargeVaultComeInOneOrder()
    {
        // Mixed case, an accent, Arabic letters and leading digits, so that a sort by bytes or a
        // merge with a different comparison would give another order.
        const QStringList names{u"delta"_s, u"Alpha"_s,   u"charlie"_s, u"Bravo"_s,    u"بنك"_s,
                                u"alpha"_s, u"Échelle"_s, u"zulu"_s,    u"10 items"_s, u"9 items"_s};
        QJsonArray records;
        QStringList expected;
        QHash<QString, QString> nameOf;
        for (int i = 0; i < 1000; ++i) {
            // As 7 and 10 have no common factor, the index runs through all ten names: i = 3 gives
            // 21 % 10 = 1, "Alpha 3". Name and number repeat together after 130 records, which
            // brings in equal names.
            const QString name = names.at((i * 7) % names.size()) + u' ' + QString::number(i % 13);
            const QString id = crypto::newItemId();
            QJsonObject record = account().serverItem(id, login(name));
            // True for i = 5, 102, 199 and so on up to 975, so 11 records do not open and 989
            // names are expected.
            if (i % 97 == 5) { // sealed for another item's id: it does not open
                record.insert(u"id"_s, crypto::newItemId());
            } else {
                expected.append(name);
                nameOf.insert(id, name);
            }
            records.append(record);
        }
        // A default collator follows the default locale, which initTestCase has fixed.
        const QCollator collator;
        std::stable_sort(expected.begin(), expected.end(),
                         [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });

        Fixture f;
        VaultEngine& vault = f.startUnlocked(itemsOf(records));
        QStringList listed;
        // Equal names come in no promised order, but every summary keeps its own item's id, each id once.
        for (const ItemSummary& item : run(vault.items())) {
            listed.append(item.name);
            // take() removes the entry, so an id that is listed twice or was never expected yields
            // an empty name the second time and fails here.
            QCOMPARE(nameOf.take(item.id), item.name);
        }
        // The comparison covers the length too, so it would notice an item that was lost or added
        // in the merge.
        QCOMPARE(listed, expected);
    }

    // The list is kept between questions; every change of the records must show in the next one all the same.
    void itemsFollowEveryChangeOfTheRecords()
    {
        SharedSetup shared;
        Fixture f;
        VaultEngine& vault = f.startUnlocked(itemsAnswer(), shared.answer());
        // Asks the engine again at each call, so a list that had gone stale would show up in the
        // comparison.
        auto names = [&vault] {
            QStringList list;
            for (const ItemSummary& item : run(vault.items()))
                list.append(item.name);
            return list;
        };
        QCOMPARE(names(), QStringList({u"Bank"_s, u"cherry"_s, u"Date"_s}));

        // The save renames "Bank" to "Apple" under the same id, so the old name has to disappear
        // as well as the new one appear.
        f.server.ok(putAnswer(kItemId, u"Apple"_s, 2));
        QVERIFY(run(vault.saveItem(kItemId, Item::fromRecord(login(u"Apple"_s)), 1)).ok);
        QCOMPARE(names(), QStringList({u"Apple"_s, u"cherry"_s, u"Date"_s}));

        f.server.ok(autoSaveAnswer())
            .ok(page({account().serverItem(kOtherId, login(u"Mail"_s), 1, 9)}, 9))
            .ok(shared.answer())
            .ok(foldersAnswer());
        QVERIFY(!run(vault.sync(true)).error);
        QCOMPARE(names(), QStringList({u"Apple"_s, u"cherry"_s, u"Date"_s, u"Mail"_s}));

        // Nothing new on the server: the list stays as it was built.
        f.server.ok(autoSaveAnswer()).ok(page({}, 9)).ok(shared.answer()).ok(foldersAnswer());
        QVERIFY(!run(vault.sync(true)).error);
        // Checked before names() asks again, since that call would build a missing list and hide
        // that the sync had thrown it away.
        QVERIFY(f.unlocked()->summaries.has_value());
        QCOMPARE(names(), QStringList({u"Apple"_s, u"cherry"_s, u"Date"_s, u"Mail"_s}));

        // Only a shared item changed.
        shared.team.items = QJsonArray();
        // The same id with a higher version and a new name. The own items' page below is empty, so
        // the shared answer alone has to make the list refresh.
        shared.team.addItem(kSharedEditId, login(u"Fig"_s), 3);
        f.server.ok(autoSaveAnswer()).ok(page({}, 9)).ok(shared.answer()).ok(foldersAnswer());
        QVERIFY(!run(vault.sync(true)).error);
        QCOMPARE(names(), QStringList({u"Apple"_s, u"Date"_s, u"Fig"_s, u"Mail"_s}));

        f.server.ok(QJsonObject{{u"deleted"_s, true}, {u"version"_s, 2}, {u"revision"_s, 10}});
        QVERIFY(run(vault.deleteItem(kOtherId, 1)).ok);
        QCOMPARE(names(), QStringList({u"Apple"_s, u"Date"_s, u"Fig"_s}));

        // A step that still holds the state after a lock holds no opened names.
        const std::shared_ptr<UnlockedState> held = f.unlocked();
        // The names() call just above built the list, so there is something for the lock to clear.
        QVERIFY(held->summaries.has_value());
        vault.lock();
        // The test still shares ownership of the state, so the lock cannot rely on its destruction
        // and must clear the names in it.
        QVERIFY(!held->summaries.has_value());
        QVERIFY(run(vault.items()).isEmpty());
    }

    void itemLooksUpOwnThenSharedInAnyCase()
    {
        SharedSetup shared;
        Fixture f;
        VaultEngine& vault = f.startUnlocked(itemsAnswer(), shared.answer());

        // Asked for in upper case, but the detail that comes back carries the stored lower-case
        // id.
        const std::optional<ItemDetail> own = run(vault.item(kItemId.toUpper()));
        QVERIFY(own.has_value());
        QCOMPARE(own->id, kItemId);
        QCOMPARE(own->item.fieldValue(QStringLiteral("name")).toString(), QStringLiteral("Bank"));
        QCOMPARE(own->vault, std::nullopt);

        // Not among the own items, so the lookup goes on to the collections. A missing edit
        // permission does not stop an item from being read.
        const std::optional<ItemDetail> theirs = run(vault.item(kSharedReadId));
        QVERIFY(theirs.has_value());
        QCOMPARE(theirs->version, 6);
        QCOMPARE(theirs->vault, QStringLiteral("Read only"));
        QVERIFY(!theirs->editable);

        // An id found in neither place gives an empty result, the same as a question to a locked
        // vault.
        QVERIFY(!run(vault.item(kOtherId)));
        vault.lock();
        QVERIFY(!run(vault.item(kItemId)));
    }

    void savesANewOwnItemUnderAFreshId()
    {
        Fixture f;
        VaultEngine& vault = f.startUnlocked();
        const int savesBefore = f.cache->saves;
        // Moves the clock by 5 seconds after the unlock, so the check of lockAt at the end can
        // tell a deadline renewed by the save from the one set at the start.
        f.clock += 5000;
        // The answer deliberately names another id than the one the engine will make up, which
        // lets the test see whose record is kept.
        f.server.ok(putAnswer(kOtherId, QStringLiteral("Mail"), 1));

        // Whatever version the caller passes, a new item starts from 0.
        const ItemWriteResult result =
            run(vault.saveItem(std::nullopt, Item::fromRecord(login(QStringLiteral("Mail"))), 9));
        QVERIFY2(result.ok, qPrintable(engine::toKey(result.error)));
        const FetchRequest& put = f.server.lastRequest();
        const QString sentId = lastPathSegment(put);
        // The new id must be a random UUID in lower case: the third group starts with the version
        // digit 4, the fourth with 8, 9, a or b.
        QVERIFY(
            QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                .match(sentId)
                .hasMatch());
        // The caller gets the id that was sent, even though this answer carries another one.
        QCOMPARE(result.id, sentId);
        QCOMPARE(put.method, QStringLiteral("PUT"));
        QCOMPARE(ScriptedServer::bodyOf(put).value(QStringLiteral("baseVersion")).toInteger(), 0);
        // The body is opened with the vault key and the id from the path, so this passes only if
        // the item was sealed for exactly that id.
        QCOMPARE(openSentItem(put).value(QStringLiteral("name")).toString(), QStringLiteral("Mail"));
        // The engine keeps the record the server answered, and the offline copy follows.
        QVERIFY(f.unlocked()->records.contains(kOtherId));
        QCOMPARE(f.cache->saves, savesBefore + 1);
        // The item from the unlock and the new one. The save writes the offline copy exactly once.
        QCOMPARE(f.cache->copy->items.size(), 2);
        // 900000 ms are 15 minutes, counted from the moved clock: saving counts as activity and
        // pushes the automatic lock back.
        QCOMPARE(vault.status().lockAt, f.clock + 900000);
    }

    void savesAnExistingItemWhateverTheCaseOfItsId()
    {
        Fixture f;
        VaultEngine& vault = f.startUnlocked();
        f.server.ok(putAnswer(kItemId, QStringLiteral("Bank 2"), 4));
        const ItemWriteResult result =
            run(vault.saveItem(kItemId.toUpper(), Item::fromRecord(login(QStringLiteral("Bank 2"))), 3));
        QVERIFY(result.ok);
        QCOMPARE(result.id, kItemId);
        // The id goes out in its stored lower-case form; an upper-case path could name a different
        // item to the server.
        QCOMPARE(f.paths(), QStringList({QStringLiteral("PUT /api/vault/items/") + kItemId}));
        // The caller's version is sent as it is, so the server can see whether the edit was based
        // on its latest state.
        QCOMPARE(ScriptedServer::bodyOf(f.server.lastRequest()).value(QStringLiteral("baseVersion")).toInteger(), 3);
        // The kept record has version 4 from the answer, which the next save has to use as its
        // base.
        QCOMPARE(f.unlocked()->records.value(kItemId).value(QStringLiteral("version")).toInteger(), 4);
        QCOMPARE(result.toJson(), QJsonObject({{QStringLiteral("ok"), true}, {QStringLiteral("id"), kItemId}}));
    }

    void refusesWithoutAsking_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("id");
        // A QJsonValue instead of a string, so that one row can pass a number as the name.
        QTest::addColumn<QJsonValue>("name");
        QTest::addColumn<QString>("error");
        const QJsonValue bank(QStringLiteral("Bank"));
        QTest::newRow("save while locked") << u"save"_s << u"locked"_s << kItemId << bank << u"error"_s;
        QTest::newRow("save while signed out") << u"save"_s << u"signed-out"_s << kItemId << bank << u"signed_out"_s;
        QTest::newRow("save offline") << u"save"_s << u"offline"_s << kItemId << bank << u"offline"_s;
        // The blank name mixes a space and a tab with the ideographic space U+3000 and the
        // no-break space U+00A0, so trimming ASCII blanks alone would not be enough.
        QTest::newRow("save a blank name")
            << u"save"_s << u"unlocked"_s << kItemId << QJsonValue(QStringLiteral(u" \t\u3000\u00a0")) << u"error"_s;
        // One unit above the limit of 200. Saving refuses such a name, whereas addLogin cuts it to
        // 200.
        QTest::newRow("save a name of 201 units")
            << u"save"_s << u"unlocked"_s << kItemId << QJsonValue(QString(201, u'n')) << u"error"_s;
        QTest::newRow("save a name that is no text")
            << u"save"_s << u"unlocked"_s << kItemId << QJsonValue(7) << u"error"_s;
        // An id given by the caller must already be known. It is not taken as the id of a new
        // item, which is created by passing none.
        QTest::newRow("save an unknown id") << u"save"_s << u"unlocked"_s << kOtherId << bank << u"not_found"_s;
        QTest::newRow("delete while locked") << u"delete"_s << u"locked"_s << kItemId << bank << u"error"_s;
        QTest::newRow("delete while signed out")
            << u"delete"_s << u"signed-out"_s << kItemId << bank << u"signed_out"_s;
        QTest::newRow("delete offline") << u"delete"_s << u"offline"_s << kItemId << bank << u"offline"_s;
        QTest::newRow("delete an unknown id") << u"delete"_s << u"unlocked"_s << kOtherId << bank << u"not_found"_s;
    }

    void refusesWithoutAsking()
    {
        QFETCH(QString, operation);
        QFETCH(QString, setup);
        QFETCH(QString, id);
        QFETCH(QJsonValue, name);
        QFETCH(QString, error);
        Fixture f;
        VaultEngine& vault = setup == QStringLiteral("locked")       ? f.startLocked()
                             : setup == QStringLiteral("signed-out") ? f.start()
                             : setup == QStringLiteral("offline")    ? f.startOffline()
                                                                     : f.startUnlocked();
        // The name matters for saves only; the delete rows fill the column because each row needs
        // a value for every column.
        const ItemWriteResult result =
            operation == QStringLiteral("save")
                ? run(vault.saveItem(id, Item::fromRecord(QJsonObject{{QStringLiteral("name"), name}}), 1))
                : run(vault.deleteItem(id, 1));
        QVERIFY(!result.ok);
        QCOMPARE(test::errorKeyOf(result), error);
        QVERIFY(!result.hasTheirs);
        // Each of these refusals is decided on the device, before anything goes to the server.
        QVERIFY(f.server.requests().isEmpty());
    }

    void mapsServerFailures_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status"); // 0: the connection drops
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        // The status alone does not settle the result. For 401 and 402 the code is needed to tell
        // a revoked session or the item limit from a general error.
        QTest::newRow("save, revoked session") << u"save"_s << 401 << u"unauthorized"_s << u"signed_out"_s;
        QTest::newRow("save, other 401") << u"save"_s << 401 << u"token_expired"_s << u"error"_s;
        QTest::newRow("save, item limit") << u"save"_s << 402 << u"item_limit"_s << u"item_limit"_s;
        QTest::newRow("save, other 402") << u"save"_s << 402 << u"billing_required"_s << u"error"_s;
        QTest::newRow("save, any 404") << u"save"_s << 404 << u"no_such_vault"_s << u"not_found"_s;
        // The code says item_limit, yet the result is rate_limited: for 429 the status decides.
        QTest::newRow("save, rate limited") << u"save"_s << 429 << u"item_limit"_s << u"rate_limited"_s;
        QTest::newRow("save, no connection") << u"save"_s << 0 << u""_s << u"network"_s;
        QTest::newRow("delete, revoked session") << u"delete"_s << 401 << u"unauthorized"_s << u"signed_out"_s;
        // Only a 404 with the code not_found means that the item is already deleted, which
        // deleteSucceedsWhenTheItemIsGone treats as success. Another 404 stays an error.
        QTest::newRow("delete, 404 of another kind") << u"delete"_s << 404 << u"no_such_vault"_s << u"not_found"_s;
        QTest::newRow("delete, server fault") << u"delete"_s << 500 << u"internal"_s << u"error"_s;
    }

    void mapsServerFailures()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, error);
        Fixture f;
        VaultEngine& vault = f.startUnlocked();
        if (status == 0)
            f.server.dropConnection();
        else
            f.server.fail(status, code);
        const ItemWriteResult result =
            operation == QStringLiteral("save")
                ? run(vault.saveItem(kItemId, Item::fromRecord(login(QStringLiteral("Bank"))), 1))
                : run(vault.deleteItem(kItemId, 1));
        QCOMPARE(test::errorKeyOf(result), error);
        // These failures cause neither a second try nor a sync, unlike the conflict tested below.
        QCOMPARE(f.server.requests().size(), 1);
        const bool revoked = error == QStringLiteral("signed_out");
        QCOMPARE(engine::toWord(vault.status().state),
                 revoked ? QStringLiteral("signed-out") : QStringLiteral("unlocked"));
        // A revoked session must leave the store as well; after the other failures it has to stay,
        // or the user would be signed out by a passing fault.
        QCOMPARE(f.store->session.has_value(), !revoked);
        // A failed write changes nothing locally, so the record is still there even when a delete
        // got a 404.
        if (!revoked)
            QVERIFY(f.unlocked()->records.contains(kItemId));
    }

    void conflictBringsTheServersItem_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("deletedElsewhere");
        QTest::newRow("save, changed elsewhere") << u"save"_s << false;
        QTest::newRow("save, deleted elsewhere") << u"save"_s << true;
        QTest::newRow("delete, changed elsewhere") << u"delete"_s << false;
    }

    void conflictBringsTheServersItem()
    {
        QFETCH(QString, operation);
        QFETCH(bool, deletedElsewhere);
        Fixture f;
        VaultEngine& vault = f.startUnlocked();
        // A deletion reaches the engine as a change with the deleted mark and no sealed content;
        // otherwise the change is the other device's item at version 4.
        const QJsonObject change = deletedElsewhere
                                       ? QJsonObject{{QStringLiteral("id"), kItemId},
                                                     {QStringLiteral("version"), 4},
                                                     {QStringLiteral("revision"), 8},
                                                     {QStringLiteral("deleted"), true}}
                                       : account().serverItem(kItemId, login(QStringLiteral("Bank (tablet)")), 4, 8);
        // The write is refused first, and the four answers after it serve the sync that fetches
        // the server's state.
        f.server.fail(409, QStringLiteral("version_conflict"))
            .ok(autoSaveAnswer())
            .ok(page({change}, 8))
            .ok(sharedAnswer())
            .ok(foldersAnswer());

        const ItemWriteResult result =
            operation == QStringLiteral("save")
                ? run(vault.saveItem(kItemId, Item::fromRecord(login(QStringLiteral("Bank (laptop)"))), 3))
                : run(vault.deleteItem(kItemId, 3));
        QCOMPARE(result.error, engine::EngineError::VersionConflict);
        // hasTheirs tells that the server's state is known. Together with an empty theirs it means
        // "deleted elsewhere", which would otherwise look like having no information.
        QVERIFY(result.hasTheirs);
        // The conflict forced a sync, even within 30 s of the last one.
        QVERIFY(f.paths().contains(QStringLiteral("GET /api/vault/sync?since=7")));
        const QJsonObject json = result.toJson();
        QCOMPARE(json.value(QStringLiteral("ok")), QJsonValue(false));
        if (deletedElsewhere) {
            QVERIFY(!result.theirs);
            QVERIFY(json.contains(QStringLiteral("theirs")));
            // In JSON the same distinction is made by a null under the key theirs, so that key
            // must be present.
            QVERIFY(json.value(QStringLiteral("theirs")).isNull());
        } else {
            QVERIFY(result.theirs.has_value());
            QCOMPARE(result.theirs->version, 4);
            QCOMPARE(result.theirs->item.fieldValue(QStringLiteral("name")).toString(),
                     QStringLiteral("Bank (tablet)"));
            QCOMPARE(json.value(QStringLiteral("theirs")).toObject().value(QStringLiteral("version")).toInteger(), 4);
        }
    }

    void deleteSucceedsWhenTheItemIsGone_data()
    {
        QTest::addColumn<bool>("alreadyGone");
        QTest::newRow("deleted now") << false;
        QTest::newRow("already deleted on the server") << true;
    }

    void deleteSucceedsWhenTheItemIsGone()
    {
        QFETCH(bool, alreadyGone);
        Fixture f;
        VaultEngine& vault = f.startUnlocked();
        // The aim of a delete is reached when the server no longer has the item, so a 404
        // not_found gives the same result as a deletion done now.
        if (alreadyGone)
            f.server.fail(404, QStringLiteral("not_found"));
        else
            f.server.ok(QJsonObject{
                {QStringLiteral("deleted"), true}, {QStringLiteral("version"), 2}, {QStringLiteral("revision"), 8}});
        const ItemWriteResult result = run(vault.deleteItem(kItemId.toUpper(), 1));
        QVERIFY(result.ok);
        QCOMPARE(result.id, kItemId);
        // A delete sends its base version in the query, and the id in lower case although it was
        // asked for in upper case.
        QCOMPARE(f.paths(), QStringList({QStringLiteral("DELETE /api/vault/items/") + kItemId +
                                         QStringLiteral("?baseVersion=1")}));
        // The vault held one own item, so both the records and the offline copy must be empty now.
        QVERIFY(f.unlocked()->records.isEmpty());
        QVERIFY(f.cache->copy->items.isEmpty());
    }

    void sharedWritesRespectThePermission()
    {
        SharedSetup shared;
        Fixture f;
        VaultEngine& vault = f.startUnlocked(itemsAnswer(), shared.answer());

        // The permission is checked on the device for saving, deleting and creating alike; no
        // answer is queued, and the request list must stay empty.
        ItemWriteResult result = run(vault.saveItem(kSharedReadId, Item::fromRecord(login(QStringLiteral("Date"))), 6));
        QCOMPARE(result.error, engine::EngineError::ReadOnly);
        result = run(vault.deleteItem(kSharedReadId, 6));
        QCOMPARE(result.error, engine::EngineError::ReadOnly);
        // A new item has no id yet, so the last argument names the collection it should go into.
        result = run(vault.saveItem(std::nullopt, Item::fromRecord(login(QStringLiteral("New"))), 0, kReadId));
        QCOMPARE(result.error, engine::EngineError::ReadOnly);
        // A collection no longer listed (ids are matched exactly, as the server sent them).
        result =
            run(vault.saveItem(std::nullopt, Item::fromRecord(login(QStringLiteral("New"))), 0, kTeamId.toUpper()));
        QCOMPARE(result.error, engine::EngineError::NotFound);
        QVERIFY(f.server.requests().isEmpty());

        // The collections keep the order of the server's answer. After a lock the list is empty,
        // so no names remain visible.
        QCOMPARE(vault.sharedVaults().size(), 2);
        QCOMPARE(vault.sharedVaults().at(0).name, QStringLiteral("Team"));
        QVERIFY(vault.sharedVaults().at(0).editable);
        QCOMPARE(vault.sharedVaults().at(1).id, kReadId);
        QVERIFY(!vault.sharedVaults().at(1).editable);
        vault.lock();
        QVERIFY(vault.sharedVaults().isEmpty());
    }

    void sharedSaveSealsForTheCollection_data()
    {
        QTest::addColumn<bool>("create");
        QTest::newRow("existing item, id in upper case") << false;
        QTest::newRow("new item in a chosen collection") << true;
    }

    void sharedSaveSealsForTheCollection()
    {
        QFETCH(bool, create);
        SharedSetup shared;
        Fixture f;
        VaultEngine& vault = f.startUnlocked(itemsAnswer(), shared.answer());
        // The answer to a shared save holds just the new version, not the item. The engine then
        // fetches the shared list again to get the record, hence the second answer.
        f.server.ok(QJsonObject{{QStringLiteral("version"), 3}}).ok(shared.answer());

        const ItemWriteResult result =
            create ? run(vault.saveItem(std::nullopt, Item::fromRecord(login(QStringLiteral("fig"))), 5, kTeamId))
                   : run(vault.saveItem(kSharedEditId.toUpper(), Item::fromRecord(login(QStringLiteral("fig"))), 2));
        QVERIFY2(result.ok, qPrintable(engine::toKey(result.error)));
        // The first request is the save; the last one is the fetch of the shared list that follows
        // it.
        const FetchRequest put = f.server.requests().at(0);
        const QString itemId = lastPathSegment(put);
        QCOMPARE(result.id, itemId);
        if (!create)
            QCOMPARE(itemId, kSharedEditId);
        QCOMPARE(f.paths(),
                 QStringList({QStringLiteral("PUT /api/collections/") + kTeamId + QStringLiteral("/items/") + itemId,
                              QStringLiteral("GET /api/desktop/shared")}));
        const QJsonObject body = ScriptedServer::bodyOf(put);
        QCOMPARE(body.value(QStringLiteral("keyVersion")).toInteger(), 3);
        // A new item starts from 0 although the caller passed 5; an existing one sends the
        // caller's 2.
        QCOMPARE(body.value(QStringLiteral("baseVersion")).toInteger(), create ? 0 : 2);
        // Opens the body with the collection's own key and id. An item sealed with the account's
        // vault key, as own items are, would not open here.
        const QJsonValue opened = crypto::sharing::openSharedItem(shared.team.key, kTeamId, sealedBody(put, itemId));
        QCOMPARE(opened.toObject().value(QStringLiteral("name")).toString(), QStringLiteral("fig"));
        QVERIFY(!f.unlocked()->records.contains(itemId)); // never among the own items
    }

    void sharedFailures_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        // A 403 becomes read_only, because the permission was withdrawn after the engine last
        // fetched the collections.
        QTest::newRow("permission withdrawn") << u"save"_s << 403 << u"forbidden"_s << u"read_only"_s;
        QTest::newRow("billing") << u"save"_s << 402 << u"billing_required"_s << u"billing_required"_s;
        // A changed collection key comes back as 409 too and is handled like a version conflict:
        // the sync fetches the current state and the caller sees the server's item.
        QTest::newRow("stale key") << u"save"_s << 409 << u"stale_key"_s << u"version_conflict"_s;
        QTest::newRow("delete, newer version") << u"delete"_s << 409 << u"version_conflict"_s << u"version_conflict"_s;
        QTest::newRow("delete, any other 404") << u"delete"_s << 404 << u"no_such_collection"_s << u"not_found"_s;
        // The empty error marks the one row that succeeds: the item is already gone, which is what
        // a delete wants.
        QTest::newRow("delete, already gone") << u"delete"_s << 404 << u"not_found"_s << u""_s;
    }

    void sharedFailures()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, error);
        SharedSetup shared;
        Fixture f;
        VaultEngine& vault = f.startUnlocked(itemsAnswer(), shared.answer());

        // What the server holds now: the team item moved on, and the team became read-only.
        SharedSetup later;
        // The collection is copied, key included, so that the later records belong to the same
        // collection and differ only in what is changed below.
        later.team = shared.team;
        later.team.permission = QStringLiteral("READ");
        later.team.items = QJsonArray{shared.team.itemRecord(kSharedEditId, login(QStringLiteral("cherry (web)")), 5)};
        later.readOnly = shared.readOnly;

        f.server.fail(status, code);
        QStringList expected;
        // What follows the refused write depends on the failure. A 409 runs a full sync of four
        // requests; a 403 or an item already gone refreshes the shared list alone; the remaining
        // rows ask nothing more.
        if (status == 409) {
            f.server.ok(autoSaveAnswer()).ok(page({}, 7)).ok(later.answer()).ok(foldersAnswer());
            expected = {QStringLiteral("GET /api/account/auto-save"), QStringLiteral("GET /api/vault/sync?since=7"),
                        QStringLiteral("GET /api/desktop/shared"), QStringLiteral("GET /api/vault/folders")};
        } else if (status == 403 || error.isEmpty()) {
            f.server.ok(later.answer());
            expected = {QStringLiteral("GET /api/desktop/shared")};
        }

        const ItemWriteResult result =
            operation == QStringLiteral("save")
                ? run(vault.saveItem(kSharedEditId, Item::fromRecord(login(QStringLiteral("cherry"))), 2))
                : run(vault.deleteItem(kSharedEditId, 2));
        QCOMPARE(result.ok, error.isEmpty());
        QCOMPARE(test::errorKeyOf(result), error);
        // mid(1) leaves out the write itself, so the list holds just the follow-up requests.
        QCOMPARE(f.paths().mid(1), expected);
        // No answer may be left over, otherwise a follow-up request that the failure calls for was
        // not made.
        QCOMPARE(f.server.pendingAnswers(), 0);
        if (status == 409) {
            QVERIFY(result.theirs.has_value());
            // The caller based the write on version 2 and is now shown version 5, which the forced
            // sync brought.
            QCOMPARE(result.theirs->version, 5);
            QCOMPARE(result.theirs->vault, QStringLiteral("Team"));
            QCOMPARE(result.theirs->item.fieldValue(QStringLiteral("name")).toString(), QStringLiteral("cherry (web)"));
        }
        // Wherever the shared list was fetched again, the new READ permission must already be in
        // force for the team.
        if (!expected.isEmpty())
            QVERIFY(!vault.sharedVaults().at(0).editable);
    }

    void addLoginBuildsALogin_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QString>("expectedUrl");
        QTest::newRow("bare host gains https")
            << u" Mail "_s << u" example.com/login "_s << u"Mail"_s << u"https://example.com/login"_s;
        QTest::newRow("scheme in any case is kept")
            << u"Mail"_s << u"HTTP://Example.com"_s << u"Mail"_s << u"HTTP://Example.com"_s;
        QTest::newRow("scheme with + . -")
            << u"Mail"_s << u"git+ssh.v-1://host"_s << u"Mail"_s << u"git+ssh.v-1://host"_s;
        // A colon alone does not make a scheme. Without "://" after it, "localhost" is taken as a
        // host with a port.
        QTest::newRow("host and port is no scheme")
            << u"Mail"_s << u"localhost:8080"_s << u"Mail"_s << u"https://localhost:8080"_s;
        QTest::newRow("scheme must start with a letter")
            << u"Mail"_s << u"1a://x"_s << u"Mail"_s << u"https://1a://x"_s;
        QTest::newRow("no url stays empty") << u"Mail"_s << u"  "_s << u"Mail"_s << u""_s;
        QTest::newRow("long values are cut") << QString(250, u'n') << QString(3000, u'u') << QString(200, u'n')
                                             << QStringLiteral("https://") + QString(2040, u'u');
    }

    void addLoginBuildsALogin()
    {
        QFETCH(QString, name);
        QFETCH(QString, url);
        QFETCH(QString, expectedName);
        QFETCH(QString, expectedUrl);
        Fixture f;
        VaultEngine& vault = f.startUnlocked();
        const int savesBefore = f.cache->saves;
        f.server.ok(putAnswer(kOtherId, expectedName, 1));

        // The user name is trimmed in front and cut to 512 units, "amal " and 507 letters. The
        // password keeps its outer blanks, since they may be part of it.
        const EngineResult result =
            run(vault.addLogin({name, QStringLiteral(" amal ") + QString(600, u'a'), url, QStringLiteral(" s3cret ")}));
        QVERIFY(!result.error);
        QCOMPARE(result.status.itemCount, 2);
        const FetchRequest& put = f.server.lastRequest();
        QCOMPARE(ScriptedServer::bodyOf(put).value(QStringLiteral("baseVersion")).toInteger(), 0);
        // The whole object is compared, so a new login must carry every field with its default,
        // the empty ones included, and no others.
        const QJsonObject expected{
            {QStringLiteral("name"), expectedName},
            {QStringLiteral("username"), (QStringLiteral("amal ") + QString(600, u'a')).left(512)},
            {QStringLiteral("password"), QStringLiteral(" s3cret ")},
            {QStringLiteral("url"), expectedUrl},
            {QStringLiteral("category"), QStringLiteral("login")},
            {QStringLiteral("importance"), QStringLiteral("normal")},
            {QStringLiteral("favorite"), false},
            {QStringLiteral("notes"), QString()},
            {QStringLiteral("totpSecret"), QString()},
            {QStringLiteral("icon"), QString()},
            {QStringLiteral("folderId"), QString()}};
        QCOMPARE(openSentItem(put), expected);
        QCOMPARE(f.cache->saves, savesBefore); // the next sync refreshes the copy
    }

    void addLoginRefusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("status"); // the server's answer when one is asked for
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        QTest::newRow("signed out") << u"signed-out"_s << 0 << u""_s << u"signed_out"_s;
        // A locked vault is reported as signed_out here, while saveItem and deleteItem answer
        // "error" in the same state.
        QTest::newRow("locked") << u"locked"_s << 0 << u""_s << u"signed_out"_s;
        QTest::newRow("offline") << u"offline"_s << 0 << u""_s << u"offline"_s;
        QTest::newRow("item limit") << u"unlocked"_s << 402 << u"item_limit"_s << u"item_limit"_s;
        QTest::newRow("revoked session") << u"unlocked"_s << 401 << u"unauthorized"_s << u"signed_out"_s;
        // A 409 gets no conflict handling here: the login is new, so there is no other version to
        // show, and the single request expected below excludes a sync.
        QTest::newRow("other failure") << u"unlocked"_s << 409 << u"version_conflict"_s << u"error"_s;
    }

    void addLoginRefusals()
    {
        QFETCH(QString, setup);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, error);
        Fixture f;
        VaultEngine& vault = setup == QStringLiteral("locked")       ? f.startLocked()
                             : setup == QStringLiteral("signed-out") ? f.start()
                             : setup == QStringLiteral("offline")    ? f.startOffline()
                                                                     : f.startUnlocked();
        if (status)
            f.server.fail(status, code);
        const EngineResult result = run(vault.addLogin(
            {QStringLiteral("Mail"), QStringLiteral("amal"), QStringLiteral("mail.example"), QStringLiteral("pw")}));
        QCOMPARE(test::errorKeyOf(result.error), error);
        // The rows with status 0 queue no answer and must be refused on the device; the others
        // make exactly one request.
        QCOMPARE(f.server.requests().size(), status ? 1 : 0);
        if (code == QStringLiteral("unauthorized"))
            QCOMPARE(result.status.state, engine::SessionState::SignedOut);
    }
};

QTEST_GUILESS_MAIN(TestItemOperations)
#include "TestItemOperations.moc"
