/*
 * Checks the encryption layer from the outside: published AES-GCM and HKDF vectors pin the
 * algorithms, and round trips pin the rules built on top of them. An envelope keeps IV, ciphertext
 * and tag apart, and opening it takes the same key and the same context bytes that sealed it.
 * Failures are compared as one string, a code followed by a message, so rewording either one
 * breaks these tests. The slots build whatever keys they need themselves, so no state passes from
 * one to the next.
 */
#include "crypto/Contexts.h"
#include "crypto/EncryptedEnvelope.h"
#include "crypto/Hkdf.h"
#include "crypto/provision/ContentKeys.h"

#include "tests/support/CryptoErrorText.h"

#include <QTest>

using namespace tamrel::crypto;
using tamrel::test::cryptoErrorOf;

namespace {

// QByteArray::fromHex skips characters that are not hex digits instead of failing, so a typing
// slip in a vector shows up later as a wrong length or value, not as an error here.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Turns fixed bytes into a key handle, which the published vectors need because newContentKey()
// takes no key bytes.
KeyHandle contentKeyFrom(const QByteArray& raw, bool extractable = false)
{
    return provision::importContentKey(SecretBytes::copyOf(raw), extractable);
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in `_data` fills a table first, and the
// slot of the same name without the suffix then runs once per row.
class TestEnvelope : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // McGrew & Viega, "The Galois/Counter Mode of Operation", test cases 13, 14 and 16 (256-bit keys).
    void opensPublishedGcmVectors_data()
    {
        // QFETCH looks columns up by name and type, and rows stream their values in column order,
        // so a change here must also be made in the rows and in the slot below.
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("iv");
        QTest::addColumn<QByteArray>("plaintext");
        QTest::addColumn<QByteArray>("aad");
        QTest::addColumn<QByteArray>("ciphertext");
        QTest::addColumn<QByteArray>("tag");
        QTest::newRow("case 13: empty") << QByteArray(32, '\0') << QByteArray(12, '\0') << QByteArray() << QByteArray()
                                        << QByteArray() << hex("530f8afbc74536b9a963b4f1c4cb738b");
        QTest::newRow("case 14: one block")
            << QByteArray(32, '\0') << QByteArray(12, '\0') << QByteArray(16, '\0') << QByteArray()
            << hex("cea7403d4d606b6e074ec5d3baf39d18") << hex("d0d1c8a799996bf0265b98b5d48ab919");
        // The plaintext is 60 bytes, three full blocks of 16 and one of 12, so this row covers a
        // partial last block as well as 20 bytes of additional data. Adjacent literals are joined
        // before hex() sees them, which is why a break may fall in the middle of a byte.
        QTest::newRow("case 16: with aad")
            << hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308")
            << hex("cafebabefacedbaddecaf888")
            << hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16"
                   "aedf5aa0de657ba637b39")
            << hex("feedfacedeadbeeffeedfacedeadbeefabaddad2")
            << hex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f"
                   "61e6393ba7a0abcc9f662")
            << hex("76fc6ece0f4e1768cddf8853bb2d551b");
    }

    void opensPublishedGcmVectors()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, iv);
        QFETCH(QByteArray, plaintext);
        QFETCH(QByteArray, aad);
        QFETCH(QByteArray, ciphertext);
        QFETCH(QByteArray, tag);
        const EncryptedEnvelope envelope{iv, ciphertext, tag};
        QCOMPARE(openEnvelope(contentKeyFrom(key), envelope, aad).view(), QByteArrayView(plaintext));

        // Flipping the lowest bit of the first tag byte is enough to make opening fail. This holds
        // for case 13 too, where there is neither plaintext nor additional data and the tag is all
        // there is to check.
        EncryptedEnvelope altered = envelope;
        altered.tag[0] = static_cast<char>(altered.tag[0] ^ 1);
        QCOMPARE(cryptoErrorOf([&] { openEnvelope(contentKeyFrom(key), altered, aad); }),
                 QStringLiteral("decrypt-failed Decryption failed"));
    }

    void sealsWithFreshIvsAndOpensOnlyInItsContext()
    {
        const KeyHandle key = provision::newContentKey(false);
        const QByteArray context = contexts::itemBody(u"0f8fad5b-d9cb-469f-a165-70867728950e");
        // Key, text and context are the same in both calls, so a difference between the two
        // results has to come from the IV.
        const EncryptedEnvelope first = sealEnvelope(key, "secret", context);
        const EncryptedEnvelope second = sealEnvelope(key, "secret", context);
        QCOMPARE(first.iv.size(), 12);
        QCOMPARE(first.tag.size(), 16);
        // GCM adds no padding: the 6 bytes of "secret" give 6 bytes of ciphertext.
        QCOMPARE(first.ciphertext.size(), 6);
        QVERIFY(first.iv != second.iv);
        QVERIFY(first.ciphertext != second.ciphertext);
        QCOMPARE(openEnvelope(key, first, context).view(), QByteArrayView("secret"));

        // This id differs from the first one in its last digit alone, so key and envelope are
        // right and the context is the sole reason for the refusal. A wrong key, below, gives the
        // same error text.
        const QByteArray otherItem = contexts::itemBody(u"0f8fad5b-d9cb-469f-a165-70867728950f");
        QCOMPARE(cryptoErrorOf([&] { openEnvelope(key, first, otherItem); }),
                 QStringLiteral("decrypt-failed Decryption failed"));
        QCOMPARE(cryptoErrorOf([&] { openEnvelope(provision::newContentKey(false), first, context); }),
                 QStringLiteral("decrypt-failed Decryption failed"));

        // Empty input is still sealed with an IV and a full tag, so an empty ciphertext is a valid
        // envelope and not a sign of failure.
        const EncryptedEnvelope empty = sealEnvelope(key, QByteArrayView(), context);
        QVERIFY(empty.ciphertext.isEmpty());
        QCOMPARE(empty.iv.size(), 12);
        QCOMPARE(empty.tag.size(), 16);
        QVERIFY(openEnvelope(key, empty, context).isEmpty());
    }

    void checksShapesBeforeDecrypting_data()
    {
        QTest::addColumn<int>("ivBytes");
        QTest::addColumn<int>("tagBytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("11-byte iv") << 11 << 16 << QStringLiteral("invalid-input IV must be 12 bytes");
        QTest::newRow("15-byte tag") << 12 << 15 << QStringLiteral("invalid-input Tag must be 16 bytes");
        // With 13 and 17 bytes both parts are wrong, and the IV is the one reported.
        QTest::newRow("both wrong: iv first") << 13 << 17 << QStringLiteral("invalid-input IV must be 12 bytes");
    }

    void checksShapesBeforeDecrypting()
    {
        QFETCH(int, ivBytes);
        QFETCH(int, tagBytes);
        QFETCH(QString, error);
        // The filler bytes were never sealed, so an attempt to decrypt them would end in
        // "decrypt-failed". Getting "invalid-input" instead shows that the lengths are checked
        // first, in joinSealed() as well as in openEnvelope().
        const EncryptedEnvelope envelope{QByteArray(ivBytes, 'i'), QByteArray(5, 'c'), QByteArray(tagBytes, 't')};
        QCOMPARE(cryptoErrorOf([&] { joinSealed(envelope); }), error);
        QCOMPARE(cryptoErrorOf([&] { openEnvelope(provision::newContentKey(false), envelope, "x"); }), error);
    }

    void splitsAndJoinsSealedOutput()
    {
        // The last 16 bytes of the sealed data are the tag and whatever precedes them is
        // ciphertext: here 26 bytes split into 10 and 16.
        const EncryptedEnvelope envelope =
            splitSealed(QByteArray(12, 'i'), QByteArray("ciphertext") + QByteArray(16, 't'));
        QCOMPARE(envelope.ciphertext, QByteArray("ciphertext"));
        QCOMPARE(envelope.tag, QByteArray(16, 't'));
        QCOMPARE(joinSealed(envelope), QByteArray("ciphertext") + QByteArray(16, 't'));
        // Exactly 16 bytes is the smallest accepted input, all tag and no ciphertext. One byte
        // less is refused.
        QCOMPARE(splitSealed(QByteArray(12, 'i'), QByteArray(16, 't')).ciphertext, QByteArray());
        QCOMPARE(cryptoErrorOf([] { splitSealed(QByteArray(12, 'i'), QByteArray(15, 't')); }),
                 QStringLiteral("invalid-input Sealed data is shorter than the tag"));
    }

    void enforcesKeyUsagesAndExtractability()
    {
        const KeyHandle content = provision::newContentKey(false);
        const KeyHandle extractable = provision::newContentKey(true);
        // The empty braces are an empty salt. The derived key may wrap other keys but not encrypt
        // data, the reverse of a content key, which keeps the two roles from being mixed.
        const KeyHandle wrapping = hkdfKey("input key material", {}, contexts::kEnc);
        const QString refused = QStringLiteral("invalid-input The key does not permit this operation");

        QVERIFY(wrapping.allows(KeyUsage::WrapKey) && !wrapping.allows(KeyUsage::Encrypt));
        QVERIFY(content.allows(KeyUsage::Encrypt) && !content.allows(KeyUsage::UnwrapKey));
        QCOMPARE(cryptoErrorOf([&] { sealEnvelope(wrapping, "x", "ctx"); }), refused);
        // The two wrapRawKey() calls fail for different reasons under one message. Here the first
        // argument lacks the right to wrap, although the second could be exported; in the next
        // call the first argument may wrap, but the second is not extractable.
        QCOMPARE(cryptoErrorOf([&] { wrapRawKey(content, extractable, "ctx"); }), refused);
        QCOMPARE(cryptoErrorOf([&] { wrapRawKey(wrapping, content, "ctx"); }), refused);
        QCOMPARE(cryptoErrorOf([&] { content.exportRaw(); }), refused);
        QCOMPARE(cryptoErrorOf([&] { wrapping.exportRaw(); }), refused);
        // A default-constructed handle is refused with the same error as a key of the wrong kind.
        QCOMPARE(cryptoErrorOf([&] { sealEnvelope(KeyHandle(), "x", "ctx"); }), refused);

        const EncryptedEnvelope wrapped = wrapRawKey(wrapping, extractable, "ctx");
        // The payload is the raw 256-bit key, and GCM keeps its length.
        QCOMPARE(wrapped.ciphertext.size(), 32);
        const KeyHandle unwrapped = unwrapRawKey(wrapping, wrapped, "ctx", false);
        QVERIFY(!unwrapped.isExtractable());
        // A non-extractable key cannot be exported for comparison, so equality is shown by use:
        // what the original key seals, the unwrapped one opens.
        QCOMPARE(openEnvelope(unwrapped, sealEnvelope(extractable, "same key", "c"), "c").view(),
                 QByteArrayView("same key"));
        // Extractability is chosen by the caller when unwrapping and does not travel with the
        // wrapped bytes: the same envelope gave a non-extractable key above.
        QVERIFY(unwrapRawKey(wrapping, wrapped, "ctx", true).exportRaw().equals(extractable.exportRaw().view()));
        QCOMPARE(cryptoErrorOf([&] { unwrapRawKey(wrapping, wrapped, "other", false); }),
                 QStringLiteral("decrypt-failed Decryption failed"));
    }

    void refusesToUnwrapAShortKey()
    {
        // A 16-byte key would otherwise become AES-128.
        const KeyHandle wrapping = hkdfKey("input key material", {}, contexts::kEnc);
        // The wrapping handle may not encrypt, so the same inputs are derived again as raw bytes
        // and imported as a content key. That allows a 16-byte payload to be sealed under the
        // context that unwrapRawKey() is given, leaving its length as the reason for refusal.
        const SecretBytes wrappingRaw = hkdfBytes("input key material", {}, contexts::kEnc, 32);
        const EncryptedEnvelope shortKey =
            sealEnvelope(provision::importContentKey(wrappingRaw.clone(), false), QByteArray(16, 'k'), "ctx");
        QCOMPARE(cryptoErrorOf([&] { unwrapRawKey(wrapping, shortKey, "ctx", false); }),
                 QStringLiteral("decrypt-failed Decryption failed"));
    }

    // RFC 5869, appendix A: test cases 1 and 3 (SHA-256; case 3 has an empty salt and info).
    void derivesRfc5869Vectors_data()
    {
        QTest::addColumn<QByteArray>("ikm");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QByteArray>("okm");
        QTest::newRow("case 1")
            << hex("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b") << hex("000102030405060708090a0b0c")
            << hex("f0f1f2f3f4f5f6f7f8f9")
            << hex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b88718"
                   "5865");
        QTest::newRow("case 3: empty salt")
            << hex("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b") << QByteArray() << QByteArray()
            << hex("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d20"
                   "1395faa4b61a96c8");
    }

    void derivesRfc5869Vectors()
    {
        QFETCH(QByteArray, ikm);
        QFETCH(QByteArray, salt);
        QFETCH(QByteArray, info);
        QFETCH(QByteArray, okm);
        // Both vectors ask for 42 bytes, more than one 32-byte SHA-256 output, so the expand step
        // has to run twice and cut its second block short.
        QCOMPARE(hkdfBytes(ikm, salt, info, okm.size()).view(), QByteArrayView(okm));
        // An empty salt means 32 zero bytes.
        if (salt.isEmpty())
            QCOMPARE(hkdfBytes(ikm, QByteArray(32, '\0'), info, okm.size()).view(), QByteArrayView(okm));
    }

    void buildsContextStrings()
    {
        // These strings are bound into sealed data, so changing a spelling or the letter case
        // would leave existing envelopes unopenable. UUIDs are lower-cased, while the member id,
        // the PIN device id and the user id keep their case; the Hello device id is lower-cased.
        QCOMPARE(contexts::itemBody(u"0F8FAD5B-D9CB-469F-A165-70867728950E"),
                 QByteArray("tamrel/v1/item/0f8fad5b-d9cb-469f-a165-70867728950e"));
        QCOMPARE(contexts::collectionKey(u"0F8FAD5B-D9CB-469F-A165-70867728950E", u"Member-7", 3),
                 QStringLiteral("tamrel/v1/collection-key/0f8fad5b-d9cb-469f-a165-70867728950e/Member-7/v3"));
        QCOMPARE(contexts::vaultKeyForPin(u"Device-A"), QByteArray("tamrel/v1/vault-key/pin/Device-A"));
        QCOMPARE(contexts::vaultKeyForHello(u"Device-A"), QByteArray("tamrel/v1/vault-key/hello/device-a"));
        QCOMPARE(contexts::privateKey(u"User-1"), QByteArray("tamrel/v1/private-key/User-1"));
        // Both ids are invalid here, and the collection id is the one reported.
        QCOMPARE(cryptoErrorOf([] { contexts::sharedItem(u"not-a-uuid", u"also-not"); }),
                 QStringLiteral("invalid-input Collection id must be a UUID v4"));
    }
};

// A class with Q_OBJECT that is defined in a .cpp file needs its moc output included after the
// definition.
QTEST_GUILESS_MAIN(TestEnvelope)
#include "TestEnvelope.moc"
