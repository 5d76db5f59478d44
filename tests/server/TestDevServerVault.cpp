/*
 * Checks the personal vault of the development server: items with their versions and revisions,
 * paged sync, deletions, limits, folders, auto-save settings and the refusal of malformed
 * requests. Client signs an account in and seals what it writes, and the tests compare the
 * server's answers with the versions they expect. A version belongs to one record and guards
 * against lost edits, while the revision belongs to the whole vault and tells sync where to
 * resume. An item write names the version it was based on, with 0 for a new item, so the order of
 * the writes in a test decides which ones conflict.
 */
#include "crypto/AccountKeys.h"
#include "crypto/Encoding.h"
#include "crypto/Identifiers.h"
#include "crypto/ItemCrypto.h"
#include "crypto/SectionList.h"
#include "engine/ApiShapes.h"
#include "tests/support/DevServerFixture.h"
#include "tests/support/ServerRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tamrel;
using test::await;
using test::DevServerFixture;

namespace {

// A signed-in client with its vault key, sealing items as the engine does.
struct Client
{
    // Held by reference, so the fixture must outlive the client. In the tests it is declared first
    // and therefore destroyed last.
    const DevServerFixture& fixture;
    QString token;
    crypto::KeyHandle vaultKey;

    // Creates the account as well as signing it in, so call it once for each address in a fixture.
    // The vault key comes straight from provisioning, which keeps unwrapping out of these tests.
    static Client signIn(DevServerFixture& fixture, const QString& email = QStringLiteral("amal@example.com"))
    {
        const server::ProvisionedAccount account = fixture.addAccount(email);
        return {fixture, fixture.login(email, DevServerFixture::password()).token(), account.vaultKey};
    }

    // Sealing is given the same id as the request path. Every call seals anew, so a caller
    // describes an edit just by its name and base version.
    engine::ApiResult put(const QString& id, const QString& name, qint64 baseVersion) const
    {
        const crypto::SealedItem sealed = crypto::sealItem(vaultKey, id, test::loginItem(name));
        return await(fixture.api().putItem(token, id, test::fieldsOf(sealed), baseVersion));
    }

    QString nameOf(const QJsonObject& record) const { return test::itemName(vaultKey, record); }

    engine::ApiResult sync(qint64 since) const { return await(fixture.api().sync(token, since)); }
    // Asks the server each time, so a value that is to be compared later must be saved before the
    // next write.
    qint64 revision() const
    {
        return await(fixture.api().items(token)).object().value(QStringLiteral("revision")).toInteger();
    }
};

// A refused write has no `item`, which gives an empty object, and `field` then reads 0 from it.
// Check the result first where 0 could be mistaken for a real value.
QJsonObject item(const engine::ApiResult& put)
{
    return put.object().value(QStringLiteral("item")).toObject();
}

qint64 field(const QJsonObject& object, const char* name)
{
    return object.value(QLatin1String(name)).toInteger();
}

} // namespace

class TestDevServerVault : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void itemsCarryVersionsAndRevisions()
    {
        DevServerFixture fixture;
        const Client client = Client::signIn(fixture);
        const QString id = crypto::newItemId();
        const engine::ApiResult created = client.put(id, QStringLiteral("الأول"), 0);
        QVERIFY2(created.ok, qPrintable(created.code));
        QCOMPARE(field(item(created), "version"), 1);
        const qint64 firstRevision = field(item(created), "revision");

        // The id is sent in capitals and sealed that way, yet the answer carries the original
        // spelling and its name still opens. The version goes from 1 to 2, and the vault's
        // revision rises by one.
        const engine::ApiResult updated = client.put(id.toUpper(), QStringLiteral("second"), 1);
        QVERIFY(updated.ok);
        QCOMPARE(item(updated).value(QStringLiteral("id")).toString(), id);
        QCOMPARE(field(item(updated), "version"), 2);
        QCOMPARE(field(item(updated), "revision"), firstRevision + 1);
        QCOMPARE(client.nameOf(item(updated)), QStringLiteral("second"));

        // The item is at version 2 by now, so an edit based on 1 has missed a change.
        const engine::ApiResult stale = client.put(id, QStringLiteral("stale"), 1);
        QCOMPARE(stale.status, 409);
        QCOMPARE(stale.code, QStringLiteral("version_conflict"));
        // A base version above 0 claims that the item exists. For an id the server does not know
        // this gives 404, where a base of 0 would have created it.
        const engine::ApiResult unknown = client.put(crypto::newItemId(), QStringLiteral("ghost"), 3);
        QCOMPARE(unknown.status, 404);
        QCOMPARE(unknown.code, QStringLiteral("not_found"));
        // Neither refused write has used up a revision, so other devices would not be sent to
        // fetch a change that never happened.
        QCOMPARE(client.revision(), firstRevision + 1);
    }

    void deletionsLeaveTombstones()
    {
        DevServerFixture fixture;
        const Client client = Client::signIn(fixture);
        const QString id = crypto::newItemId();
        client.put(id, QStringLiteral("doomed"), 0);
        // Read after the creation and before the deletion, so that the sync further down returns
        // the deletion alone.
        const qint64 before = client.revision();

        QCOMPARE(await(fixture.api().deleteItem(client.token, id, 0)).code, QStringLiteral("version_conflict"));
        const engine::ApiResult deleted = await(fixture.api().deleteItem(client.token, id, 1));
        QVERIFY(deleted.ok);
        // A deletion counts as a change: it raises the item's version from 1 to 2 and the vault's
        // revision by one, which is how other devices learn of it.
        QCOMPARE(field(deleted.object(), "version"), 2);
        QCOMPARE(field(deleted.object(), "revision"), before + 1);
        // Version 2 is the tombstone's own, so this is not a conflict. A deleted item simply
        // counts as absent for another delete.
        const engine::ApiResult again = await(fixture.api().deleteItem(client.token, id, 2));
        QCOMPARE(again.status, 404);
        QCOMPARE(again.code, QStringLiteral("not_found"));

        const QJsonArray changes = client.sync(before).object().value(QStringLiteral("changes")).toArray();
        QCOMPARE(changes.size(), 1);
        QVERIFY(engine::tombstoneShape().accepts(changes.at(0)));
        // The tombstone shows up in sync but not in the list of items.
        QCOMPARE(await(fixture.api().items(client.token)).object().value(QStringLiteral("items")).toArray().size(), 0);
        // An edit of an item deleted elsewhere conflicts; the client finds no current copy.
        QCOMPARE(client.put(id, QStringLiteral("revived"), 1).code, QStringLiteral("version_conflict"));
    }

    // Six writes touch five items with a page size of 2. The edit moves item 0 behind the others,
    // so the pages hold items 1 and 2, then 3 and 4, then 0.
    void syncPagesFollowTheRevision()
    {
        DevServerFixture fixture([](server::ServerConfig& config) { config.pageSize = 2; });
        const Client client = Client::signIn(fixture);
        QStringList written;
        for (int i = 0; i < 5; ++i) {
            written.append(crypto::newItemId());
            client.put(written.last(), QStringLiteral("item %1").arg(i), 0);
        }
        client.put(written.at(0), QStringLiteral("item 0, edited"), 1);

        QStringList seen;
        qint64 since = 0;
        int pages = 0;
        bool more = true;
        while (more) {
            // Each request resumes from the revision the previous page returned, starting at 0. A
            // failed check leaves the test, so a bad answer cannot keep the loop running.
            const engine::ApiResult page = client.sync(since);
            QVERIFY(page.ok);
            QVERIFY(!page.object().value(QStringLiteral("reset")).toBool());
            for (const QJsonValue& change : page.object().value(QStringLiteral("changes")).toArray())
                seen.append(change.toObject().value(QStringLiteral("id")).toString());
            // Must be taken from the page and not from the vault's latest revision, or the changes
            // on the pages still to come would be skipped.
            since = field(page.object(), "revision");
            more = page.object().value(QStringLiteral("more")).toBool();
            ++pages;
        }
        // Each item once, at its latest change: the edited first item comes last.
        QCOMPARE(seen, QStringList(written.mid(1)) << written.at(0));
        QCOMPARE(pages, 3);
        // The last page ends at the vault's current revision, so a further sync from there finds
        // nothing and announces no more pages.
        QCOMPARE(since, client.revision());
        const engine::ApiResult idle = client.sync(since);
        QCOMPARE(idle.object().value(QStringLiteral("changes")).toArray().size(), 0);
        QVERIFY(!idle.object().value(QStringLiteral("more")).toBool());
    }

    // The first column is an offset from the current revision and is ignored when `fromStart` is
    // true. The rows cover a client that is up to date, one that is ahead, and one that is too far
    // behind.
    void syncResetsWhenItCannotBeFollowed_data()
    {
        QTest::addColumn<qint64>("sinceFromRevision");
        QTest::addColumn<bool>("fromStart");
        QTest::addColumn<bool>("reset");
        QTest::newRow("current") << qint64(0) << false << false;
        QTest::newRow("ahead of the server") << qint64(1) << false << true;
        QTest::newRow("before forgotten deletions") << qint64(0) << true << true;
    }
    void syncResetsWhenItCannotBeFollowed()
    {
        QFETCH(qint64, sinceFromRevision);
        QFETCH(bool, fromStart);
        QFETCH(bool, reset);
        // With room for one tombstone, the second deletion pushes out the first. A client at
        // revision 0 can then no longer be told about both, so it has to start over.
        DevServerFixture fixture([](server::ServerConfig& config) { config.tombstoneLimit = 1; });
        const Client client = Client::signIn(fixture);
        for (int i = 0; i < 2; ++i) {
            const QString id = crypto::newItemId();
            client.put(id, QStringLiteral("short-lived"), 0);
            QVERIFY(await(fixture.api().deleteItem(client.token, id, 1)).ok);
        }
        const engine::ApiResult answer = client.sync(fromStart ? 0 : client.revision() + sinceFromRevision);
        QVERIFY(answer.ok);
        QCOMPARE(answer.object().value(QStringLiteral("reset")).toBool(), reset);
        // The current revision is given with a reset too, so a client that was ahead has a valid
        // point to go on from.
        QCOMPARE(field(answer.object(), "revision"), client.revision());
    }

    // Creating an item is what the limit stops. An edit passes while the vault is full, and a
    // deletion frees a place although its tombstone remains.
    void itemLimitCountsLiveItems()
    {
        DevServerFixture fixture([](server::ServerConfig& config) { config.itemLimit = 2; });
        const Client client = Client::signIn(fixture);
        const QString first = crypto::newItemId();
        QVERIFY(client.put(first, QStringLiteral("one"), 0).ok);
        QVERIFY(client.put(crypto::newItemId(), QStringLiteral("two"), 0).ok);
        const engine::ApiResult third = client.put(crypto::newItemId(), QStringLiteral("three"), 0);
        QCOMPARE(third.status, 402);
        QCOMPARE(third.code, QStringLiteral("item_limit"));
        QVERIFY(client.put(first, QStringLiteral("one, edited"), 1).ok);
        // The edit above raised the item to version 2, so the deletion has to be based on that.
        QVERIFY(await(fixture.api().deleteItem(client.token, first, 2)).ok);
        QVERIFY(client.put(crypto::newItemId(), QStringLiteral("three"), 0).ok);
    }

    void anotherDeviceMakesAnEditStale()
    {
        DevServerFixture fixture;
        const Client client = Client::signIn(fixture);
        const QString id = crypto::newItemId();
        client.put(id, QStringLiteral("shared draft"), 0);
        // Plays the part of another device through the server's test route. The item moves from
        // version 1 to 2 without the client knowing, so its edit based on 1 conflicts and the one
        // based on 2 is accepted.
        const engine::FetchResponse touched =
            fixture.raw(QStringLiteral("POST"), QStringLiteral("/__test/items/touch"),
                        QJsonDocument(QJsonObject{{QStringLiteral("email"), QStringLiteral("amal@example.com")},
                                                  {QStringLiteral("id"), id}})
                            .toJson());
        QCOMPARE(touched.status, 200);
        QCOMPARE(client.put(id, QStringLiteral("mine"), 1).code, QStringLiteral("version_conflict"));
        QVERIFY(client.put(id, QStringLiteral("merged"), 2).ok);
    }

    void sectionListHasItsOwnVersion()
    {
        DevServerFixture fixture;
        const Client client = Client::signIn(fixture);
        // Before the first write the list is an explicit null, not an empty list, and that state
        // has base version 0.
        QCOMPARE(await(fixture.api().folders(client.token)).object().value(QStringLiteral("folders")),
                 QJsonValue(QJsonValue::Null));
        // Each write replaces the entire list with one section under a new id, sealed as a single
        // envelope.
        const auto write = [&](const QString& name, qint64 baseVersion) {
            const crypto::EncryptedEnvelope sealed =
                crypto::folders::seal(client.vaultKey, {{crypto::newItemId(), name}});
            return await(fixture.api().putFolders(client.token,
                                                  {crypto::bytesToBase64(sealed.ciphertext),
                                                   crypto::bytesToBase64(sealed.iv), crypto::bytesToBase64(sealed.tag)},
                                                  baseVersion));
        };
        QCOMPARE(
            field(write(QStringLiteral("Work"), 0).object().value(QStringLiteral("folders")).toObject(), "version"), 1);
        // The first write has already made version 1, so a second one based on 0 is refused and
        // the list stays as it was.
        const engine::ApiResult lost = write(QStringLiteral("Home"), 0);
        QCOMPARE(lost.status, 409);
        QCOMPARE(lost.code, QStringLiteral("version_conflict"));
        QVERIFY(write(QStringLiteral("العمل"), 1).ok);

        const QJsonObject stored =
            await(fixture.api().folders(client.token)).object().value(QStringLiteral("folders")).toObject();
        QCOMPARE(field(stored, "version"), 2);
        // The order of the parts differs between the two calls: opening takes iv, ciphertext and
        // tag, while the upload above sends ciphertext, iv and tag. Mixing them up would make the
        // opening fail.
        const std::optional<QJsonValue> opened = crypto::folders::open(
            client.vaultKey, {crypto::base64ToBytes(stored.value(QStringLiteral("iv")).toString()),
                              crypto::base64ToBytes(stored.value(QStringLiteral("ciphertext")).toString()),
                              crypto::base64ToBytes(stored.value(QStringLiteral("tag")).toString())});
        QVERIFY(opened);
        QCOMPARE(crypto::validateSectionList(*opened)->at(0).name, QStringLiteral("العمل"));
    }

    void autoSaveSwitches()
    {
        DevServerFixture fixture;
        const Client client = Client::signIn(fixture);
        const auto settings = [](const engine::ApiResult& result) {
            return std::pair(result.object().value(QStringLiteral("logins")).toBool(),
                             result.object().value(QStringLiteral("cards")).toBool());
        };
        // Both switches are off for a new account. In the updates below, std::nullopt leaves a
        // switch as it is, so turning on one must not reset the other.
        QCOMPARE(settings(await(fixture.api().autoSave(client.token))), std::pair(false, false));
        QCOMPARE(settings(await(fixture.api().setAutoSave(client.token, {true, std::nullopt}))),
                 std::pair(true, false));
        QCOMPARE(settings(await(fixture.api().setAutoSave(client.token, {std::nullopt, true}))), std::pair(true, true));
        // Read again in a separate request, to show that the settings were stored and not just
        // echoed by the update.
        QCOMPARE(settings(await(fixture.api().autoSave(client.token))), std::pair(true, true));
    }

    void dataSurvivesARestart()
    {
        DevServerFixture fixture;
        const Client client = Client::signIn(fixture);
        const QString id = crypto::newItemId();
        client.put(id, QStringLiteral("kept"), 0);
        fixture.restart();
        // Built from the old token, because signIn would add the account a second time. The
        // request below therefore shows that the session survived the restart along with the item.
        const Client after{fixture, client.token, client.vaultKey};
        const QJsonArray items =
            await(fixture.api().items(after.token)).object().value(QStringLiteral("items")).toArray();
        QCOMPARE(items.size(), 1);
        QCOMPARE(after.nameOf(items.at(0).toObject()), QStringLiteral("kept"));
    }

    void malformedRequestsAreRefused_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        const QString itemPath = QStringLiteral("/api/vault/items/") + crypto::newItemId();
        // Left without its closing brace so that a row can add its own ending, with or without
        // `baseVersion`.
        const QByteArray sealed = R"({"ciphertext":"AA==","iv":"AAAAAAAAAAAAAAAA","tag":"AAAAAAAAAAAAAAAAAAAAAA==",)"
                                  R"("encryptedName":"AA==","nameIv":"AAAAAAAAAAAAAAAA",)"
                                  R"("nameTag":"AAAAAAAAAAAAAAAAAAAAAA==")";
        QTest::newRow("body not JSON") << QStringLiteral("PUT") << itemPath << QByteArray("{nope") << 400
                                       << QStringLiteral("bad_request");
        QTest::newRow("no baseVersion") << QStringLiteral("PUT") << itemPath << QByteArray(sealed + "}") << 400
                                        << QStringLiteral("bad_request");
        // 0.5 is a valid JSON number, so the body parses and the refusal concerns the value:
        // versions are whole numbers.
        QTest::newRow("fractional baseVersion")
            << QStringLiteral("PUT") << itemPath << QByteArray(sealed + R"(,"baseVersion":0.5})") << 400
            << QStringLiteral("bad_request");
        // The quotes in the pattern limit the replacement to the two values that are exactly
        // "AA==". The characters - and _ belong to the URL-safe alphabet, which the server does
        // not accept here.
        QTest::newRow("URL-safe Base64")
            << QStringLiteral("PUT") << itemPath
            << QByteArray(sealed).replace("\"AA==\"", "\"-_==\"").append(R"(,"baseVersion":0})") << 400
            << QStringLiteral("bad_request");
        // The encoded slash stays inside the id, so the expected answer is 400 for a bad id and
        // not 404 for an unknown path.
        QTest::newRow("id not a UUID") << QStringLiteral("PUT") << QStringLiteral("/api/vault/items/a%2Fb")
                                       << QByteArray(sealed + R"(,"baseVersion":0})") << 400
                                       << QStringLiteral("bad_request");
        // The query holds a proper base version, which leaves the id as the one thing wrong with
        // the request.
        QTest::newRow("SQL in the id") << QStringLiteral("DELETE")
                                       << QStringLiteral("/api/vault/items/x'%20OR%20'1'='1?baseVersion=1")
                                       << QByteArray() << 400 << QStringLiteral("bad_request");
        QTest::newRow("sync without since") << QStringLiteral("GET") << QStringLiteral("/api/vault/sync")
                                            << QByteArray() << 400 << QStringLiteral("bad_request");
        QTest::newRow("unknown path") << QStringLiteral("GET") << QStringLiteral("/api/vault/everything")
                                      << QByteArray() << 404 << QStringLiteral("not_found");
        // The folders path exists but has no DELETE, hence 405, where the unknown path in the row
        // before gives 404.
        QTest::newRow("wrong method") << QStringLiteral("DELETE") << QStringLiteral("/api/vault/folders")
                                      << QByteArray() << 405 << QStringLiteral("method_not_allowed");
    }
    void malformedRequestsAreRefused()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        DevServerFixture fixture;
        const Client client = Client::signIn(fixture);
        // An empty body in the table means that none is sent. The token is valid, so no row is
        // refused for lack of a session.
        const engine::FetchResponse answer =
            fixture.raw(method, path, body.isEmpty() ? std::nullopt : std::optional(body), client.token);
        QCOMPARE(answer.status, status);
        const QJsonObject envelope = QJsonDocument::fromJson(answer.body).object();
        QCOMPARE(envelope.value(QStringLiteral("ok")), QJsonValue(false));
        QCOMPARE(envelope.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(), code);
        // A new vault starts at revision 0, and it must still be there: a refused request may not
        // leave a change behind.
        QCOMPARE(client.revision(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDevServerVault)
#include "TestDevServerVault.moc"
