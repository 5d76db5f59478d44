// The encrypted export file: what it holds comes back as it left, and nothing else opens.

#include "exchange/ImportFormat.h"
#include "exchange/ImportPlan.h"
#include "exchange/TamrelExport.h"

#include "crypto/Encoding.h"
#include "crypto/EncryptedEnvelope.h"
#include "crypto/ExportKey.h"
#include "engine/ItemRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tamrel;
using namespace tamrel::exchange;
using namespace Qt::Literals::StringLiterals;

namespace {

// The cost parameters the test files are written with. The first, 19456, is the memory cost in KiB
// that writesTheVersionedWrapper reads back from the wrapper, so the two must change together.
const crypto::KdfParams kCheap{19456, 2, 1};
// The "ä" matters: the "wrong password" row differs from this only by a plain "a", so the key must
// depend on that one letter.
const QString kPassword = u"export pässword"_s;
// Serves both as the login's folderId and as the id of the section "Work", which ties the two
// together in the export.
const QString kWork = u"6f1c2d3e-4a5b-4c6d-8e7f-8091a2b3c4d5"_s;

// Each record goes through parseItem and back to toRecord, so it has the engine's own form before
// the round trip compares against it. The values are picked to strain the encoding: quotes inside
// a password, an Arabic name. The section "Empty" holds no item, which shows that sections travel
// by themselves and not only through their items.
ExportContent sample()
{
    QJsonObject login = engine::blankItem(engine::ItemKind::Login).toRecord();
    login.insert(u"name"_s, u"Mail"_s);
    login.insert(u"username"_s, u"amal"_s);
    login.insert(u"password"_s, u"s3cret \"quoted\""_s);
    login.insert(u"totpSecret"_s, u"JBFHX9CSUMMI2IFV"_s);
    login.insert(u"favorite"_s, true);
    login.insert(u"importance"_s, u"sensitive"_s);
    login.insert(u"icon"_s, u"mail"_s);
    login.insert(u"folderId"_s, kWork);
    QJsonObject card = engine::blankItem(engine::ItemKind::Card).toRecord();
    card.insert(u"name"_s, u"بطاقة"_s);
    card.insert(u"number"_s, u"4111111111111111"_s);
    card.insert(u"expiry"_s, u"03/27"_s);
    card.insert(u"cvv"_s, u"123"_s);
    card.insert(u"holder"_s, u"Amal"_s);
    QJsonObject bank = engine::blankItem(engine::ItemKind::Bank).toRecord();
    bank.insert(u"name"_s, u"Savings"_s);
    bank.insert(u"iban"_s, u"DE89370400440532013000"_s);
    bank.insert(u"swift"_s, u"COBADEFF"_s);
    return {{engine::parseItem(login)->toRecord(), engine::parseItem(card)->toRecord(),
             engine::parseItem(bank)->toRecord()},
            {{kWork, u"Work"_s}, {u"7f1c2d3e-4a5b-4c6d-8e7f-8091a2b3c4d5"_s, u"Empty"_s}}};
}

// Text that isn't a JSON object gives an empty object here, so a broken file shows up as missing
// members in the checks that follow.
QJsonObject wrapperOf(const QByteArray& file)
{
    return QJsonDocument::fromJson(file).object();
}

// Changes one member and leaves the others as written, so a refusal can be put down to that
// member. An undefined value removes it.
QByteArray withMember(const QByteArray& file, const QString& key, const QJsonValue& value)
{
    QJsonObject wrapper = wrapperOf(file);
    if (value.isUndefined())
        wrapper.remove(key);
    else
        wrapper.insert(key, value);
    return QJsonDocument(wrapper).toJson();
}

// Opening takes two stages: parseTamrelExport works without the password, openTamrelExport needs
// it. An error from either comes back in the same form, so the tests need not know which stage
// refused.
std::variant<ImportSource, ImportError> open(const QByteArray& file, const QString& password = kPassword)
{
    std::variant<TamrelExportFile, ImportError> parsed = parseTamrelExport(file);
    if (const auto* error = std::get_if<ImportError>(&parsed))
        return *error;
    return openTamrelExport(std::get<TamrelExportFile>(parsed), password);
}

} // namespace

class TestTamrelExport : public QObject
{
    Q_OBJECT

    QByteArray m_file;

private Q_SLOTS:
    // Qt Test runs this once before the test functions, which then share the file and only read
    // it.
    void initTestCase() { m_file = writeTamrelExport(sample(), kPassword, kCheap); }

    void writesTheVersionedWrapper()
    {
        const QJsonObject wrapper = wrapperOf(m_file);
        QCOMPARE(wrapper.value(u"format").toString(), u"tamrel-export"_s);
        QCOMPARE(wrapper.value(u"version").toInt(), 1);
        QCOMPARE(wrapper.value(u"kdf").toObject().value(u"memoryKib").toInt(), 19456);
        QCOMPARE(crypto::base64ToBytes(wrapper.value(u"salt").toString()).size(), 16);
        // The username and a section name stand in for the whole content: neither may be readable
        // in the file.
        QVERIFY(!m_file.contains("amal") && !m_file.contains("Work"));
        QCOMPARE(detectImportFormat(m_file), ImportFormat::Tamrel);
        // A fresh salt and IV every time.
        QVERIFY(wrapperOf(writeTamrelExport(sample(), kPassword, kCheap)).value(u"salt") != wrapper.value(u"salt"));
    }

    // Into an empty vault the file gives the same items and sections; only review marks never come back.
    void roundTripsIntoTheSameVault()
    {
        const std::variant<ImportSource, ImportError> opened = open(m_file);
        // QVERIFY leaves the function on failure, so the std::get below can't throw.
        QVERIFY(std::holds_alternative<ImportSource>(opened));
        const ImportSource& source = std::get<ImportSource>(opened);
        QCOMPARE(source.sections, (QStringList{u"Work"_s, u"Empty"_s}));
        const ImportPlan plan = planImport(source, {});
        QCOMPARE(plan.newSections, (QStringList{u"Work"_s, u"Empty"_s}));
        QCOMPARE(plan.items.size(), 3);
        const ExportContent original = sample();
        // Items are compared by position, so their order must survive too. The size check above
        // keeps the index in range.
        for (qsizetype i = 0; i < plan.items.size(); ++i) {
            QJsonObject expected = original.items[i];
            // The plan gives an item's section by name, so folderId is left out on both sides; the
            // login's section is checked after the loop.
            expected.remove(u"folderId"_s);
            QJsonObject got = plan.items[i].record;
            got.remove(u"folderId"_s);
            QCOMPARE(got, expected);
        }
        QCOMPARE(plan.items[0].section, u"Work"_s);
    }

    // Each row holds a file, the password to try and the error key expected. The rows start from
    // one valid file, apart from the one that isn't JSON at all.
    void refusesWhatDoesNotOpen_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("key");
        const QByteArray file = writeTamrelExport(sample(), kPassword, kCheap);
        QTest::newRow("wrong password") << file << u"export password"_s << u"wrong_password"_s;
        QByteArray sealed = crypto::base64ToBytes(wrapperOf(file).value(u"data").toString());
        // Flipping one bit after decoding keeps the Base64 valid, so the damage appears only when
        // the data is opened. The key expected is the same as for a wrong password.
        sealed[3] = char(sealed[3] ^ 1);
        QTest::newRow("changed data") << withMember(file, u"data"_s, crypto::bytesToBase64(sealed)) << kPassword
                                      << u"wrong_password"_s;
        QTest::newRow("not JSON") << "name,url\n"_ba << kPassword << u"tamrel_file_invalid"_s;
        QTest::newRow("other format") << withMember(file, u"format"_s, u"other"_s) << kPassword
                                      << u"tamrel_file_invalid"_s;
        QTest::newRow("version 2") << withMember(file, u"version"_s, 2) << kPassword << u"tamrel_file_version"_s;
        // Twelve Base64 characters with one pad decode to 8 bytes, where the writer produces 16.
        QTest::newRow("salt of 8 bytes") << withMember(file, u"salt"_s, u"AAAAAAAAAAA="_s) << kPassword
                                         << u"tamrel_file_invalid"_s;
        QTest::newRow("iv not Base64") << withMember(file, u"iv"_s, u"@@@"_s) << kPassword << u"tamrel_file_invalid"_s;
        QTest::newRow("no data") << withMember(file, u"data"_s, QJsonValue::Undefined) << kPassword
                                 << u"tamrel_file_invalid"_s;
        QJsonObject greedy = wrapperOf(file).value(u"kdf").toObject();
        // 4194304 KiB is 4 GiB. The file must be refused for asking, not after the memory has been
        // spent.
        greedy.insert(u"memoryKib"_s, 4194304);
        QTest::newRow("memory cost beyond bounds")
            << withMember(file, u"kdf"_s, greedy) << kPassword << u"tamrel_file_invalid"_s;
        QJsonObject fractional = wrapperOf(file).value(u"kdf").toObject();
        // JSON numbers may have fractions; 2.5 must be refused, not cut down to 2.
        fractional.insert(u"iterations"_s, 2.5);
        QTest::newRow("fractional iterations")
            << withMember(file, u"kdf"_s, fractional) << kPassword << u"tamrel_file_invalid"_s;

        // Sealed under the right key, but no export inside.
        const QByteArray salt = crypto::base64ToBytes(wrapperOf(file).value(u"salt").toString());
        // Same password, salt and cost as the file, hence the same key: decryption succeeds and
        // the refusal has to come from the check of the content.
        const crypto::KeyHandle key = crypto::deriveExportKey(kPassword, salt, kCheap);
        const crypto::EncryptedEnvelope envelope =
            crypto::sealEnvelope(key, "[1,2]", QByteArrayView(crypto::kExportContext));
        // The IV and the data are replaced together, since the new data opens only with the IV it
        // was sealed under.
        const QByteArray list = withMember(withMember(file, u"iv"_s, crypto::bytesToBase64(envelope.iv)), u"data"_s,
                                           crypto::bytesToBase64(crypto::joinSealed(envelope)));
        QTest::newRow("a list inside") << list << kPassword << u"tamrel_file_invalid"_s;
    }
    void refusesWhatDoesNotOpen()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, password);
        QFETCH(QString, key);
        const std::variant<ImportSource, ImportError> opened = open(file, password);
        QVERIFY(std::holds_alternative<ImportError>(opened));
        // The key is compared as well, so a file refused for the wrong reason fails the test.
        QCOMPARE(std::get<ImportError>(opened).key, key);
    }
};

QTEST_GUILESS_MAIN(TestTamrelExport)
#include "TestTamrelExport.moc"
