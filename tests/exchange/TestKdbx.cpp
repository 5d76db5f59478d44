/*
 * Checks the KDBX reader and writer against other programs, against each other, and against
 * damaged or hostile input. The tests for other programs run Python scripts and keepassxc-cli as
 * child processes and exchange databases and key files with them through one temporary directory,
 * in both directions. The refusal tests build their input in memory, several of them by writing a
 * small valid database and changing bytes at offsets taken from its parsed header. Key files,
 * gzip, entry mapping and the inner XML are also tested by calling their own functions, so that a
 * failure points to a single step.
 */
#include "crypto/Base32.h"
#include "crypto/Totp.h"
#include "exchange/kdbx/CompositeKey.h"
#include "exchange/kdbx/Gzip.h"
#include "exchange/kdbx/InnerRandomStream.h"
#include "exchange/kdbx/KdbxEntryFields.h"
#include "exchange/kdbx/KdbxHeader.h"
#include "exchange/kdbx/KdbxLimits.h"
#include "exchange/kdbx/KdbxReader.h"
#include "exchange/kdbx/KdbxWriter.h"
#include "exchange/kdbx/KdbxXmlReader.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace tamrel;
using namespace tamrel::exchange;
using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(tamrel::exchange::KdbxError)
Q_DECLARE_METATYPE(tamrel::exchange::KdbxCipher)

namespace {

// An absolute path, so PATH does not decide which interpreter runs; keepassxc-cli, by contrast, is
// looked up through PATH.
const QString kPython = u"/usr/bin/python3"_s;
const QString kScripts = QStringLiteral(TAMREL_KDBX_SCRIPTS_DIR);
// Low Argon2 costs, so that tests which write and reopen a database spend little time deriving
// keys.
const KdbxArgon2Parameters kCheapArgon2{1024 * 1024, 1, 1};

struct Run
{
    bool ok = false;
    QByteArray out;
    QByteArray err;
};

// Feeds the whole input and closes the child's stdin, so a program that reads to the end does not
// wait for more. If the program does not start or runs past two minutes, the result keeps its
// defaults: not ok, with empty output.
Run run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    Run result;
    if (!process.waitForFinished(120000))
        return result;
    // The exit code means something only after a normal exit, so a crash counts as a failure
    // whatever the code says.
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// A file that cannot be opened reads as empty, which readKdbx refuses as NotKdbx, so a missing
// database still shows up as a failed comparison.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Returns the first match, or null if there is none. The pointer leads into `imported`, so it must
// not be used after the import is gone.
const ImportedEntry* entryNamed(const KdbxImport& imported, const QString& name)
{
    for (const ImportedEntry& entry : imported.entries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

// The refusal of any read step, or -1 when it succeeded, so that a wrong success fails as a comparison.
template <typename T> int refusalOf(const kdbx::Checked<T>& result)
{
    return result.ok() ? -1 : int(result.error());
}

QString failureOf(const KdbxReadResult& result)
{
    return result.ok() ? QString() : u"refused with error %1"_s.arg(int(result.error()));
}

KdbxCredentials withPassword(const QString& password)
{
    KdbxCredentials credentials;
    credentials.password = password;
    return credentials;
}

// Every TOTP code around now, so a step boundary during the test does not matter.
QStringList codesAroundNow(const QString& base32)
{
    const QByteArray secret = crypto::base32Decode(base32).value_or(QByteArray());
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // With 30-second steps and now at second 59, the three times are 29, 59 and 89, which fall
    // into steps 0, 1 and 2.
    return {crypto::totp::code(secret, now - 30), crypto::totp::code(secret, now),
            crypto::totp::code(secret, now + 30)};
}

} // namespace

class TestKdbx : public QObject
{
    Q_OBJECT

private:
    // Shared by the test functions of one run, so file names carry the row's parameters, and a
    // name that comes up again is overwritten.
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The smallest useful database: one entry in one section. The refusal tests start from its
    // bytes and open them with "pw", so the default password has to match theirs.
    QByteArray written(KdbxCipher cipher, const QString& password = u"pw"_s)
    {
        KdbxContent content;
        ImportedEntry entry;
        entry.name = u"Mail"_s;
        entry.password = u"secret"_s;
        entry.section = u"Work"_s;
        content.entries.append(entry);
        return writeKdbx(content, withPassword(password), cipher, kCheapArgon2);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // An unset variable and an empty one both count as empty here, so the files are kept only
        // when the variable has a value, such as 1.
        m_dir.setAutoRemove(qEnvironmentVariableIsEmpty("TAMREL_KEEP_TEST_FILES"));
    }

    // pykeepass writes 4.0 databases, and 3.1 over one keepassxc-cli made; the content is fixed in
    // kdbx_write_pykeepass.py.
    void readsDatabasesOfPykeepass_data()
    {
        QTest::addColumn<QString>("cipher");
        QTest::addColumn<QString>("kdf");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("keyFile");
        const QByteArray hashedKeyFile = QByteArray(100, 'k') + "any file at all";
        // 32 bytes as 64 hex digits, a form that is decoded to the key itself. The 115 bytes above
        // fit none of the known forms, so their hash is the key. The two rows thus take different
        // paths through the key file code.
        const QByteArray hexKeyFile = QByteArray(32, '\x5a').toHex();
        QTest::newRow("AES-256 Argon2d") << u"aes256"_s << u"argon2d"_s << u"pw"_s << QByteArray();
        QTest::newRow("AES-256 Argon2id") << u"aes256"_s << u"argon2id"_s << u"pw"_s << QByteArray();
        QTest::newRow("AES-256 AES-KDF") << u"aes256"_s << u"aeskdf"_s << u"pw"_s << QByteArray();
        QTest::newRow("ChaCha20 Argon2d") << u"chacha20"_s << u"argon2d"_s << u"pw"_s << QByteArray();
        QTest::newRow("ChaCha20 Argon2id") << u"chacha20"_s << u"argon2id"_s << u"pw"_s << QByteArray();
        QTest::newRow("ChaCha20 AES-KDF") << u"chacha20"_s << u"aeskdf"_s << u"pw"_s << QByteArray();
        QTest::newRow("format 3.1") << u"aes256"_s << u"kdbx3"_s << u"pw"_s << QByteArray();
        QTest::newRow("password and hashed key file") << u"aes256"_s << u"argon2id"_s << u"pw"_s << hashedKeyFile;
        QTest::newRow("hex key file alone") << u"chacha20"_s << u"argon2d"_s << QString() << hexKeyFile;
    }
    void readsDatabasesOfPykeepass()
    {
        QFETCH(QString, cipher);
        QFETCH(QString, kdf);
        QFETCH(QString, password);
        QFETCH(QByteArray, keyFile);
        // Rows with the same cipher and KDF share a name: the hashed key file row uses the file of
        // "AES-256 Argon2id". The script therefore has to write the database anew in each row
        // before it is read.
        const QString file = path(u"pykeepass-%1-%2.kdbx"_s.arg(cipher, kdf));
        QStringList arguments{kScripts + u"/kdbx_write_pykeepass.py"_s, file, password.isEmpty() ? u"-"_s : password,
                              cipher, kdf};
        KdbxCredentials credentials;
        // With a key file alone the password stays unset instead of being set to an empty string,
        // because in KeePass's composite key an empty password is still a component and gives
        // another key.
        if (!password.isEmpty())
            credentials.password = password;
        if (!keyFile.isEmpty()) {
            QVERIFY(writeAll(path(u"key"_s), keyFile));
            arguments.append(path(u"key"_s));
            credentials.keyFile = keyFile;
        }
        const Run written = run(kPython, arguments);
        QVERIFY2(written.ok, written.err.constData());

        const KdbxReadResult result = readKdbx(readAll(file), credentials);
        QVERIFY2(result.ok(), qPrintable(failureOf(result)));
        const KdbxImport& imported = result.value();
        // The six are the entries looked up below. A seventh, Gone, lies in the recycle bin and is
        // only counted in the report.
        QCOMPARE(imported.entries.size(), 6);

        const ImportedEntry* root = entryNamed(imported, u"In root"_s);
        QVERIFY(root);
        QCOMPARE(root->section, QString());
        QCOMPARE(root->password, u"rootpw"_s);

        const ImportedEntry* mail = entryNamed(imported, u"Mail"_s);
        QVERIFY(mail);
        QCOMPARE(mail->section, u"Work"_s);
        QCOMPARE(mail->username, u"alice"_s);
        QCOMPARE(mail->password, u"s3cret ü"_s);
        QCOMPARE(mail->url, u"https://mail.example"_s);
        // The entry's own notes come first, then a blank line, the marker line, and one line for
        // each custom field that has no place of its own.
        QCOMPARE(mail->notes, u"line one\nline two\n\n— imported fields —\nPIN: 1234\nRecovery: abc def"_s);
        QCOMPARE(mail->totpSecret, u"JBFHX9CSUMMI2IFV"_s);
        QCOMPARE(mail->attachments, QStringList{u"scan.pdf"_s});

        // A deeper group belongs to its first-level ancestor; its password comes after the protected
        // values of Mail's history, which therefore had to be read off the stream too.
        const ImportedEntry* nested = entryNamed(imported, u"Nested"_s);
        QVERIFY(nested);
        QCOMPARE(nested->section, u"Work"_s);
        QCOMPARE(nested->password, u"npw"_s);

        const ImportedEntry* legacy = entryNamed(imported, u"Legacy TOTP"_s);
        QVERIFY(legacy);
        QCOMPARE(legacy->totpSecret, u"GEZDGNBVGY3TQOJQ"_s);
        QCOMPARE(legacy->notes, u"— imported fields —\nTOTP Settings: 30;6"_s);
        const ImportedEntry* timeOtp = entryNamed(imported, u"KeePass TOTP"_s);
        QVERIFY(timeOtp);
        QCOMPARE(timeOtp->totpSecret, u"MFRGGZDFMZTWQ2LK"_s);
        QCOMPARE(timeOtp->notes, QString());

        const ImportedEntry* longNotes = entryNamed(imported, u"Long notes"_s);
        QVERIFY(longNotes);
        QCOMPARE(longNotes->notes, QString(19990, u'n'));

        QVERIFY(!entryNamed(imported, u"Gone"_s));
        QCOMPARE(imported.report.skippedRecycleBinEntries, 1);
        // PIN and Recovery from Mail, and TOTP Settings from Legacy TOTP. The seed of that entry
        // is not counted, because it became the secret.
        QCOMPARE(imported.report.customFieldsMovedToNotes, 3);
        // With 19990 characters of its own, this entry has no room left for the marker and a
        // field. The field is dropped, the notes stay whole, and the report names the entry.
        QCOMPARE(imported.report.entriesWithFieldsLeftOut, QStringList{u"Long notes"_s});
        QCOMPARE(imported.report.attachmentsNotImported.size(), 1);
        QCOMPARE(imported.report.attachmentsNotImported.first().entryName, u"Mail"_s);

        // In the row without a password this adds one where the database has none, which must be
        // refused just the same.
        KdbxCredentials wrong = credentials;
        wrong.password = u"not it"_s;
        QCOMPARE(refusalOf(readKdbx(readAll(file), wrong)), int(KdbxError::WrongCredentials));
    }

    // keepassxc-cli writes format 3.1 (AES-KDF, AES-256, Salsa20 inner stream) and XML key files of version 2.0.
    void readsDatabasesOfKeepassxcCli_data()
    {
        QTest::addColumn<bool>("usePassword");
        QTest::addColumn<bool>("useKeyFile");
        QTest::newRow("password") << true << false;
        QTest::newRow("password and key file") << true << true;
        QTest::newRow("key file alone") << false << true;
    }
    void readsDatabasesOfKeepassxcCli()
    {
        QFETCH(bool, usePassword);
        QFETCH(bool, useKeyFile);
        const QString file = path(u"cli-%1-%2.kdbx"_s.arg(usePassword).arg(useKeyFile));
        const QString keyFile = path(u"cli-%1.keyx"_s.arg(usePassword));
        QFile::remove(file);
        QFile::remove(keyFile);
        // The answer to the password prompt. db-create gets it twice, because it asks for the new
        // password and then for its repetition.
        const QByteArray unlock = usePassword ? "pw\n" : "";
        QStringList create{u"db-create"_s, u"-q"_s, u"-t"_s, u"100"_s};
        QStringList open{u"-q"_s};
        // The two option lists work in opposite ways: a new database gets a password only with -p,
        // while opening one asks for it unless told not to.
        if (usePassword)
            create.append(u"-p"_s);
        else
            open.append(u"--no-password"_s);
        if (useKeyFile) {
            create << u"--set-key-file"_s << keyFile;
            open << u"-k"_s << keyFile;
        }
        QVERIFY(run(u"keepassxc-cli"_s, create << file, unlock + unlock).ok);
        QVERIFY(run(u"keepassxc-cli"_s, QStringList{u"mkdir"_s} << open << file << u"Work"_s, unlock).ok);
        // Stdin is read in the order of the prompts: first the database password, if there is one,
        // then the new entry's password that -p asks for.
        QVERIFY(run(u"keepassxc-cli"_s,
                    QStringList{u"add"_s} << open << u"-u"_s << u"bob"_s << u"--url"_s << u"https://x.example"_s
                                          << u"--notes"_s << u"first\nsecond"_s << u"-p"_s << file << u"Work/Mail"_s,
                    unlock + "pässwörd\n")
                    .ok);
        QVERIFY(run(u"keepassxc-cli"_s, QStringList{u"add"_s} << open << u"-p"_s << file << u"Top"_s,
                    unlock + "top secret\n")
                    .ok);

        const QByteArray bytes = readAll(file);
        QCOMPARE(kdbx::KdbxHeader::parse(bytes).value().majorVersion, quint16(3));
        KdbxCredentials credentials;
        if (usePassword)
            credentials.password = u"pw"_s;
        if (useKeyFile)
            credentials.keyFile = readAll(keyFile);
        const KdbxReadResult result = readKdbx(bytes, credentials);
        QVERIFY2(result.ok(), qPrintable(failureOf(result)));
        QCOMPARE(result.value().entries.size(), 2);
        const ImportedEntry* mail = entryNamed(result.value(), u"Mail"_s);
        QVERIFY(mail);
        QCOMPARE(mail->section, u"Work"_s);
        QCOMPARE(mail->username, u"bob"_s);
        QCOMPARE(mail->password, u"pässwörd"_s);
        QCOMPARE(mail->url, u"https://x.example"_s);
        QCOMPARE(mail->notes, u"first\nsecond"_s);
        const ImportedEntry* top = entryNamed(result.value(), u"Top"_s);
        QVERIFY(top);
        QCOMPARE(top->section, QString());
        QCOMPARE(top->password, u"top secret"_s);

        // Format 3.1 authenticates its header only through the hash the XML repeats: a field slipped in
        // changes nothing else.
        const QByteArray withComment = bytes.first(12) + QByteArray::fromHex("010400") + "note" + bytes.mid(12);
        // The first 12 bytes are the signatures and the version. The bytes put in after them form
        // a header field with id 1 and little-endian length 4, followed by its 4 bytes, "note".
        // The keys still come out right, so the error must be Damaged and not WrongCredentials.
        QCOMPARE(refusalOf(readKdbx(withComment, credentials)), int(KdbxError::Damaged));

        KdbxCredentials wrong = credentials;
        wrong.password = usePassword ? u"wrong"_s : u"pw"_s;
        QCOMPARE(refusalOf(readKdbx(bytes, wrong)), int(KdbxError::WrongCredentials));

        // Cut short, the file still opens with the right key: it is damaged, the password is not wrong.
        for (const qsizetype cut : {5, 64}) {
            // Cutting 5 bytes leaves a partial 16-byte AES block, while cutting 64 removes four
            // whole ones, so both an uneven and an even end are covered. The bytes that prove the
            // key stand at the start of the payload and survive the cut, which is how a wrong
            // password can still be told from damage.
            QCOMPARE(refusalOf(readKdbx(bytes.chopped(cut), credentials)), int(KdbxError::Damaged));
            QCOMPARE(refusalOf(readKdbx(bytes.chopped(cut), wrong)), int(KdbxError::WrongCredentials));
        }
    }

    void writtenDatabasesOpenElsewhere_data()
    {
        QTest::addColumn<KdbxCipher>("cipher");
        QTest::addColumn<QString>("cipherName");
        QTest::newRow("AES-256") << KdbxCipher::Aes256 << u"aes256"_s;
        QTest::newRow("ChaCha20") << KdbxCipher::ChaCha20 << u"chacha20"_s;
    }
    void writtenDatabasesOpenElsewhere()
    {
        QFETCH(KdbxCipher, cipher);
        QFETCH(QString, cipherName);
        KdbxContent content;
        content.groups = {u"Work"_s, u"Empty"_s};
        ImportedEntry mail;
        mail.name = u"Mail & <more>"_s;
        mail.username = u"alice"_s;
        mail.password = u"pässwörd \"quoted\""_s;
        mail.url = u"https://mail.example"_s;
        mail.notes = u"first\nsecond"_s;
        mail.totpSecret = u"JBFHX9CSUMMI2IFV"_s;
        mail.section = u"Work"_s;
        mail.extraFields = {{u"holder"_s, u"Alice A"_s}};
        ImportedEntry top;
        top.name = u"Top"_s;
        top.password = u"p"_s;
        // What XML cannot carry, and a field the entry already has, must not spoil the file for other readers.
        top.notes = u"bell\u0007 rings"_s;
        top.extraFields = {{u"Title"_s, u"a second title"_s}};
        content.entries = {mail, top};
        const QString file = path(u"written-%1.kdbx"_s.arg(cipherName));
        const QByteArray bytes = writeKdbx(content, withPassword(u"pw"_s), cipher, kCheapArgon2);
        QVERIFY(writeAll(file, bytes));

        const Run read = run(kPython, {kScripts + u"/kdbx_read_pykeepass.py"_s, file, u"pw"_s});
        QVERIFY2(read.ok, read.err.constData());
        const QJsonObject database = QJsonDocument::fromJson(read.out).object();
        QCOMPARE(database.value(u"version"_s).toArray(), (QJsonArray{4, 1}));
        QCOMPARE(database.value(u"cipher"_s).toString(), cipherName);
        QCOMPARE(database.value(u"kdf"_s).toString(), u"argon2id"_s);
        QCOMPARE(database.value(u"groups"_s).toArray(), (QJsonArray{u"Empty"_s, u"Work"_s}));
        const QJsonArray entries = database.value(u"entries"_s).toArray();
        QCOMPARE(entries.size(), 2);
        // Stays an empty object if no entry has the title, and then the comparison of the username
        // below fails.
        QJsonObject written;
        for (const auto& value : entries)
            if (value.toObject().value(u"title"_s) == mail.name)
                written = value.toObject();
        QCOMPARE(written.value(u"username"_s).toString(), mail.username);
        QCOMPARE(written.value(u"password"_s).toString(), mail.password);
        QCOMPARE(written.value(u"url"_s).toString(), mail.url);
        QCOMPARE(written.value(u"notes"_s).toString(), mail.notes);
        QCOMPARE(written.value(u"group"_s).toString(), u"Work"_s);
        QVERIFY(written.value(u"otp"_s).toString().startsWith(u"otpauth://totp/"_s));
        QVERIFY(written.value(u"otp"_s).toString().contains(u"secret=JBFHX9CSUMMI2IFV"_s));
        QCOMPARE(written.value(u"custom"_s).toObject().value(u"holder"_s).toString(), u"Alice A"_s);
        for (const auto& value : entries)
            if (value.toObject().value(u"title"_s) == top.name)
                QCOMPARE(value.toObject().value(u"notes"_s).toString(), u"bell rings"_s);

        // keepassxc-cli finds an entry by its group path, so the title used here must not contain
        // a slash.
        const QString cliEntry = u"Work/"_s + mail.name;
        const Run shown =
            run(u"keepassxc-cli"_s,
                {u"show"_s, u"-q"_s, u"-s"_s, u"-a"_s, u"Title"_s, u"-a"_s, u"UserName"_s, u"-a"_s, u"Password"_s,
                 u"-a"_s, u"URL"_s, u"-a"_s, u"Notes"_s, u"-a"_s, u"holder"_s, file, cliEntry},
                "pw\n");
        QVERIFY2(shown.ok, shown.err.constData());
        // The attributes are printed in the order of the -a options, one after another. The notes
        // contain a line break and so take up two lines of the output.
        QCOMPARE(
            QString::fromUtf8(shown.out),
            QStringList({mail.name, mail.username, mail.password, mail.url, mail.notes, u"Alice A"_s}).join(u'\n') +
                u'\n');
        const Run totp = run(u"keepassxc-cli"_s, {u"show"_s, u"-q"_s, u"-t"_s, file, cliEntry}, "pw\n");
        QVERIFY2(totp.ok, totp.err.constData());
        QVERIFY(codesAroundNow(mail.totpSecret).contains(QString::fromUtf8(totp.out).trimmed()));
        const Run listed = run(u"keepassxc-cli"_s, {u"ls"_s, u"-q"_s, u"-R"_s, file}, "pw\n");
        QCOMPARE(QString::fromUtf8(listed.out).split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{u"Top"_s, u"Work/"_s, u"  "_s + mail.name, u"Empty/"_s, u"  [empty]"_s}));

        const KdbxReadResult again = readKdbx(bytes, withPassword(u"pw"_s));
        QVERIFY(again.ok());
        QCOMPARE(again.value().entries.size(), 2);
        const ImportedEntry* back = entryNamed(again.value(), mail.name);
        QVERIFY(back);
        QCOMPARE(back->password, mail.password);
        QCOMPARE(back->totpSecret, mail.totpSecret);
        QCOMPARE(back->section, mail.section);
    }

    // The other programs' ways of keeping a TOTP secret, and where the remaining fields go.
    void mapsTotpAndCustomFields_data()
    {
        using Fields = QList<QPair<QString, QString>>;
        QTest::addColumn<Fields>("strings");
        QTest::addColumn<QString>("totpSecret");
        QTest::addColumn<QString>("notes");
        const QString marker = u"— imported fields —\n"_s;
        // The secret is percent-decoded, loses its space and is put into upper case: "jbsw%20y3dp"
        // becomes JBSWY3DP. The other parameters are dropped.
        QTest::newRow("otp URI") << Fields{{u"otp"_s, u"otpauth://totp/a:b?issuer=a&secret=jbsw%20y3dp&digits=6"_s}}
                                 << u"JBSWY3DP"_s << QString();
        QTest::newRow("otp bare Base32") << Fields{{u"otp"_s, u"JBSWY3DP"_s}} << u"JBSWY3DP"_s << QString();
        // A counter-based URI without a secret gives no TOTP secret, so the field is kept as text
        // in the notes and not lost.
        QTest::newRow("otp unusable stays") << Fields{{u"otp"_s, u"otpauth://hotp/x?counter=1"_s}} << QString()
                                            << marker + u"otp: otpauth://hotp/x?counter=1"_s;
        // The text's bytes are the secret, and they are encoded as Base32: 20 digits make 160
        // bits, which are 32 characters of 5 bits.
        QTest::newRow("TimeOtp text") << Fields{{u"TimeOtp-Secret"_s, u"12345678901234567890"_s}}
                                      << u"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"_s << QString();
        // Spaces between the hex digits are ignored. 31 32 33 34 35 are the bytes of "12345",
        // whose 40 bits make 8 Base32 characters; the Base64 row below holds the same five bytes.
        QTest::newRow("TimeOtp hex") << Fields{{u"TimeOtp-Secret-Hex"_s, u"3132 3334 35"_s}} << u"GEZDGNBV"_s
                                     << QString();
        QTest::newRow("TimeOtp Base64") << Fields{{u"TimeOtp-Secret-Base64"_s, u"MTIzNDU="_s}} << u"GEZDGNBV"_s
                                        << QString();
        QTest::newRow("otp wins over TOTP Seed")
            << Fields{{u"TOTP Seed"_s, u"GEZDGNBV"_s}, {u"otp"_s, u"otpauth://totp/x?secret=JBSWY3DP"_s}}
            << u"JBSWY3DP"_s << QString();
        QTest::newRow("fields after the notes")
            << Fields{{u"Notes"_s, u"mine"_s}, {u"PIN"_s, u"1"_s}, {u"Multi"_s, u"a\nb"_s}} << QString()
            << u"mine\n\n"_s + marker + u"PIN: 1\nMulti: a\nb"_s;
        // Leaves room for the two line breaks before the marker, the marker itself and the 4
        // characters of "K: v", so the joined notes are exactly kMaxImportedNotes long.
        const QString filler(kdbx::kMaxImportedNotes - 2 - marker.size() - 4, u'n');
        QTest::newRow("exactly at the limit")
            << Fields{{u"Notes"_s, filler}, {u"K"_s, u"v"_s}} << QString() << filler + u"\n\n"_s + marker + u"K: v"_s;
        // With one character more, the marker and the field are left out together. The entry's own
        // notes are not shortened to make room.
        QTest::newRow("one past the limit")
            << Fields{{u"Notes"_s, filler + u'n'}, {u"K"_s, u"v"_s}} << QString() << filler + u'n';
    }
    void mapsTotpAndCustomFields()
    {
        using Fields = QList<QPair<QString, QString>>;
        QFETCH(Fields, strings);
        QFETCH(QString, totpSecret);
        QFETCH(QString, notes);
        KdbxReadReport report;
        const ImportedEntry entry = kdbx::importedEntryFrom({strings, {}, {}}, report);
        QCOMPARE(entry.totpSecret, totpSecret);
        QCOMPARE(entry.notes, notes);
    }

    void keyFileForms_data()
    {
        QTest::addColumn<QByteArray>("keyFile");
        QTest::addColumn<QByteArray>("key");
        const QByteArray key = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
        // Version 2.0 key files carry the first 4 bytes of the key's SHA-256 as 8 hex digits, so
        // that a mistyped key is noticed.
        const QByteArray hashTag = QCryptographicHash::hash(key, QCryptographicHash::Sha256).left(4).toHex().toUpper();
        const QByteArray other = "a key file that is none of the known forms\n";
        QTest::newRow("32 bytes") << key << key;
        QTest::newRow("64 hex digits") << key.toHex() << key;
        QTest::newRow("XML 1.0") << "<?xml version=\"1.0\"?><KeyFile><Meta><Version>1.00</Version></Meta><Key><Data>" +
                                        key.toBase64() + "</Data></Key></KeyFile>"
                                 << key;
        // The line breaks and spaces around the hex digits, and in the middle after the first 32,
        // must be skipped before decoding.
        QTest::newRow("XML 2.0") << "<KeyFile><Meta><Version>2.0</Version></Meta><Key><Data Hash=\"" + hashTag +
                                        "\">\n " + key.toHex().toUpper().insert(32, "\n ") + "\n</Data></Key></KeyFile>"
                                 << key;
        QTest::newRow("other") << other << QCryptographicHash::hash(other, QCryptographicHash::Sha256);
    }
    void keyFileForms()
    {
        QFETCH(QByteArray, keyFile);
        QFETCH(QByteArray, key);
        const auto derived = kdbx::keyFileKey(keyFile);
        QVERIFY(derived.ok());
        QCOMPARE(derived.value().view().toByteArray().toHex(), key.toHex());
    }

    void refusesXmlKeyFileWithWrongHash()
    {
        // The tag does not match the hash of the key, and the refusal concerns the credentials,
        // not the database.
        const QByteArray keyFile = "<KeyFile><Meta><Version>2.0</Version></Meta><Key><Data Hash=\"00000000\">" +
                                   QByteArray(32, '\x11').toHex() + "</Data></Key></KeyFile>";
        QCOMPARE(refusalOf(kdbx::keyFileKey(keyFile)), int(KdbxError::WrongCredentials));
    }

    void refusesDamagedOrForeignFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<KdbxError>("error");
        const QByteArray good = written(KdbxCipher::ChaCha20);
        // After the header come its 32-byte SHA-256 and a 32-byte HMAC, so the first block starts
        // at headerSize + 64. A block is a 32-byte HMAC, a 4-byte size and then its data, which
        // puts the first data byte at headerSize + 64 + 36. The offsets in the rows below follow
        // from this.
        const qsizetype headerSize = kdbx::KdbxHeader::parse(good).value().size;
        const auto flipped = [&good](qsizetype at) {
            QByteArray bytes = good;
            bytes[at] = static_cast<char>(bytes.at(at) ^ 0x01);
            return bytes;
        };
        // Swaps one 16-byte id for another of equal length, so the field sizes in the header stay
        // right. The change also breaks the header's hash, so the reader must look at the ids
        // before it checks the hash, or these rows would give Damaged.
        const auto replaced = [&good](const QUuid& from, const QByteArray& to) {
            QByteArray bytes = good;
            return bytes.replace(from.toRfc4122(), to);
        };
        QTest::newRow("byte in the header") << flipped(40) << KdbxError::Damaged;
        QTest::newRow("header hash") << flipped(headerSize + 3) << KdbxError::Damaged;
        // Byte 8 of the HMAC. It is keyed from the credentials, so a mismatch cannot be told from
        // a wrong password. Once it has matched, the password is proven, and a bad block code in
        // the next row means damage.
        QTest::newRow("header code") << flipped(headerSize + 40) << KdbxError::WrongCredentials;
        QTest::newRow("block code") << flipped(headerSize + 64 + 5) << KdbxError::Damaged;
        QTest::newRow("block size") << flipped(headerSize + 64 + 32) << KdbxError::Damaged;
        QTest::newRow("payload") << flipped(headerSize + 64 + 36 + 10) << KdbxError::Damaged;
        // The last block is empty and takes 32 + 4 = 36 bytes, so the cut leaves 16 of them. The
        // data before it is intact; the missing end alone must be noticed.
        QTest::newRow("cut short") << good.first(good.size() - 20) << KdbxError::Damaged;
        QTest::newRow("cut in the header") << good.first(headerSize - 3) << KdbxError::Damaged;
        QTest::newRow("empty") << QByteArray() << KdbxError::NotKdbx;
        QTest::newRow("not KeePass") << QByteArray("PK\x03\x04 a zip file, say") << KdbxError::NotKdbx;
        QTest::newRow("KeePass 1") << QByteArray::fromHex("03d9a29a65fb4bb5") + good.mid(8)
                                   << KdbxError::UnsupportedVersion;
        // Bytes 8 to 11 hold the version in little-endian order, minor number first, so 00 00 05
        // 00 reads as 5.0. The next row becomes 3.0, which is refused although 3.1 is read.
        QTest::newRow("version 5") << good.first(8) + QByteArray::fromHex("00000500") + good.mid(12)
                                   << KdbxError::UnsupportedVersion;
        QTest::newRow("version 3.0") << good.first(8) + QByteArray::fromHex("00000300") + good.mid(12)
                                     << KdbxError::UnsupportedVersion;
        QTest::newRow("Twofish") << replaced(QUuid(u"{d6038a2b-8b6f-4cb5-a524-339a31dbb59a}"_s),
                                             QUuid(u"{ad68f29f-576f-4bb9-a36a-d47af965346c}"_s).toRfc4122())
                                 << KdbxError::UnknownCipher;
        QTest::newRow("unknown KDF") << replaced(QUuid(u"{9e298b19-56db-4773-b23d-fc3ec6f0a1e6}"_s),
                                                 QByteArray(16, 'x'))
                                     << KdbxError::UnknownKdf;
        // The file starts as a valid database, so only its length can lead to TooLarge.
        QTest::newRow("past the file size cap") << good + QByteArray(kdbx::kMaxFileBytes, '\0') << KdbxError::TooLarge;
    }
    void refusesDamagedOrForeignFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(KdbxError, error);
        const KdbxReadResult result = readKdbx(file, withPassword(u"pw"_s));
        QCOMPARE(refusalOf(result), int(error));
    }

    // A hostile header must be refused before its KDF runs; these would take minutes or gigabytes.
    void refusesHostileKdfParameters_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<quint64>("rounds");
        QTest::addColumn<quint64>("memory");
        QTest::addColumn<quint32>("parallelism");
        QTest::addColumn<KdbxError>("error");
        const auto argon2id = int(kdbx::KdfParameters::Kind::Argon2id);
        const auto argon2d = int(kdbx::KdfParameters::Kind::Argon2d);
        const auto aesKdf = int(kdbx::KdfParameters::Kind::AesKdf);
        QTest::newRow("Argon2 memory 2 GiB")
            << argon2id << quint64(1) << (quint64(2) << 30) << 1u << KdbxError::TooLarge;
        // This value would turn negative in a signed 64-bit integer and could then slip under an
        // upper limit.
        QTest::newRow("Argon2 memory 2^63") << argon2d << quint64(1) << (quint64(1) << 63) << 1u << KdbxError::TooLarge;
        QTest::newRow("Argon2 iterations 10^9")
            << argon2id << quint64(1'000'000'000) << quint64(1 << 20) << 1u << KdbxError::TooLarge;
        // Here the limit concerns the product: 100 passes over 1 GiB touch about 100 GiB of
        // memory.
        QTest::newRow("Argon2 1 GiB over 100 passes")
            << argon2id << quint64(100) << (quint64(1) << 30) << 1u << KdbxError::TooLarge;
        QTest::newRow("Argon2 lanes 2^24")
            << argon2id << quint64(1) << quint64(1 << 30) << (1u << 24) << KdbxError::TooLarge;
        QTest::newRow("Argon2 no lanes") << argon2id << quint64(1) << quint64(1 << 20) << 0u << KdbxError::Damaged;
        QTest::newRow("Argon2 no passes") << argon2id << quint64(0) << quint64(1 << 20) << 1u << KdbxError::Damaged;
        QTest::newRow("AES-KDF rounds 2^40") << aesKdf << (quint64(1) << 40) << quint64(0) << 1u << KdbxError::TooLarge;
    }
    void refusesHostileKdfParameters()
    {
        QFETCH(int, kind);
        QFETCH(quint64, rounds);
        QFETCH(quint64, memory);
        QFETCH(quint32, parallelism);
        QFETCH(KdbxError, error);
        kdbx::KdbxHeader header = kdbx::KdbxHeader::parse(written(KdbxCipher::Aes256)).value();
        header.kdf.kind = static_cast<kdbx::KdfParameters::Kind>(kind);
        header.kdf.rounds = rounds;
        header.kdf.memoryBytes = memory;
        header.kdf.parallelism = parallelism;
        // AES-KDF needs a 32-byte seed. Setting one makes sure that the number of rounds is what
        // gets the header refused.
        if (header.kdf.kind == kdbx::KdfParameters::Kind::AesKdf)
            header.kdf.seed = QByteArray(32, 's');
        // The zero bytes after the header do not match its hash, so TooLarge can come out only if
        // the KDF's limits are checked before the hash.
        const KdbxReadResult result = readKdbx(header.serialize() + QByteArray(200, '\0'), withPassword(u"pw"_s));
        QCOMPARE(refusalOf(result), int(error));
    }

    void refusesHostileInnerXml_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("DOCTYPE") << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE KeePassFile [<!ENTITY a \"aaaa\">]>"
                                               "<KeePassFile><Root><Group><Entry><String><Key>Title</Key>"
                                               "<Value>&a;</Value></String></Entry></Group></Root></KeePassFile>");
        QTest::newRow("external entity") << QByteArray(
            "<!DOCTYPE KeePassFile [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><KeePassFile>&x;</KeePassFile>");
        QTest::newRow("nesting past the bound")
            << QByteArray("<KeePassFile><Root>") + QByteArray("<Group>").repeated(5000);
        QTest::newRow("unclosed") << QByteArray("<KeePassFile><Root><Group><Entry>");
        QTest::newRow("protected value not Base64")
            << QByteArray("<KeePassFile><Root><Group><Entry><String><Key>Password</Key><Value Protected=\"True\">"
                          "!!!</Value></String></Entry></Group></Root></KeePassFile>");
    }
    void refusesHostileInnerXml()
    {
        QFETCH(QByteArray, xml);
        // Protected values are decrypted with this stream in document order. Any valid key will
        // do, since no row compares decrypted text.
        auto stream = kdbx::InnerRandomStream::create(3, QByteArray(64, 'k'));
        QCOMPARE(refusalOf(kdbx::readKdbxXml(xml, *stream)), int(KdbxError::Damaged));
    }

    void refusesGzipPastItsBound()
    {
        // Zeros compress about a thousandfold, so 4 MiB shrink to a few KiB. The small input says
        // nothing about the output's size, and the bound of 1 MiB has to be checked while
        // inflating.
        const QByteArray bomb = kdbx::gzip(QByteArray(4 * 1024 * 1024, '\0'));
        QCOMPARE(refusalOf(kdbx::gunzip(bomb, 1024 * 1024)), int(KdbxError::TooLarge));
        // The bound of 8 MiB would be enough here, so the error comes from the stream ending
        // halfway. The whole stream passes under the same bound below.
        QCOMPARE(refusalOf(kdbx::gunzip(bomb.first(bomb.size() / 2), 8 * 1024 * 1024)), int(KdbxError::Damaged));
        QCOMPARE(kdbx::gunzip(bomb, 8 * 1024 * 1024).value().size(), 4 * 1024 * 1024);
    }

    void writerRefusesWhatTheReaderWould()
    {
        // Without a password or a key file there is nothing to derive a key from. The writer
        // reports a refusal as an empty array, so its callers have to check for that.
        QVERIFY(writeKdbx({}, {}, KdbxCipher::Aes256, kCheapArgon2).isEmpty());
        // 4 GiB is above the Argon2 memory the reader accepts, so such a file could not be opened
        // again.
        QVERIFY(writeKdbx({}, withPassword(u"pw"_s), KdbxCipher::Aes256, {quint64(4) << 30, 1, 1}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestKdbx)
#include "TestKdbx.moc"
