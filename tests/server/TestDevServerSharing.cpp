/*
 * Checks how the development server shares a collection between accounts: who may read it, who may
 * write or delete in it, and what a key rotation changes. A test starts its own fixture, and most
 * then fill it through Team, so records written by one test never reach another. Requests go
 * through the client API with a token from tokenOf, and write seals an item before sending it,
 * since the server receives ciphertext. Answers are opened with a member's own vault key, which
 * shows that the collection key reached that member and not merely that the server said yes.
 */
#include "crypto/Identifiers.h"
#include "crypto/SharingCrypto.h"
#include "tests/support/DevServerFixture.h"
#include "tests/support/ServerRecords.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace tamrel;
using test::await;
using test::DevServerFixture;

namespace {

// An organisation with one collection: the owner manages it, Amal edits, Reem reads, Sami has no stated
// permission, and Nour is no member.
struct Team
{
    // The accounts keep their vault keys after provisioning, which is what lets a test open the
    // server's answer as a particular member.
    server::ProvisionedAccount owner, amal, reem, sami, nour;
    server::ProvisionedCollection collection;
    QString itemId;

    // Order matters here: accounts come first because addMember is handed them, and the collection
    // must exist before members or items can be added to it. The shared item starts at version 1,
    // which the write tests use as their base version.
    explicit Team(DevServerFixture& fixture)
    {
        owner = fixture.addAccount(QStringLiteral("owner@example.com"));
        amal = fixture.addAccount(QStringLiteral("amal@example.com"));
        reem = fixture.addAccount(QStringLiteral("reem@example.com"));
        sami = fixture.addAccount(QStringLiteral("sami@example.com"));
        nour = fixture.addAccount(QStringLiteral("nour@example.com"));
        server::Provisioner provisioner = fixture.provisioner();
        // The inner call runs first and its result places the collection in the new organisation.
        // The Arabic name also checks that text outside ASCII survives sealing and opening.
        collection = provisioner.createCollection(provisioner.createOrganisation(QStringLiteral("Haddad")),
                                                  QStringLiteral("العائلة"));
        provisioner.addMember(collection, owner, QStringLiteral("MANAGE"));
        provisioner.addMember(collection, amal, QStringLiteral("EDIT"));
        provisioner.addMember(collection, reem, QStringLiteral("READ"));
        // Sami is a member with the permission left open, which is a different case from Nour, who
        // is never added: the server answers 403 to a write by the first and 404 to the second.
        provisioner.addMember(collection, sami, std::nullopt);
        itemId = provisioner.addSharedItem(collection, test::loginItem(QStringLiteral("Wi-Fi")));
    }
};

// Signs in afresh on each call, so two calls for one account give two sessions. A refused login is
// not reported here; it shows up later as a failed request.
QString tokenOf(DevServerFixture& fixture, const server::ProvisionedAccount& account)
{
    return fixture.login(account.email, DevServerFixture::password()).token();
}

// Key version and base version are passed separately from the collection so that a test can claim
// an outdated one while the sealing itself stays correct. A base version of 0 creates the item.
engine::ApiResult write(DevServerFixture& fixture, const QString& token,
                        const server::ProvisionedCollection& collection, const QString& itemId, qint64 keyVersion,
                        qint64 baseVersion)
{
    // The new name is always "edited", which is the text a reader should find after an accepted
    // write. Sealing takes the collection and item ids too, so the same ids must be used in the
    // request below.
    const crypto::SealedItem sealed = crypto::sharing::sealSharedItem(collection.key, collection.id, itemId,
                                                                      test::loginItem(QStringLiteral("edited")));
    return await(
        fixture.api().putSharedItem(token, collection.id, itemId, test::fieldsOf(sealed), keyVersion, baseVersion));
}

} // namespace

class TestDevServerSharing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void membersOpenTheirCollections()
    {
        DevServerFixture fixture;
        const Team team(fixture);
        const engine::ApiResult shared = await(fixture.api().shared(tokenOf(fixture, team.amal)));
        QVERIFY2(shared.ok, qPrintable(shared.code));
        QCOMPARE(shared.object().value(QStringLiteral("userId")).toString(), team.amal.userId);
        // Opening with Amal's vault key follows the whole chain from her account to the collection
        // key and on to the item names.
        const QList<test::OpenedCollection> collections = test::openSharedAnswer(shared.object(), team.amal.vaultKey);
        QCOMPARE(collections.size(), 1);
        QCOMPARE(collections.at(0).name, QStringLiteral("العائلة"));
        QCOMPARE(collections.at(0).permission, QStringLiteral("EDIT"));
        QCOMPARE(collections.at(0).itemNames, QStringList{QStringLiteral("Wi-Fi")});

        // No stated permission goes out as no `permission` member.
        const QJsonObject samis = await(fixture.api().shared(tokenOf(fixture, team.sami))).object();
        QVERIFY(!samis.value(QStringLiteral("collections"))
                     .toArray()
                     .at(0)
                     .toObject()
                     .contains(QStringLiteral("permission")));
        // An account outside the collection gets an empty list rather than an error, so a client
        // can treat having no shares as an ordinary answer.
        QCOMPARE(await(fixture.api().shared(tokenOf(fixture, team.nour)))
                     .object()
                     .value(QStringLiteral("collections"))
                     .toArray()
                     .size(),
                 0);
    }

    // Without a key pair the answer still has its usual members: `keys` is an explicit null and
    // `collections` an empty array.
    void accountWithoutKeyPairSeesNothing()
    {
        DevServerFixture fixture;
        const server::ProvisionedAccount solo = fixture.addAccount(
            QStringLiteral("solo@example.com"), [](server::NewAccount& options) { options.keyPair = false; });
        const QJsonObject shared = await(fixture.api().shared(tokenOf(fixture, solo))).object();
        QCOMPARE(shared.value(QStringLiteral("keys")), QJsonValue(QJsonValue::Null));
        QCOMPARE(shared.value(QStringLiteral("collections")).toArray().size(), 0);
    }

    // Each refused row differs from the "editor" row in a single column, so the expected code can
    // be traced to that one input. Keep this when adding rows, or two refusals may compete and the
    // test would depend on the order of the server's checks.
    void writesFollowPermissions_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<qint64>("keyVersion");
        QTest::addColumn<qint64>("baseVersion");
        QTest::addColumn<bool>("billingActive");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("editor") << QStringLiteral("amal") << qint64(1) << qint64(1) << true << 200 << QString();
        QTest::newRow("manager") << QStringLiteral("owner") << qint64(1) << qint64(1) << true << 200 << QString();
        QTest::newRow("reader") << QStringLiteral("reem") << qint64(1) << qint64(1) << true << 403
                                << QStringLiteral("forbidden");
        QTest::newRow("no permission") << QStringLiteral("sami") << qint64(1) << qint64(1) << true << 403
                                       << QStringLiteral("forbidden");
        QTest::newRow("not a member") << QStringLiteral("nour") << qint64(1) << qint64(1) << true << 404
                                      << QStringLiteral("not_found");
        QTest::newRow("billing inactive")
            << QStringLiteral("amal") << qint64(1) << qint64(1) << false << 402 << QStringLiteral("billing_required");
        QTest::newRow("old key") << QStringLiteral("amal") << qint64(0) << qint64(1) << true << 409
                                 << QStringLiteral("stale_key");
        QTest::newRow("stale item") << QStringLiteral("amal") << qint64(1) << qint64(0) << true << 409
                                    << QStringLiteral("version_conflict");
    }
    void writesFollowPermissions()
    {
        QFETCH(QString, writer);
        QFETCH(qint64, keyVersion);
        QFETCH(qint64, baseVersion);
        QFETCH(bool, billingActive);
        QFETCH(int, status);
        QFETCH(QString, code);
        DevServerFixture fixture;
        const Team team(fixture);
        // Set after Team is built and before the write, so provisioning is the same for every row
        // and billing affects just the request under test.
        fixture.provisioner().setBillingActive(team.collection.organisationId, billingActive);
        // Any name not listed falls through to Nour, so a new account in the `writer` column needs
        // its own branch.
        const server::ProvisionedAccount& account = writer == QStringLiteral("amal")    ? team.amal
                                                    : writer == QStringLiteral("owner") ? team.owner
                                                    : writer == QStringLiteral("reem")  ? team.reem
                                                    : writer == QStringLiteral("sami")  ? team.sami
                                                                                        : team.nour;
        const engine::ApiResult result =
            write(fixture, tokenOf(fixture, account), team.collection, team.itemId, keyVersion, baseVersion);
        if (status == 200) {
            QVERIFY2(result.ok, qPrintable(result.code));
            QCOMPARE(result.object().value(QStringLiteral("version")).toInteger(), 2);
            // Reem reads the result, not the writer: a change by Amal or the owner must open for
            // another member. The item goes from version 1 to 2 on the way.
            const QList<test::OpenedCollection> seen = test::openSharedAnswer(
                await(fixture.api().shared(tokenOf(fixture, team.reem))).object(), team.reem.vaultKey);
            QCOMPARE(seen.at(0).itemNames, QStringList{QStringLiteral("edited")});
        } else {
            QCOMPARE(result.status, status);
            QCOMPARE(result.code, code);
        }
    }

    // Follows one item through its life: base 0 creates it at version 1, a delete based on 0
    // conflicts, a delete based on 1 succeeds, and repeating that delete finds nothing.
    void newItemsAndDeletes()
    {
        DevServerFixture fixture;
        const Team team(fixture);
        const QString token = tokenOf(fixture, team.amal);
        const QString created = crypto::newItemId();
        QCOMPARE(
            write(fixture, token, team.collection, created, 1, 0).object().value(QStringLiteral("version")).toInteger(),
            1);
        QCOMPARE(await(fixture.api().deleteSharedItem(token, team.collection.id, created, 0)).code,
                 QStringLiteral("version_conflict"));
        QVERIFY(await(fixture.api().deleteSharedItem(token, team.collection.id, created, 1)).ok);
        const engine::ApiResult gone = await(fixture.api().deleteSharedItem(token, team.collection.id, created, 1));
        QCOMPARE(gone.status, 404);
        QCOMPARE(gone.code, QStringLiteral("not_found"));
        // The version is the right one, so the refusal comes from Reem's READ permission alone.
        QCOMPARE(
            await(fixture.api().deleteSharedItem(tokenOf(fixture, team.reem), team.collection.id, team.itemId, 1)).code,
            QStringLiteral("forbidden"));
    }

    void rotatedKeyReachesMembers()
    {
        DevServerFixture fixture;
        Team team(fixture);
        // Reem and Sami are left out of the list of members for the new key. The test goes on as
        // Amal, who is in it.
        fixture.provisioner().rotateKey(team.collection, {team.owner, team.amal});
        const QString token = tokenOf(fixture, team.amal);
        const QList<test::OpenedCollection> seen =
            test::openSharedAnswer(await(fixture.api().shared(token)).object(), team.amal.vaultKey);
        QCOMPARE(seen.at(0).keyVersion, 2);
        QCOMPARE(seen.at(0).name, QStringLiteral("العائلة"));
        // The collection name opens under the new key, but no item name is listed until the item
        // has been sealed and written again.
        QCOMPARE(seen.at(0).itemNames, QStringList());
        // Both writes use base version 1, so the rotation has not moved the item's version. The
        // first claims key version 1 and is refused, the second claims 2 and is accepted.
        QCOMPARE(write(fixture, token, team.collection, team.itemId, 1, 1).code, QStringLiteral("stale_key"));
        QVERIFY(write(fixture, token, team.collection, team.itemId, 2, 1).ok);
    }
};

QTEST_GUILESS_MAIN(TestDevServerSharing)
#include "TestDevServerSharing.moc"
