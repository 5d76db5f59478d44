/*
 * Signs byte arrays with the minisign program in a temporary directory, then checks what
 * MinisignVerifier accepts, what it refuses and which reason it reports. Two key pairs are made
 * once, before the tests, and shared by them; the signature table verifies against the release
 * key, and the stranger key plays the foreign signer. Damage to data or signature is applied after
 * signing, so the tool has signed the intact input. The other tests read a public key in several
 * text forms and refuse malformed ones. The minisign program has to be found by QProcess.
 */
#include "host/MinisignVerifier.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using tamrel::host::MinisignVerifier;

namespace {

// Base64 wraps the whole multi-line signature text once more, which turns it into a single line.
enum class Armour { Plain, Base64 };
// None and OtherKey leave the signed output as it is; OtherKey differs in the key used for
// signing.
enum class Tamper { None, Data, OtherKey, TrustedComment, SignatureLine, MissingLines };

// A file that cannot be opened reads as empty, so callers that need content check for emptiness.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Needed for the enums to travel through addColumn and QFETCH. The macro specialises a global
// template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Armour)
Q_DECLARE_METATYPE(Tamper)

// Signatures come from the minisign tool itself, so the verifier is checked against the real format.
class TestMinisign : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    void run(const QStringList& arguments)
    {
        QProcess process;
        // With an empty standard input a prompt meets end of file instead of waiting for a person.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QStringLiteral("minisign"), arguments);
        // Also false when the program could not be started. A failed QVERIFY2 marks the test as
        // failed but returns from this helper alone, not from its caller.
        QVERIFY2(process.waitForFinished(), "minisign did not finish");
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                 process.readAllStandardError().constData());
    }

    // Writes name.pub and name.sec. With -W the secret key has no password, so later signing runs
    // without a prompt.
    void generateKey(const QString& name)
    {
        run({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"), path(name + QStringLiteral(".pub")),
             QStringLiteral("-s"), path(name + QStringLiteral(".sec"))});
    }

    // Returns the complete signature text, or an empty array when the payload cannot be written.
    // Calls share one payload file and one signature file, so they must not overlap.
    QByteArray sign(const QString& key, const QByteArray& data, bool legacy)
    {
        QFile file(path(QStringLiteral("payload")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
            return {};
        // Closing flushes the buffered bytes; otherwise minisign could read a truncated payload.
        file.close();
        QStringList arguments{QStringLiteral("-S"),
                              QStringLiteral("-s"),
                              path(key + QStringLiteral(".sec")),
                              QStringLiteral("-m"),
                              file.fileName(),
                              QStringLiteral("-x"),
                              path(QStringLiteral("payload.minisig")),
                              QStringLiteral("-t"),
                              QStringLiteral("release 0.10.6")};
        // With -l the signature covers the data itself rather than its hash, so the verifier has
        // to support both schemes.
        if (legacy)
            arguments.append(QStringLiteral("-l"));
        run(arguments);
        return readAll(path(QStringLiteral("payload.minisig")));
    }

    QString publicKey(const QString& name) const
    {
        return QString::fromUtf8(readAll(path(name + QStringLiteral(".pub"))));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        generateKey(QStringLiteral("release"));
        generateKey(QStringLiteral("stranger"));
    }

    void verifies_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<Armour>("armour");
        QTest::addColumn<Tamper>("tamper");
        QTest::addColumn<QString>("error");

        // The explicit length keeps the bytes after the zero: 16 + 1 + 17 = 34, repeated to 34000
        // bytes. Without it the literal would end at the zero.
        const QByteArray archive = QByteArray("release archive \0 with a zero byte", 34).repeated(1000);
        const QString mismatch = MinisignVerifier::mismatchText();
        const QString malformed = QStringLiteral("the update signature is not a valid minisign signature");
        QTest::newRow("prehashed") << archive << false << Armour::Plain << Tamper::None << QString();
        QTest::newRow("legacy") << archive << true << Armour::Plain << Tamper::None << QString();
        QTest::newRow("as carried by a manifest") << archive << false << Armour::Base64 << Tamper::None << QString();
        // Writing an empty array returns 0, which equals its size, so sign() goes on and produces
        // a signature over no data.
        QTest::newRow("empty file") << QByteArray() << false << Armour::Plain << Tamper::None << QString();
        QTest::newRow("tampered file, prehashed") << archive << false << Armour::Plain << Tamper::Data << mismatch;
        QTest::newRow("tampered file, legacy") << archive << true << Armour::Base64 << Tamper::Data << mismatch;
        QTest::newRow("signed by another key") << archive << false << Armour::Plain << Tamper::OtherKey
                                               << QStringLiteral("the update was signed with another key");
        QTest::newRow("altered trusted comment")
            << archive << false << Armour::Plain << Tamper::TrustedComment
            << QStringLiteral("the trusted comment of the update signature is not signed by the update key");
        QTest::newRow("altered signature") << archive << false << Armour::Plain << Tamper::SignatureLine << mismatch;
        QTest::newRow("missing lines") << archive << false << Armour::Plain << Tamper::MissingLines << malformed;
    }

    void verifies()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, legacy);
        QFETCH(Armour, armour);
        QFETCH(Tamper, tamper);
        QFETCH(QString, error);

        // The verifier below holds the release key in every row, so signing with the other key is
        // enough to provoke the key mismatch.
        const QString signer = tamper == Tamper::OtherKey ? QStringLiteral("stranger") : QStringLiteral("release");
        QByteArray signature = sign(signer, data, legacy);
        QVERIFY(!signature.isEmpty());
        QByteArrayList lines = signature.split('\n');
        switch (tamper) {
        case Tamper::Data:
            // Flips the lowest bit of the middle byte: index 17000 of 34000 holds 'r' (0x72),
            // which becomes 's' (0x73). The index needs non-empty data, so this case is paired
            // with the archive.
            data[data.size() / 2] = static_cast<char>(data.at(data.size() / 2) ^ 1);
            break;
        case Tamper::TrustedComment:
            lines[2] = QByteArrayLiteral("trusted comment: release 9.9.9");
            break;
        case Tamper::SignatureLine: {
            // Flip one bit of the Ed25519 signature, after the algorithm and key id.
            QByteArray block = QByteArray::fromBase64(lines.at(1));
            // The block is 2 bytes of algorithm, 8 of key id and 64 of signature, so index 20 is
            // byte 10 of the signature. The key id stays intact, hence the expected mismatch
            // rather than the other-key error.
            block[20] = static_cast<char>(block.at(20) ^ 1);
            lines[1] = block.toBase64();
            break;
        }
        case Tamper::MissingLines:
            // Keeps the untrusted comment and the data signature, and drops the trusted comment
            // with its signature.
            lines = lines.mid(0, 2);
            break;
        default:
            break;
        }
        // Splitting and joining on the same character restores an unedited signature byte for
        // byte, including its final newline.
        signature = lines.join('\n');
        if (armour == Armour::Base64)
            signature = signature.toBase64();

        const MinisignVerifier verifier(publicKey(QStringLiteral("release")));
        QVERIFY(verifier.isValid());
        QString reason;
        // An empty expected error means acceptance, and the reason then has to stay empty too.
        QCOMPARE(verifier.verify(data, QString::fromLatin1(signature), &reason), error.isEmpty());
        QCOMPARE(reason, error);
    }

    void readsPublicKeyForms()
    {
        const QString text = publicKey(QStringLiteral("release"));
        const QString keyLine = text.split(u'\n').at(1);
        const MinisignVerifier fromText(text);
        QVERIFY(fromText.isValid());
        // The id is printed in the key's comment as a little-endian number, without leading zeros (one
        // fresh key in sixteen has one).
        QByteArray printedId = fromText.keyId();
        // Example: id bytes EF CD AB 89 67 45 23 01 reverse to 01 23 45 67 89 AB CD EF, and the
        // printed form is 123456789ABCDEF.
        std::reverse(printedId.begin(), printedId.end());
        QString printed = QString::fromLatin1(printedId.toHex().toUpper());
        // The size check keeps one digit even if the id is all zeros.
        while (printed.size() > 1 && printed.startsWith(u'0'))
            printed.remove(0, 1);
        QVERIFY(text.startsWith(QStringLiteral("untrusted comment: minisign public key ") + printed + u'\n'));

        const QString armoured = QString::fromLatin1(text.toUtf8().toBase64());
        QCOMPARE(QByteArray::fromBase64(armoured.toLatin1()), text.toUtf8());
        QCOMPARE(MinisignVerifier(armoured).keyId(), fromText.keyId());
        QCOMPARE(MinisignVerifier(keyLine).keyId(), fromText.keyId());
        // Spaces before the key line and a newline after it must not change the key that is read.
        QCOMPARE(MinisignVerifier(QStringLiteral("  ") + keyLine + QStringLiteral("\n")).keyId(), fromText.keyId());
    }

    void refusesInvalidKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << QString();
        // Has the 56 characters of a 42-byte key, but '$' is outside the base64 alphabet. A
        // lenient decoder would skip it.
        QTest::newRow("not base64") << QStringLiteral("RWR5XTX$bpAooj9NtUFhhGRrBUXP3Eo5rab7PoVHg5avXB4K62Kmhfku");
        // A key is 2 bytes of algorithm, 8 of id and 32 of key, 42 in all; this one has 2 + 39 =
        // 41.
        QTest::newRow("one byte short") << QString::fromLatin1(QByteArray("Ed" + QByteArray(39, 'k')).toBase64());
        // Here the length is right, 2 + 40 = 42, so the algorithm bytes alone have to cause the
        // refusal.
        QTest::newRow("other algorithm") << QString::fromLatin1(QByteArray("XY" + QByteArray(40, 'k')).toBase64());
        QTest::newRow("comment without key") << QStringLiteral("untrusted comment: minisign public key 00\n");
    }

    // The signature is a genuine one over the same data, so the reported reason has to come from
    // the key.
    void refusesInvalidKeys()
    {
        QFETCH(QString, key);
        const MinisignVerifier verifier(key);
        QVERIFY(!verifier.isValid());
        QString reason;
        QVERIFY(!verifier.verify(QByteArrayLiteral("data"),
                                 QString::fromLatin1(sign(QStringLiteral("release"), "data", false)), &reason));
        QCOMPARE(reason, MinisignVerifier::invalidKeyText());
    }
};

QTEST_GUILESS_MAIN(TestMinisign)
#include "TestMinisign.moc"
