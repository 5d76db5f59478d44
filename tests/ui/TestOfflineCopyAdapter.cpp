// The offline copy adapter over the real cache file and the real preference store.

#include "bridge/OfflineCopyAdapter.h"
#include "engine/OfflineCopyRecord.h"
#include "host/CacheFile.h"
#include "tests/ui/CaughtError.h"
#include "tests/ui/HostFixture.h"
#include "ui/context/PreferenceStore.h"
#include "ui/context/Preferences.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using tamrel::bridge::OfflineCopyAdapter;
using tamrel::engine::OfflineCopy;
using tamrel::test::storeFailureOf;
using tamrel::ui::Preferences;
using tamrel::ui::PreferenceStore;

namespace {

// The tests write this key directly, so they can store any text, including values that are neither
// "on" nor "off".
const QString kPreference = QStringLiteral("tamrel.offlineCopy");

// A small valid copy. Folders are left unset, which savedCopyLoadsBack expects to get back as
// null, and the empty items list is what keyPartIsReadFromTheStartOfTheFile replaces.
OfflineCopy sampleCopy()
{
    OfflineCopy copy;
    copy.deviceId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    copy.email = QStringLiteral("a@b.c");
    copy.revision = 7;
    // The key material is filler, one letter repeated and encoded as Base64. That is enough
    // because nothing here decrypts it.
    copy.vaultKey =
        QJsonObject{{QStringLiteral("wrappedVaultKey"), QString::fromLatin1(QByteArray(48, 'k').toBase64())},
                    {QStringLiteral("wrapIv"), QString::fromLatin1(QByteArray(12, 'i').toBase64())},
                    {QStringLiteral("wrapTag"), QString::fromLatin1(QByteArray(16, 't').toBase64())},
                    {QStringLiteral("kdfSalt"), QString::fromLatin1(QByteArray(16, 's').toBase64())},
                    {QStringLiteral("kdfParams"), QJsonObject{{QStringLiteral("memoryKib"), 19456},
                                                              {QStringLiteral("iterations"), 2},
                                                              {QStringLiteral("parallelism"), 1}}}};
    return copy;
}

} // namespace

// Drives the adapter through its coroutines, waiting for each with QCoro::waitFor, and compares
// what it returns with the file on disk. One host and one adapter, created in initTestCase, serve
// all tests; init clears the preference and the cached file in between, so no test sees another's
// copy. Helpers read and write the file directly, behind the adapter, to check what was saved and
// to plant damaged content. Everything is kept below a temporary home folder.
class TestOfflineCopyAdapter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Declared before the adapter and so destroyed after it, because the adapter is built on this
    // host's bridge. The temporary folder comes first and outlives both.
    std::unique_ptr<tamrel::test::HostFixture> m_host;
    std::unique_ptr<OfflineCopyAdapter> m_cache;

    QString cachePath() const { return m_host->cache.folder() + QStringLiteral("/vault-cache.json"); }
    // A file that is missing or cannot be opened reads as empty bytes.
    QByteArray fileText() const
    {
        QFile file(cachePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeFile(const QByteArray& text)
    {
        // The folder may not exist before the first save. A failed QVERIFY leaves only this
        // helper: the test is marked as failed, but its caller goes on.
        QVERIFY(QDir().mkpath(m_host->cache.folder()));
        QFile file(cachePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // A valid record with one top-level member changed or added.
    static QByteArray editedCopy(const QString& key, const QJsonValue& value)
    {
        // Passing through QJsonObject sorts the keys by name, so the result is valid but ordered
        // differently from what the adapter writes. keyPartOfOtherFiles relies on that.
        QJsonObject record = QJsonDocument::fromJson(tamrel::engine::offlineCopyJson(sampleCopy())).object();
        record.insert(key, value);
        return QJsonDocument(record).toJson();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Both variables must be set before the host is created and the preferences are first
        // used, so that the paths lead into the temporary folder and not to the user's own data.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        m_host = std::make_unique<tamrel::test::HostFixture>(QStringLiteral("cache"));
        // The preference is handed over as a function, not as a value, so the adapter can ask
        // again at every call.
        m_cache = std::make_unique<OfflineCopyAdapter>(m_host->bridge, &Preferences::offlineCopy);
    }

    // Qt Test calls this before every test and every data row.
    void init()
    {
        PreferenceStore::remove(kPreference);
        // Deleting must succeed when there is no file as well, since the first run starts with an
        // empty home.
        QVERIFY(QCoro::waitFor(m_host->bridge.call(QStringLiteral("cache_delete"))).ok);
    }

    void preference_data()
    {
        QTest::addColumn<QString>("stored"); // "<unset>": never written
        QTest::addColumn<bool>("enabled");
        QTest::newRow("unset") << "<unset>" << true;
        QTest::newRow("on") << "on" << true;
        QTest::newRow("off") << "off" << false;
        // Only the exact text "off" switches the copy off; another case or an empty value leaves
        // it on, like a preference never set.
        QTest::newRow("Off") << "Off" << true;
        QTest::newRow("empty") << "" << true;
    }

    void preference()
    {
        QFETCH(QString, stored);
        QFETCH(bool, enabled);
        // The marker keeps "never written" apart from an empty stored text; init has already
        // removed the key.
        if (stored != QStringLiteral("<unset>"))
            PreferenceStore::setValue(kPreference, stored);
        QCOMPARE(Preferences::offlineCopy(), enabled);
    }

    void savedCopyLoadsBack()
    {
        QVERIFY(!QCoro::waitFor(m_cache->load()));
        QCoro::waitFor(m_cache->save(sampleCopy()));
        // Pins the compact form and the order of the first keys. The order matters because
        // loadKeyPart works from the start of the file.
        QVERIFY(fileText().startsWith("{\"format\":1,\"deviceId\":"));

        const auto loaded = QCoro::waitFor(m_cache->load());
        QVERIFY(loaded);
        QCOMPARE(loaded->deviceId, sampleCopy().deviceId);
        QCOMPARE(loaded->revision, 7);
        QCOMPARE(loaded->vaultKey, sampleCopy().vaultKey);
        QVERIFY(loaded->folders.isNull());
    }

    void preferenceIsReadAtEveryCall()
    {
        QCoro::waitFor(m_cache->save(sampleCopy()));
        const QByteArray written = fileText();

        PreferenceStore::setValue(kPreference, QStringLiteral("off"));
        // The file is still there; it is the preference that hides it.
        QVERIFY(!QCoro::waitFor(m_cache->load()));
        OfflineCopy changed = sampleCopy();
        changed.revision = 8;
        QCoro::waitFor(m_cache->save(changed));
        // Saving while switched off leaves the file byte for byte as it was, so revision 8 is not
        // stored.
        QCOMPARE(fileText(), written);

        PreferenceStore::setValue(kPreference, QStringLiteral("on"));
        // Switched on again, the old file is visible once more with revision 7.
        QCOMPARE(QCoro::waitFor(m_cache->load())->revision, 7);

        // Clearing ignores the preference.
        PreferenceStore::setValue(kPreference, QStringLiteral("off"));
        QCoro::waitFor(m_cache->clear());
        QVERIFY(!QFile::exists(cachePath()));
    }

    void invalidCopyLoadsAsNothing_data()
    {
        QTest::addColumn<QByteArray>("text");
        // A member that the format does not know makes the whole copy invalid; it is not skipped.
        QTest::newRow("extra top-level field") << editedCopy(QStringLiteral("shared"), QJsonArray());
        QTest::newRow("format 2") << editedCopy(QStringLiteral("format"), 2);
        QTest::newRow("negative revision") << editedCopy(QStringLiteral("revision"), -1);
        QTest::newRow("not JSON") << QByteArray("vault");
        // The byte 0xff cannot occur in UTF-8 text.
        QTest::newRow("not UTF-8") << QByteArray("{\"format\":1,\"email\":\"\xff\"}");
    }

    void invalidCopyLoadsAsNothing()
    {
        QFETCH(QByteArray, text);
        // The valid copy takes the same route through editedCopy, so a refusal below comes from
        // the edit and not from the changed key order or spacing.
        writeFile(editedCopy(QStringLiteral("format"), 1));
        QVERIFY(QCoro::waitFor(m_cache->load())); // the unedited record itself is valid
        writeFile(text);
        QVERIFY(!QCoro::waitFor(m_cache->load()));
    }

    // The key part comes from the start of the file: items that could not even be read (not UTF-8 here)
    // do not keep the vault-key record from checking a password. The whole copy still refuses them.
    void keyPartIsReadFromTheStartOfTheFile()
    {
        QByteArray text = tamrel::engine::offlineCopyJson(sampleCopy());
        // replace does nothing when the text is not found, so without this check the test could
        // run on an undamaged copy.
        QVERIFY(text.contains("\"items\":[]"));
        // The filler is twice as long as the start that is read, so the bad byte lies well beyond
        // it.
        text.replace("\"items\":[]",
                     "\"items\":[\"" + QByteArray(2 * tamrel::host::CacheFile::startBytes, 'x') + "\xff\"]");
        writeFile(text);

        const auto part = QCoro::waitFor(m_cache->loadKeyPart());
        QVERIFY(part);
        // Tells the caller that this part says nothing about the items.
        QVERIFY(part->itemsUnread);
        QCOMPARE(part->deviceId, sampleCopy().deviceId);
        QCOMPARE(part->revision, 7);
        QCOMPARE(part->vaultKey, sampleCopy().vaultKey);
        QVERIFY(!QCoro::waitFor(m_cache->load()));
    }

    // A copy whose start does not hold all that comes before the items is read whole.
    void keyPartOfOtherFiles_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("itemsUnread");
        // All that comes before the items is enough, so they count as unread although this file is
        // short.
        QTest::newRow("as written") << tamrel::engine::offlineCopyJson(sampleCopy()) << true << true;
        // Sorted keys put "items" before "revision" and "vaultKey".
        QTest::newRow("keys in another order") << editedCopy(QStringLiteral("format"), 1) << true << false;
        // The wrong format stands before the items, so the start alone is enough to refuse the
        // copy.
        QTest::newRow("format 2 before the items")
            << tamrel::engine::offlineCopyJson(sampleCopy()).replace("\"format\":1", "\"format\":2") << false << false;
        QTest::newRow("not a copy") << QByteArray("[]") << false << false;
    }

    void keyPartOfOtherFiles()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, found);
        QFETCH(bool, itemsUnread);
        writeFile(text);
        const auto part = QCoro::waitFor(m_cache->loadKeyPart());
        QCOMPARE(part.has_value(), found);
        // Rows that expect nothing have no part to look into and end here.
        if (part) {
            QCOMPARE(part->itemsUnread, itemsUnread);
            QCOMPARE(part->vaultKey, sampleCopy().vaultKey);
        }
    }

    void failedWriteReachesTheCaller()
    {
        // A directory where the file belongs makes the rename fail.
        QVERIFY(QDir().mkpath(cachePath() + QStringLiteral("/occupied")));
        QCOMPARE(storeFailureOf(m_cache->save(sampleCopy())), QStringLiteral("cache_write"));
        QCOMPARE(storeFailureOf(m_cache->clear()), QStringLiteral("cache_delete"));
        // Left in place, the directory would also make the cache_delete in init fail for a test
        // that runs later.
        QVERIFY(QDir(cachePath()).removeRecursively());
    }
};

// QCoro::waitFor runs an event loop, so a QCoreApplication must exist; this macro creates one
// without a GUI.
QTEST_GUILESS_MAIN(TestOfflineCopyAdapter)
#include "TestOfflineCopyAdapter.moc"
