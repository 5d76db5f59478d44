/*
 * Runs section edits through the engine against a scripted server and checks the requests sent,
 * the state kept in memory and the offline copy. Answers are queued on f.server before an edit is
 * awaited and used up in that order, so a script has to follow the engine's own steps: read the
 * stored list, apply the edit to it, write the result with the version it was read at. After a
 * version conflict the engine reads and writes once more. The helpers seal records as the server
 * would hold them and open what a PUT carried, so tests compare plain lists.
 */
#include "crypto/Encoding.h"
#include "crypto/SectionList.h"
#include "crypto/provision/ContentKeys.h"
#include "engine/VaultEngine.h"

#include "tests/support/EngineErrorText.h"
#include "tests/support/EngineFixture.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace tamrel;
using namespace tamrel::engine;
using namespace tamrel::test;
using namespace Qt::StringLiterals;
using crypto::Section;
using crypto::SectionEdit;
using crypto::SectionList;

namespace {

// The ids are lower case because the engine's answer is compared with them after an edit that
// names the same id in capitals.
const QString kWorkId = u"6ba7b810-9dad-41d1-80b4-00c04fd430c8"_s;
const QString kHomeId = u"6ba7b811-9dad-41d1-80b4-00c04fd430c8"_s;
const QString kTravelId = u"6ba7b812-9dad-41d1-80b4-00c04fd430c8"_s;
const QString kGetFolders = u"GET /api/vault/folders"_s;
const QString kPutFolders = u"PUT /api/vault/folders"_s;

const Section kWork{kWorkId, u"Work"_s};
const Section kHome{kHomeId, u"Home"_s};
const Section kTravel{kTravelId, u"Travel"_s};

// Builds the record a server would hold for this list. The default key is the account's own vault
// key; pass another key to get a record that looks right but that the account cannot open.
QJsonObject folderRecord(const SectionList& sections, qint64 version,
                         const crypto::KeyHandle& key = account().provisioned.vaultKey)
{
    const crypto::EncryptedEnvelope sealed = crypto::folders::seal(key, sections);
    return {{u"ciphertext"_s, crypto::bytesToBase64(sealed.ciphertext)},
            {u"iv"_s, crypto::bytesToBase64(sealed.iv)},
            {u"tag"_s, crypto::bytesToBase64(sealed.tag)},
            {u"version"_s, version}};
}

// What a PUT asked the server to store, opened as this account would open it.
SectionList sentSections(const FetchRequest& request)
{
    const QJsonObject body = ScriptedServer::bodyOf(request);
    const crypto::EncryptedEnvelope envelope{crypto::base64ToBytes(body.value(u"iv"_s).toString()),
                                             crypto::base64ToBytes(body.value(u"ciphertext"_s).toString()),
                                             crypto::base64ToBytes(body.value(u"tag"_s).toString())};
    const std::optional<QJsonValue> opened = crypto::folders::open(account().provisioned.vaultKey, envelope);
    // A body that does not open, or opens to something that fails validation, comes out as an
    // empty list, so a comparison with real sections fails instead of crashing.
    return crypto::validateSectionList(opened.value_or(QJsonValue())).value_or(SectionList());
}

qint64 sentBaseVersion(const FetchRequest& request)
{
    return ScriptedServer::bodyOf(request).value(u"baseVersion"_s).toInteger();
}

SectionEdit add(const QString& id, const QString& name)
{
    return {SectionEdit::Kind::Add, id, name};
}

} // namespace

class TestSections : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void anEditIsToldAsAVaultChange()
    {
        Fixture f;
        VaultEngine& vault = f.startUnlocked();
        QSignalSpy changes(&vault, &VaultEngine::vaultChanged);
        // The first answer is for the read and says that no list is stored yet; the second is what
        // the server returns for the write, with the stored record in it.
        f.server.ok(foldersAnswer()).ok(foldersAnswer(folderRecord({kWork}, 1)));
        QVERIFY(run(vault.editSections(add(kWorkId, u"Work"_s))).ok());
        QCOMPARE(changes.size(), 1);
        // An edit the server refuses changes nothing.
        f.server.fail(503, u"unavailable"_s);
        QVERIFY(!run(vault.editSections(add(kHomeId, u"Home"_s))).ok());
        QCOMPARE(changes.size(), 1);
    }

    void firstAddWritesOverNothing()
    {
        Fixture f;
        VaultEngine& vault = f.startUnlocked();
        QVERIFY(run(vault.sections()).isEmpty());
        // Counted after the unlock and the first read, so that the difference below belongs to the
        // edit alone.
        const int savesBefore = f.cache->saves;
        const QJsonObject stored = folderRecord({kWork}, 1);
        f.server.ok(foldersAnswer()).ok(foldersAnswer(stored));

        // The capitals and the outer spaces must be gone in the result, which has to equal kWork
        // exactly.
        const SectionsResult result = run(vault.editSections(add(kWorkId.toUpper(), u"  Work "_s)));
        QVERIFY2(result.ok(), qPrintable(test::errorKeyOf(result)));
        QCOMPARE(result.value(), SectionList({kWork}));
        QCOMPARE(f.paths(), QStringList({kGetFolders, kPutFolders}));
        QCOMPARE(sentBaseVersion(f.server.lastRequest()), 0);
        QCOMPARE(sentSections(f.server.lastRequest()), SectionList({kWork}));
        // The state keeps the sealed record from the server's answer, not the list, and the same
        // record goes to the offline copy in a single save.
        QCOMPARE(f.unlocked()->folders, QJsonValue(stored));
        QCOMPARE(run(vault.sections()), SectionList({kWork}));
        QCOMPARE(f.cache->saves, savesBefore + 1);
        QCOMPARE(f.cache->copy->folders, QJsonValue(stored));
    }

    void aConflictReappliesTheEditToTheNewerList()
    {
        Fixture f;
        VaultEngine& vault = f.startUnlocked(itemsAnswer(), sharedAnswer(), foldersAnswer(folderRecord({kHome}, 3)));
        // Another device added "Travel" between this device's read and write.
        f.server.ok(foldersAnswer(folderRecord({kHome}, 3)))
            .fail(409, u"version_conflict"_s)
            .ok(foldersAnswer(folderRecord({kHome, kTravel}, 4)))
            .ok(foldersAnswer(folderRecord({kHome, kTravel, kWork}, 5)));

        const SectionsResult result = run(vault.editSections(add(kWorkId, u"Work"_s)));
        QVERIFY2(result.ok(), qPrintable(test::errorKeyOf(result)));
        QCOMPARE(result.value(), SectionList({kHome, kTravel, kWork}));
        QCOMPARE(f.paths(), QStringList({kGetFolders, kPutFolders, kGetFolders, kPutFolders}));
        // The second write starts from the second read: base 4 rather than 3, with Work placed
        // after Travel. Sending the first result again would drop the section the other device
        // added.
        QCOMPARE(sentBaseVersion(f.server.requests().at(1)), 3);
        QCOMPARE(sentBaseVersion(f.server.requests().at(3)), 4);
        QCOMPARE(sentSections(f.server.requests().at(3)), SectionList({kHome, kTravel, kWork}));
    }

    void twoConflictsInARowGiveUp()
    {
        Fixture f;
        VaultEngine& vault = f.startUnlocked();
        f.server.ok(foldersAnswer(folderRecord({kHome}, 3)))
            .fail(409, u"version_conflict"_s)
            .ok(foldersAnswer(folderRecord({kHome, kTravel}, 4)))
            .fail(409, u"version_conflict"_s);

        const SectionsResult result = run(vault.editSections(add(kWorkId, u"Work"_s)));
        QVERIFY(!result.ok());
        QCOMPARE(result.error(), engine::EngineError::VersionConflict);
        // Two reads and two writes, and no third round: a list that keeps changing must not hold
        // the edit in a loop.
        QCOMPARE(f.server.requests().size(), 4);
        QCOMPARE(f.server.pendingAnswers(), 0);
    }

    void anUnreadableStoredListIsNeverOverwritten_data()
    {
        QTest::addColumn<QJsonObject>("record");
        // The first record cannot be opened with the account's vault key. The second opens, but
        // two of its sections share kHomeId, so the list inside is refused.
        QTest::newRow("sealed under another key") << folderRecord({kHome}, 3, crypto::provision::newContentKey(false));
        QTest::newRow("fails validation") << folderRecord({kHome, Section{kHomeId, u"Again"_s}}, 3);
    }

    void anUnreadableStoredListIsNeverOverwritten()
    {
        QFETCH(QJsonObject, record);
        Fixture f;
        VaultEngine& vault = f.startUnlocked(itemsAnswer(), sharedAnswer(), foldersAnswer(record));
        // Reading shows an unreadable list as empty, so an edit cannot rely on that answer; it has
        // to tell the two cases apart.
        QVERIFY(run(vault.sections()).isEmpty());

        // Starting from an empty list here would replace the user's sections with one new section.
        f.server.ok(foldersAnswer(record));
        const SectionsResult result = run(vault.editSections(add(kWorkId, u"Work"_s)));
        QVERIFY(!result.ok());
        QCOMPARE(result.error(), engine::EngineError::Failed);
        QCOMPARE(f.paths(), QStringList({kGetFolders}));
    }

    void refusesBeforeAsking_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("error");
        QTest::newRow("locked") << u"locked"_s << u"error"_s;
        QTest::newRow("signed out") << u"signed-out"_s << u"signed_out"_s;
        QTest::newRow("offline") << u"offline"_s << u"offline"_s;
        QTest::newRow("section list not in use") << u"no folders"_s << u"error"_s;
    }

    void refusesBeforeAsking()
    {
        QFETCH(QString, setup);
        QFETCH(QString, error);
        Fixture f;
        const QJsonObject stored = folderRecord({kHome}, 3);
        if (setup == u"no folders"_s)
            f.folders = false;
        // The row without folders takes the last branch as well, although a list is stored there,
        // so the empty answer at the end comes from f.folders and not from a lack of data.
        VaultEngine& vault = setup == u"locked"_s       ? f.startLocked()
                             : setup == u"signed-out"_s ? f.start()
                             : setup == u"offline"_s
                                 ? f.startOffline(itemsAnswer().value(u"items"_s).toArray(), 7, stored)
                                 : f.startUnlocked(itemsAnswer(), sharedAnswer(), foldersAnswer(stored));

        const SectionsResult result = run(vault.editSections(add(kWorkId, u"Work"_s)));
        QCOMPARE(test::errorKeyOf(result), error);
        QVERIFY(f.server.requests().isEmpty());
        // Reading goes on working on what the copy holds.
        QCOMPARE(run(vault.sections()), setup == u"offline"_s ? SectionList({kHome}) : SectionList());
    }

    void failuresWhileEditing_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("requests");
        // The last column tells how far the edit got: 1 means that it ended with the read, 2 that
        // the write was sent.
        QTest::newRow("rename of an unknown section") << u"rename unknown"_s << u"not_found"_s << 1;
        QTest::newRow("read refused, session revoked") << u"read 401"_s << u"signed_out"_s << 1;
        QTest::newRow("read rate limited") << u"read 429"_s << u"rate_limited"_s << 1;
        QTest::newRow("locked while reading") << u"lock"_s << u"error"_s << 1;
        QTest::newRow("write without a connection") << u"write drop"_s << u"network"_s << 2;
        QTest::newRow("write refused, session revoked") << u"write 401"_s << u"signed_out"_s << 2;
        QTest::newRow("write fails otherwise") << u"write 500"_s << u"error"_s << 2;
    }

    void failuresWhileEditing()
    {
        QFETCH(QString, script);
        QFETCH(QString, error);
        QFETCH(int, requests);
        Fixture f;
        VaultEngine& vault = f.startUnlocked();
        const QJsonObject current = foldersAnswer(folderRecord({kHome}, 3));
        SectionEdit edit = add(kWorkId, u"Work"_s);
        if (script == u"read 401"_s) {
            f.server.fail(401, u"unauthorized"_s);
        } else if (script == u"read 429"_s) {
            f.server.fail(429, u"slow_down"_s);
        } else if (script == u"lock"_s) {
            // The callback locks the vault while the read is under way. The read itself succeeds,
            // yet the edit must not go on to write for a state that has been left.
            f.server.ok(current, [&vault] { vault.lock(); });
        } else {
            f.server.ok(current);
            // Travel is not in the list just queued, which the engine can tell only after reading
            // it; hence one request and no write.
            if (script == u"rename unknown"_s)
                edit = {SectionEdit::Kind::Rename, kTravelId, u"Trips"_s};
            else if (script == u"write drop"_s)
                f.server.dropConnection();
            else if (script == u"write 401"_s)
                f.server.fail(401, u"unauthorized"_s);
            else
                f.server.fail(500, u"internal"_s);
        }

        const SectionsResult result = run(vault.editSections(edit));
        QVERIFY(!result.ok());
        QCOMPARE(test::errorKeyOf(result), error);
        QCOMPARE(f.server.requests().size(), requests);
        if (error == u"signed_out"_s)
            QCOMPARE(vault.status().state, engine::SessionState::SignedOut);
    }
};

QTEST_GUILESS_MAIN(TestSections)
#include "TestSections.moc"
