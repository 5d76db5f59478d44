// `tamrel-cli import` and `export` as separate processes against a real tamrel-devserver, with the session in
// the test session's Secret Service.

#include "server/DevCertificate.h"
#include "tests/support/DevServerProcess.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the command-line client as a separate process against a live server process and checks what
// import and export do to whole vaults. Setup provisions the accounts, starts the server and logs
// every account in under a profile of its own; after that each step is a new client process fed
// its passwords on standard input and judged by exit code, output, files written and vault
// contents. Files made by keepassxc-cli and pykeepass go in, and keepassxc-cli reads the exported
// ones back. The tests share these vaults and must run in the order written, since later ones use
// the items that earlier ones imported.
const QString kPassword = u"a long master password"_s;
const QString kEmail = u"import@tamrel.example"_s;
const QString kOtherEmail = u"copy@tamrel.example"_s;
// Differs from kPassword, so a file sealed with the account password by mistake would not open
// with the password the tests type for it.
const QString kExportPassword = u"export pass phrase"_s;
// The non-ASCII letter makes the password travel as UTF-8 both through standard input and as a
// command-line argument to the pykeepass script; a wrong encoding on either way would show up as a
// wrong password.
const QString kKdbxPassword = u"pässword of the file"_s;
// Accounts that start empty: one per KeePass file imported, one to take an export back in.
const QStringList kEmptyAccounts{u"kx-pw@tamrel.example"_s, u"kx-both@tamrel.example"_s, u"kx-key@tamrel.example"_s,
                                 u"pk@tamrel.example"_s, u"back@tamrel.example"_s};

// A KeePass database as XML, which keepassxc-cli turns into its own KDBX 4 file: an entry in the root, one in a
// group with every field, a custom field and an attachment, and one in the recycle bin.
const QByteArray kKeepassXml = R"(<?xml version="1.0" encoding="utf-8" standalone="yes"?>
<KeePassFile><Meta><Generator>fixture</Generator><RecycleBinEnabled>True</RecycleBinEnabled>
<RecycleBinUUID>AAAAAAAAAAAAAAAAAAAAAw==</RecycleBinUUID>
<Binaries><Binary ID="0" Compressed="False">JVBERi0xLjQgdGlueQ==</Binary></Binaries></Meta>
<Root><Group><UUID>AAAAAAAAAAAAAAAAAAAAAQ==</UUID><Name>Root</Name>
<Entry><UUID>AAAAAAAAAAAAAAAAAAAAEQ==</UUID>
<String><Key>Title</Key><Value>In root</Value></String>
<String><Key>UserName</Key><Value>rootuser</Value></String>
<String><Key>Password</Key><Value>rootpw</Value></String></Entry>
<Group><UUID>AAAAAAAAAAAAAAAAAAAAAg==</UUID><Name>Work</Name>
<Entry><UUID>AAAAAAAAAAAAAAAAAAAAEg==</UUID>
<String><Key>Title</Key><Value>Mail</Value></String>
<String><Key>UserName</Key><Value>alice</Value></String>
<String><Key>Password</Key><Value>s3cret ü</Value></String>
<String><Key>URL</Key><Value>https://mail.example</Value></String>
<String><Key>Notes</Key><Value>line one
line two</Value></String>
<String><Key>otp</Key><Value>otpauth://totp/Mail:alice?secret=JBSWY3DPEHPK3PXP&amp;issuer=Mail</Value></String>
<String><Key>PIN</Key><Value>1234</Value></String>
<Binary><Key>scan.pdf</Key><Value Ref="0"/></Binary></Entry></Group>
<Group><UUID>AAAAAAAAAAAAAAAAAAAAAw==</UUID><Name>Recycle Bin</Name>
<Entry><UUID>AAAAAAAAAAAAAAAAAAAAEw==</UUID>
<String><Key>Title</Key><Value>Gone</Value></String>
<String><Key>Password</Key><Value>g</Value></String></Entry></Group>
</Group></Root></KeePassFile>
)";

// What one client run left behind: its exit code and both output streams decoded as UTF-8. With
// --json the tests look for errors in `out`, without it in `err`.
struct Outcome
{
    int status = -1;
    QString out;
    QString err;
};

// Runs a helper program to its end and returns true only for a normal exit with code 0. A program
// that cannot start, crashes or takes more than two minutes gives false and leaves `out`
// untouched; one that exits with another code still fills `out`.
bool ran(const QString& program, const QStringList& arguments, const QByteArray& input = {}, QByteArray* out = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    // Closing the channel gives the program an end of input, so one that asks for more lines than
    // `input` holds stops instead of waiting until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return false;
    if (out)
        *out = process.readAllStandardOutput();
    else
        process.readAllStandardOutput();
    // The program's own error text goes to the test log here, because the caller only gets a bool.
    if (process.exitCode() != 0)
        qWarning("%s: %s", qPrintable(program), process.readAllStandardError().constData());
    return process.exitCode() == 0;
}

// Text that is not a JSON object gives an empty object, whose lookups turn into an empty string or
// 0. Checks that expect a zero or an empty value therefore need another check beside them that the
// run succeeded.
QJsonObject jsonOf(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Returns the nine permission bits without the file type, so a file only its owner may read and
// write gives 0600. A failed stat gives 0, which no expected mode here equals, so a missing file
// fails the comparison.
unsigned permissionsOf(const QString& path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 0777;
}

} // namespace

// QTest runs the slots in the order they are declared, and the vaults are carried from one to the
// next. The CSV import leaves Mail and Shop in the main vault for the first export; the pykeepass
// row leaves six items in profile pk for the KeePass export and the round trip. Running a later
// test alone fails its check on the number of items.
class TestCliExchange : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir and so destroyed before it: the server object is gone before the
    // directory with the server's data is removed.
    QProcess m_server;
    // Set by initTestCase from the started server. Every cli() call passes it on, so no client
    // command can run before that.
    QString m_origin;
    // Two letters and eight random hex digits, so two runs in the same desktop session do not meet
    // each other's stored login for this profile.
    QString m_profile = u"ex"_s + QUuid::createUuid().toString(QUuid::Id128).left(8);
    QString m_otherProfile = u"ey"_s + QUuid::createUuid().toString(QUuid::Id128).left(8);

    QString caDir() const { return m_dir.filePath(u"ca"_s); }
    QString dataDir() const { return m_dir.filePath(u"data"_s); }

    // Runs one client command to its end. `input` is read as lines: the account password first,
    // then any file password, which export wants twice. An empty `profile` means m_profile. No
    // check is made here, so each test decides which exit code it expects.
    Outcome cli(const QStringList& arguments, const QString& input = {}, const QString& profile = {})
    {
        QProcess process;
        process.setProgram(QStringLiteral(TAMREL_CLI_PATH));
        // The common options come before the verb, and `arguments` may itself open with another
        // one such as --json before its verb.
        process.setArguments(QStringList{u"--server"_s, m_origin, u"--ca-file"_s, QDir(caDir()).filePath(u"ca.pem"_s),
                                         u"--profile"_s, profile.isEmpty() ? m_profile : profile,
                                         u"--password-stdin"_s} +
                             arguments);
        process.start();
        process.write(input.toUtf8());
        process.closeWriteChannel();
        process.waitForFinished(120000);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Writes a fixture into the temporary directory, replacing one of the same name, and returns
    // its full path. It ends the run with qFatal on failure, since QVERIFY returns without a value
    // and cannot be used in a function that returns one.
    QString file(const QString& name, const QByteArray& content)
    {
        const QString path = m_dir.filePath(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        out.write(content);
        // `out` is closed and flushed as it goes out of scope here, so the process that gets the
        // path next reads the whole content.
        return path;
    }

    static QString profileOf(const QString& email) { return email.section(u'@', 0, 0); }

    // A KeePass database of kKeepassXml written by keepassxc-cli, opened by `password` (none when empty),
    // with a key file beside it when `keyFile`.
    QString keepassxcDatabase(const QString& name, const QString& password, bool keyFile)
    {
        const QString xml = file(name + u".xml"_s, kKeepassXml);
        const QString database = m_dir.filePath(name + u".kdbx"_s);
        // The time given with -t is the key derivation time in milliseconds; a small one keeps
        // each later opening of the file quick.
        QStringList arguments{u"import"_s, u"-q"_s, u"-t"_s, u"100"_s};
        if (keyFile)
            arguments << u"--set-key-file"_s << database + u".keyx"_s;
        if (!password.isEmpty())
            arguments << u"-p"_s;
        // keepassxc-cli asks for a new password and then for its repetition, so the same line is
        // sent twice. Without a password there is no -p and nothing to type.
        const QByteArray typed = password.isEmpty() ? QByteArray() : (password + u'\n' + password + u'\n').toUtf8();
        if (!ran(u"keepassxc-cli"_s, arguments << xml << database, typed))
            qFatal("keepassxc-cli could not write %s", qPrintable(database));
        return database;
    }

    // The fixed database of the KeePass reader's tests, written by pykeepass (format 4.0).
    QString pykeepassDatabase(const QString& name)
    {
        const QString database = m_dir.filePath(name + u".kdbx"_s);
        if (!ran(u"/usr/bin/python3"_s, {QStringLiteral(TAMREL_KDBX_SCRIPTS_DIR) + u"/kdbx_write_pykeepass.py"_s,
                                         database, kKdbxPassword, u"aes256"_s, u"argon2id"_s}))
            qFatal("pykeepass could not write %s", qPrintable(database));
        return database;
    }

    // Every item of the vault with its fields in full and its section by name, by item name.
    QHash<QString, QJsonObject> contents(const QString& profile)
    {
        // Items refer to their section by id. With names in place of ids, the contents of two
        // vaults can be compared whatever ids each one uses.
        QHash<QString, QString> sectionNames;
        const Outcome sections = cli({u"--json"_s, u"sections"_s}, kPassword + u'\n', profile);
        for (const QJsonValue& section : QJsonDocument::fromJson(sections.out.toUtf8()).array())
            sectionNames.insert(section.toObject().value(u"id").toString(),
                                section.toObject().value(u"name").toString());
        QHash<QString, QJsonObject> items;
        const Outcome listed = cli({u"--json"_s, u"list"_s}, kPassword + u'\n', profile);
        for (const QJsonValue& listedItem : QJsonDocument::fromJson(listed.out.toUtf8()).array()) {
            const QString id = listedItem.toObject().value(u"id").toString();
            // The list only supplies the ids; the full fields come from one show process for each
            // item, so a vault of six items takes eight client runs. --reveal is what puts the
            // secret fields in the output.
            const Outcome shown = cli({u"--json"_s, u"show"_s, id, u"--reveal"_s}, kPassword + u'\n', profile);
            QJsonObject data = jsonOf(shown.out).value(u"data").toObject();
            // Overwrites the id with the name. An item in no section looks up an empty id, finds
            // nothing and gets an empty string, which the tests read as the top level of the
            // vault.
            data.insert(u"section"_s, sectionNames.value(data.value(u"section").toString()));
            // Keyed by name, so two items of the same name would leave one entry and make the size
            // checks of the callers fail.
            items.insert(data.value(u"name").toString(), data);
        }
        return items;
    }

    // Item names in sorted order, so that comparisons do not depend on the order in which the
    // client lists them. Duplicates are kept, which lets a repeated import show up as a longer
    // list.
    QStringList names(const QString& profile = {})
    {
        const Outcome listed = cli({u"--json"_s, u"list"_s}, kPassword + u'\n', profile);
        QStringList all;
        for (const QJsonValue& item : QJsonDocument::fromJson(listed.out.toUtf8()).array())
            all.append(item.toObject().value(u"name").toString());
        all.sort();
        return all;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Must come before the server starts, which takes this directory as --ca-dir, and before
        // any client run, which takes ca.pem from it.
        tamrel::server::createCertificateAuthority(caDir());
        // The accounts are written straight into the data directory, one process after the other,
        // before the server opens it. The low derivation cost matters because the password is
        // typed for every client command; exportsIntoAnotherVault expects the same 19456 and 2 in
        // the header of its export.
        for (const QString& email : QStringList{kEmail, kOtherEmail} + kEmptyAccounts) {
            QProcess provision;
            provision.start(QStringLiteral(TAMREL_DEVSERVER_PATH),
                            {u"add-account"_s, u"--data"_s, dataDir(), u"--email"_s, email, u"--password"_s, kPassword,
                             u"--kdf-memory"_s, u"19456"_s, u"--kdf-iterations"_s, u"2"_s});
            QVERIFY(provision.waitForFinished(60000));
            QCOMPARE(provision.exitCode(), 0);
        }
        // Port 0 lets the system pick a free port, so the address is known only from the started
        // process. An empty origin means that the server did not come up.
        m_origin = tamrel::test::startDevServerProcess(
            m_server, QStringLiteral(TAMREL_DEVSERVER_PATH),
            {u"serve"_s, u"--data"_s, dataDir(), u"--ca-dir"_s, caDir(), u"--port"_s, u"0"_s});
        QVERIFY(!m_origin.isEmpty());
        QCOMPARE(cli({u"login"_s, kEmail}, kPassword + u'\n').status, 0);
        QCOMPARE(cli({u"login"_s, kOtherEmail}, kPassword + u'\n', m_otherProfile).status, 0);
        // Each empty account gets its own profile, so every KeePass row starts from a vault
        // without items and can check exact counts.
        for (const QString& email : kEmptyAccounts)
            QCOMPARE(cli({u"login"_s, email}, kPassword + u'\n', profileOf(email)).status, 0);
    }

    void cleanupTestCase()
    {
        // Waiting after the kill reaps the process, so QProcess is not destroyed while its child
        // still runs and the data directory is no longer in use when it is removed.
        m_server.kill();
        m_server.waitForFinished();
    }

    // A dry run must report the same numbers as the real import and write nothing, and a second
    // real import must find everything already there.
    void importsAPreviewedCsvOnce()
    {
        // Four records: Mail, the same Mail again, Shop with a doubled quote, a comma and a line
        // break inside quoted fields, and one whose name has 201 characters. That gives two to
        // add, one duplicate and one refusal.
        const QString csv = file(u"chrome.csv"_s, "name,url,username,password,note\r\n"
                                                  "Mail,https://mail.example,amal,pw1,\r\n"
                                                  "Mail,https://mail.example,amal,pw1,\r\n"
                                                  "Shop,https://shop.example,amal,\"p,w\"\"2\",\"two\nlines\"\r\n" +
                                                      QByteArray(201, 'n') + ",https://x.example,amal,pw3,\r\n");
        Outcome result = cli({u"--json"_s, u"import"_s, csv, u"--dry-run"_s}, kPassword + u'\n');
        QVERIFY2(result.status == 0, qPrintable(result.err));
        const QJsonObject preview = QJsonDocument::fromJson(result.out.toUtf8()).object().value(u"preview").toObject();
        QCOMPARE(preview.value(u"format").toString(), u"csv-chromium"_s);
        QCOMPARE(preview.value(u"add").toInt(), 2);
        QCOMPARE(preview.value(u"duplicates").toInt(), 1);
        const QJsonObject refusal = preview.value(u"refusals").toArray().at(0).toObject();
        // Positions count records from 1 after the header, not lines of text: Shop spans two
        // lines, yet the record behind it is still number 4.
        QCOMPARE(refusal.value(u"position").toInt(), 4);
        QCOMPARE(refusal.value(u"field").toString(), u"name"_s);
        QVERIFY(names().isEmpty());

        result = cli({u"import"_s, csv}, kPassword + u'\n');
        QVERIFY2(result.status == 0, qPrintable(result.err));
        QVERIFY2(result.out.contains(u"to add: 2\n"_s) && result.out.contains(u"row 4 "_s), qPrintable(result.out));
        QVERIFY2(result.out.endsWith(u"Imported 2 of 2 items.\n"_s), qPrintable(result.out));
        // The refused record does not stop the others: the import succeeds with the two good
        // items, and the text names row 4 as left out.
        QCOMPARE(names(), (QStringList{u"Mail"_s, u"Shop"_s}));

        // The items now in the vault count as duplicates too, not only repeated records within the
        // file, so nothing is added.
        result = cli({u"import"_s, csv}, kPassword + u'\n');
        QVERIFY2(result.status == 0, qPrintable(result.err));
        QVERIFY(result.out.contains(u"to add: 0\n"_s));
        QCOMPARE(names().size(), 2);
    }

    // Exported from one account and imported into another; the CSV export comes back without a mapping.
    void exportsIntoAnotherVault()
    {
        const QString sealed = m_dir.filePath(u"vault.tamrel"_s);
        // The account password unlocks the vault, then the export password is typed and repeated.
        // Importing the file needs it only once.
        const QString twice = kPassword + u'\n' + kExportPassword + u'\n' + kExportPassword + u'\n';
        Outcome result = cli({u"export"_s, u"--format"_s, u"tamrel"_s, u"--output"_s, sealed}, twice);
        QVERIFY2(result.status == 0, qPrintable(result.err));
        QCOMPARE(permissionsOf(sealed), 0600u);
        // The account's own cost (the accounts here are made cheap), not the default one.
        QFile sealedFile(sealed);
        QVERIFY(sealedFile.open(QIODevice::ReadOnly));
        const QJsonObject kdf = QJsonDocument::fromJson(sealedFile.readAll()).object().value(u"kdf").toObject();
        // Comparing the whole object also catches an extra or missing parameter, not just a wrong
        // number.
        QCOMPARE(kdf, (QJsonObject{{u"algorithm"_s, u"argon2id"_s},
                                   {u"memoryKib"_s, 19456},
                                   {u"iterations"_s, 2},
                                   {u"parallelism"_s, 1}}));

        // A wrong file password after a right account password ends with 3, apart from the 2 used
        // for bad arguments and unusable files. Without --json the error key opens the line on
        // standard error.
        result = cli({u"import"_s, sealed}, kPassword + u"\nnot the password\n"_s, m_otherProfile);
        QCOMPARE(result.status, 3);
        QVERIFY2(result.err.startsWith(u"wrong_password: "_s), qPrintable(result.err));
        result = cli({u"--json"_s, u"import"_s, sealed}, kPassword + u'\n' + kExportPassword + u'\n', m_otherProfile);
        QVERIFY2(result.status == 0, qPrintable(result.err));
        const QJsonObject report = QJsonDocument::fromJson(result.out.toUtf8()).object().value(u"report").toObject();
        QCOMPARE(report.value(u"imported").toInt(), 2);
        QCOMPARE(names(m_otherProfile), names());

        const QString plain = m_dir.filePath(u"vault.csv"_s);
        // A CSV export is readable by anyone who opens it, so it needs a confirmation. Standard
        // input is no terminal here, so without --yes the command gives up and must not leave even
        // an empty file.
        result = cli({u"export"_s, u"--format"_s, u"csv"_s, u"--output"_s, plain}, kPassword + u'\n');
        QCOMPARE(result.status, 2); // no one at a terminal said yes
        QVERIFY(!QFile::exists(plain));
        result = cli({u"export"_s, u"--format"_s, u"csv"_s, u"--output"_s, plain, u"--yes"_s}, kPassword + u'\n');
        QVERIFY2(result.status == 0, qPrintable(result.err));
        QCOMPARE(permissionsOf(plain), 0600u);
        // The other vault already holds both items from the sealed file. Two duplicates and none
        // to add therefore mean that the CSV carried the same items, and the format name shows
        // that its columns were recognised without --map.
        result = cli({u"--json"_s, u"import"_s, plain, u"--dry-run"_s}, kPassword + u'\n', m_otherProfile);
        const QJsonObject preview = QJsonDocument::fromJson(result.out.toUtf8()).object().value(u"preview").toObject();
        QCOMPARE(preview.value(u"format").toString(), u"csv-tamrel"_s);
        QCOMPARE(preview.value(u"add").toInt(), 0);
        QCOMPARE(preview.value(u"duplicates").toInt(), 2);
    }

    // KeePass files written by two other programs, through the verb: every field arrives, what is left out is
    // reported, and a second run adds nothing.
    void importsKeepassFiles_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("password"); // as typed; empty with a key file alone
        QTest::addColumn<QString>("keyFile");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<int>("added");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QStringList>("fieldsLeftOut");
        // All files are made before the first row runs. Each row's profile must be one of the
        // empty accounts, and no two rows may share one.
        const QString plain = keepassxcDatabase(u"kx-pw"_s, kKdbxPassword, false);
        const QString both = keepassxcDatabase(u"kx-both"_s, kKdbxPassword, true);
        const QString keyOnly = keepassxcDatabase(u"kx-key"_s, QString(), true);
        const QString pykeepass = pykeepassDatabase(u"pk"_s);
        const QStringList work{u"Work"_s};
        // Two items are expected from the three entries of kKeepassXml: In root and Mail arrive,
        // Gone lies in the recycle bin. Only Work becomes a section, neither the root group nor
        // the bin does.
        QTest::newRow("keepassxc-cli, password")
            << plain << kKdbxPassword << QString() << u"kx-pw"_s << 2 << work << QStringList();
        QTest::newRow("keepassxc-cli, password and key file")
            << both << kKdbxPassword << both + u".keyx"_s << u"kx-both"_s << 2 << work << QStringList();
        QTest::newRow("keepassxc-cli, key file alone")
            << keyOnly << QString() << keyOnly + u".keyx"_s << u"kx-key"_s << 2 << work << QStringList();
        QTest::newRow("pykeepass, format 4.0") << pykeepass << kKdbxPassword << QString() << u"pk"_s << 6
                                               << QStringList{u"Work"_s, u"Home"_s} << QStringList{u"Long notes"_s};
    }
    void importsKeepassFiles()
    {
        QFETCH(QString, database);
        QFETCH(QString, password);
        QFETCH(QString, keyFile);
        QFETCH(QString, profile);
        QFETCH(int, added);
        QFETCH(QStringList, sections);
        QFETCH(QStringList, fieldsLeftOut);
        QStringList arguments{u"import"_s, database};
        if (!keyFile.isEmpty())
            arguments << u"--key-file"_s << keyFile;
        // With a key file alone `password` is empty and the second line is blank, which the client
        // takes as no password. It accepts that only together with --key-file.
        const QString typed = kPassword + u'\n' + password + u'\n';

        Outcome result = cli(QStringList{u"--json"_s} + arguments + QStringList{u"--dry-run"_s}, typed, profile);
        QVERIFY2(result.status == 0, qPrintable(result.err + result.out));
        const QJsonObject preview = jsonOf(result.out).value(u"preview").toObject();
        QCOMPARE(preview.value(u"format").toString(), u"kdbx"_s);
        QCOMPARE(preview.value(u"add").toInt(), added);
        // Compared as arrays, so the order of the new sections counts as well.
        QCOMPARE(preview.value(u"newSections").toArray(), QJsonArray::fromStringList(sections));
        QCOMPARE(preview.value(u"attachmentsLeftOut").toInt(), 1);
        const QJsonObject keepass = preview.value(u"keepass").toObject();
        QCOMPARE(keepass.value(u"recycleBinSkipped").toInt(), 1);
        QCOMPARE(keepass.value(u"attachments").toArray(),
                 (QJsonArray{QJsonObject{{u"entry"_s, u"Mail"_s}, {u"names"_s, QJsonArray{u"scan.pdf"_s}}}}));
        // A lower bound, because the rows come from different databases; the PIN field of
        // kKeepassXml alone accounts for one.
        QVERIFY(keepass.value(u"customFieldsMovedToNotes").toInt() >= 1);
        QCOMPARE(keepass.value(u"fieldsLeftOut").toArray(), QJsonArray::fromStringList(fieldsLeftOut));
        // The dry run on an empty vault must leave it empty, otherwise the real import below would
        // find duplicates.
        QVERIFY(names(profile).isEmpty());

        result = cli(arguments, typed, profile);
        QVERIFY2(result.status == 0, qPrintable(result.err));
        // arg() replaces both places marked %1, so six items give "Imported 6 of 6 items".
        QVERIFY2(result.out.contains(u"in the recycle bin (skipped): 1\n"_s) &&
                     result.out.contains(u"\"Mail\": scan.pdf\n"_s) &&
                     result.out.contains(u"Imported %1 of %1 items"_s.arg(added)),
                 qPrintable(result.out));
        const QHash<QString, QJsonObject> items = contents(profile);
        QCOMPARE(items.size(), added);
        const QJsonObject mail = items.value(u"Mail"_s);
        QCOMPARE(mail.value(u"username").toString(), u"alice"_s);
        QCOMPARE(mail.value(u"password").toString(), u"s3cret ü"_s);
        QCOMPARE(mail.value(u"url").toString(), u"https://mail.example"_s);
        // The file holds a whole otpauth address; the item keeps just the value of its secret
        // parameter.
        QCOMPARE(mail.value(u"totpSecret").toString(), u"JBFHX9CSUMMI2IFV"_s);
        QCOMPARE(mail.value(u"section").toString(), u"Work"_s);
        const QString notes = mail.value(u"notes").toString();
        // The original two-line note must stay at the front, with the custom field's name and
        // value somewhere after it.
        QVERIFY2(notes.startsWith(u"line one\nline two"_s) && notes.contains(u"PIN"_s) && notes.contains(u"1234"_s),
                 qPrintable(notes));
        const QJsonObject root = items.value(u"In root"_s);
        QCOMPARE(root.value(u"username").toString(), u"rootuser"_s);
        QCOMPARE(root.value(u"password").toString(), u"rootpw"_s);
        QCOMPARE(root.value(u"section").toString(), QString());
        QVERIFY(!items.contains(u"Gone"_s));

        // The same import again without --dry-run: every item is now a duplicate, the report
        // counts none imported and the vault keeps its size.
        result = cli(QStringList{u"--json"_s} + arguments, typed, profile);
        QVERIFY2(result.status == 0, qPrintable(result.err));
        QCOMPARE(jsonOf(result.out).value(u"preview").toObject().value(u"duplicates").toInt(), added);
        QCOMPARE(jsonOf(result.out).value(u"report").toObject().value(u"imported").toInt(), 0);
        QCOMPARE(contents(profile).size(), added);
    }

    // Written from a vault that came from KeePass, read back by keepassxc-cli field by field.
    void exportsKeepassFilesOthersRead_data()
    {
        QTest::addColumn<QString>("cipher");
        QTest::addColumn<QString>("cipherShown");
        QTest::newRow("AES-256") << u"aes"_s << u"AES 256-bit"_s;
        QTest::newRow("ChaCha20") << u"chacha20"_s << u"ChaCha20 256-bit"_s;
    }
    // Exports the vault filled by the pykeepass import and has keepassxc-cli check it in three
    // steps: the header, the tree of groups and entries, then the fields of each entry.
    void exportsKeepassFilesOthersRead()
    {
        QFETCH(QString, cipher);
        QFETCH(QString, cipherShown);
        const QString profile = u"pk"_s;
        const QHash<QString, QJsonObject> items = contents(profile);
        // Stops with a clear message when the pykeepass row did not run or failed, instead of
        // comparing an incomplete vault.
        QVERIFY2(items.size() == 6, "the vault of the pykeepass import");
        const QString database = m_dir.filePath(u"export-%1.kdbx"_s.arg(cipher));
        const QString twice = kPassword + u'\n' + kExportPassword + u'\n' + kExportPassword + u'\n';
        const Outcome result =
            cli({u"--json"_s, u"export"_s, u"--format"_s, u"kdbx"_s, u"--cipher"_s, cipher, u"--output"_s, database},
                twice, profile);
        QVERIFY2(result.status == 0, qPrintable(result.err + result.out));
        QCOMPARE(jsonOf(result.out).value(u"items").toInt(), 6);
        QCOMPARE(permissionsOf(database), 0600u);

        const QByteArray unlock = (kExportPassword + u'\n').toUtf8();
        QByteArray info;
        QVERIFY(ran(u"keepassxc-cli"_s, {u"db-info"_s, u"-q"_s, database}, unlock, &info));
        QVERIFY2(info.contains("Cipher: " + cipherShown.toUtf8() + '\n') && info.contains("KDF: Argon2id"),
                 info.constData());
        QByteArray listed;
        QVERIFY(ran(u"keepassxc-cli"_s, {u"ls"_s, u"-q"_s, u"-R"_s, u"-f"_s, database}, unlock, &listed));
        QStringList paths = QString::fromUtf8(listed).split(u'\n', Qt::SkipEmptyParts);
        paths.sort();
        // Flattened recursive output: groups end in a slash and entries carry their path. Six
        // items and two sections make eight lines, and In root, having no section, stands at the
        // top level.
        QCOMPARE(paths, (QStringList{u"Home/"_s, u"Home/KeePass TOTP"_s, u"Home/Legacy TOTP"_s, u"Home/Long notes"_s,
                                     u"In root"_s, u"Work/"_s, u"Work/Mail"_s, u"Work/Nested"_s}));
        for (const QJsonObject& item : items) {
            const QString name = item.value(u"name").toString();
            const QString section = item.value(u"section").toString();
            const QString path = section.isEmpty() ? name : section + u'/' + name;
            QByteArray shown;
            QVERIFY(ran(u"keepassxc-cli"_s,
                        {u"show"_s, u"-q"_s, u"-s"_s, u"-a"_s, u"Title"_s, u"-a"_s, u"UserName"_s, u"-a"_s,
                         u"Password"_s, u"-a"_s, u"URL"_s, u"-a"_s, u"Notes"_s, database, path},
                        unlock, &shown));
            // keepassxc-cli prints the attributes asked for in the order of the -a options, each
            // on a new line. Notes come last, since they may span several lines; an empty field
            // leaves an empty line, so a value in the wrong field is caught as well.
            QCOMPARE(QString::fromUtf8(shown),
                     QStringList({name, item.value(u"username").toString(), item.value(u"password").toString(),
                                  item.value(u"url").toString(), item.value(u"notes").toString()})
                             .join(u'\n') +
                         u'\n');
            const QString secret = item.value(u"totpSecret").toString();
            if (secret.isEmpty())
                continue;
            QByteArray otp;
            QVERIFY(ran(u"keepassxc-cli"_s, {u"show"_s, u"-q"_s, u"-s"_s, u"-a"_s, u"otp"_s, database, path}, unlock,
                        &otp));
            // The vault may keep the secret with spaces between its groups, while the address in
            // the file has none. The spaces are removed from a copy, as `secret` is const.
            QVERIFY2(QString::fromUtf8(otp).contains(u"secret="_s + QString(secret).remove(u' ')), otp.constData());
        }
    }

    // A vault written to our export and read into an empty account gives the same items and sections.
    void roundTripsThroughAnExport()
    {
        const QString source = u"pk"_s;
        const QString target = u"back"_s;
        const QHash<QString, QJsonObject> before = contents(source);
        QVERIFY2(before.size() == 6, "the vault of the pykeepass import");
        const QString sealed = m_dir.filePath(u"round.tamrel"_s);
        Outcome result = cli({u"export"_s, u"--format"_s, u"tamrel"_s, u"--output"_s, sealed},
                             kPassword + u'\n' + kExportPassword + u'\n' + kExportPassword + u'\n', source);
        QVERIFY2(result.status == 0, qPrintable(result.err));
        result = cli({u"import"_s, sealed}, kPassword + u'\n' + kExportPassword + u'\n', target);
        QVERIFY2(result.status == 0, qPrintable(result.err));
        // Compares every field of every item, with sections by name, so nothing may be lost or
        // changed on the way through the file.
        QCOMPARE(contents(target), before);
        // contents() sees a section only through the items in it. Listing the sections themselves
        // also catches an empty one that got lost and a changed order.
        const auto sectionNames = [this](const QString& profile) {
            QStringList all;
            const Outcome listed = cli({u"--json"_s, u"sections"_s}, kPassword + u'\n', profile);
            for (const QJsonValue& section : QJsonDocument::fromJson(listed.out.toUtf8()).array())
                all.append(section.toObject().value(u"name").toString());
            return all;
        };
        QCOMPARE(sectionNames(target), sectionNames(source));
    }

    // Each row is a command that must fail, with its exit code and error key: 3 where the file's
    // password or key file does not fit, 2 for everything else.
    void refusesBeforeWriting_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const QString existing = file(u"existing.txt"_s, "keep me");
        const QString unknown = file(u"unknown.csv"_s, "Title;Login\nA;b\n");
        const QString quote = file(u"open-quote.csv"_s, "name,url,username,password\n\"Mail,u,n,p\n");
        const QString fresh = m_dir.filePath(u"never-written"_s);
        const QString once = kPassword + u'\n';
        // This database needs both the password and the key file, so the rows below can leave out
        // or swap either one.
        const QString keepass = keepassxcDatabase(u"kx-refused"_s, kKdbxPassword, true);
        const QString keyFile = keepass + u".keyx"_s;
        QFile whole(keepass);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        // The last 64 bytes are missing while the start of the file is whole. With the right
        // password and key file the error must be about damage, not about the password.
        const QString cut = file(u"cut.kdbx"_s, whole.readAll().chopped(64));
        QTest::newRow("no such file") << QStringList{u"import"_s, m_dir.filePath(u"missing.csv"_s)} << once << 2
                                      << u"file_unreadable"_s;
        QTest::newRow("columns of no known export")
            << QStringList{u"import"_s, unknown} << once << 2 << u"csv_unknown_columns"_s;
        QTest::newRow("a quote left open")
            << QStringList{u"import"_s, quote} << once << 2 << u"csv_unterminated_quote"_s;
        QTest::newRow("mapping an unknown column")
            << QStringList{u"import"_s, unknown, u"--map"_s, u"name=Title,username=User"_s} << once << 2
            << u"map_unknown_column"_s;
        // existing.txt is no export file either, but the expected key is usage: the clash between
        // --map and the format is reported ahead of the file's content.
        QTest::newRow("mapping another format")
            << QStringList{u"import"_s, existing, u"--format"_s, u"tamrel"_s, u"--map"_s, u"name=Title"_s} << once << 2
            << u"usage"_s;
        QTest::newRow("not an export file")
            << QStringList{u"import"_s, unknown, u"--format"_s, u"tamrel"_s} << once << 2 << u"tamrel_file_invalid"_s;
        QTest::newRow("wrong KeePass password") << QStringList{u"import"_s, keepass, u"--key-file"_s, keyFile}
                                                << once + u"wrong\n"_s << 3 << u"wrong_password"_s;
        // A missing or foreign key file gives the same error as a wrong password, for the key
        // built from both parts simply does not fit.
        QTest::newRow("KeePass key file not given")
            << QStringList{u"import"_s, keepass} << once + kKdbxPassword + u'\n' << 3 << u"wrong_password"_s;
        QTest::newRow("KeePass key file of another file")
            << QStringList{u"import"_s, keepass, u"--key-file"_s, existing} << once + kKdbxPassword + u'\n' << 3
            << u"wrong_password"_s;
        QTest::newRow("empty KeePass password without a key file")
            << QStringList{u"import"_s, keepass} << once + u'\n' << 2 << u"invalid_input"_s;
        // Only the account password is typed, yet the error is about the key file that cannot be
        // read.
        QTest::newRow("KeePass key file missing")
            << QStringList{u"import"_s, keepass, u"--key-file"_s, m_dir.filePath(u"missing.keyx"_s)} << once << 2
            << u"file_unreadable"_s;
        QTest::newRow("KeePass file cut short") << QStringList{u"import"_s, cut, u"--key-file"_s, keyFile}
                                                << once + kKdbxPassword + u'\n' << 2 << u"kdbx_damaged"_s;
        QTest::newRow("not a KeePass file")
            << QStringList{u"import"_s, unknown, u"--format"_s, u"kdbx"_s} << once << 2 << u"kdbx_not_keepass"_s;
        QTest::newRow("cipher for a file not KeePass")
            << QStringList{u"export"_s, u"--format"_s, u"tamrel"_s, u"--cipher"_s, u"aes"_s, u"--output"_s, fresh}
            << once << 2 << u"usage"_s;
        QTest::newRow("export over a file")
            << QStringList{u"export"_s, u"--format"_s, u"tamrel"_s, u"--output"_s, existing} << once << 2 << u"usage"_s;
        // The two lines after the account password are the export password and a repetition that
        // does not match it.
        QTest::newRow("export passwords differ")
            << QStringList{u"export"_s, u"--format"_s, u"tamrel"_s, u"--output"_s, fresh} << once + u"one\ntwo\n"_s << 2
            << u"invalid_input"_s;
        QTest::newRow("export format unknown")
            << QStringList{u"export"_s, u"--format"_s, u"xml"_s, u"--output"_s, fresh} << once << 2 << u"usage"_s;
    }
    // Runs one refused command and checks that it changed nothing: neither the items of the main
    // vault nor the files on disk.
    void refusesBeforeWriting()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, input);
        QFETCH(int, status);
        QFETCH(QString, error);
        const QStringList before = names();
        const Outcome result = cli(QStringList{u"--json"_s} + arguments, input);
        QCOMPARE(result.status, status);
        // With --json a failure is reported on standard output, as an object whose error.key is
        // the stable name the rows expect.
        const QJsonObject failure = QJsonDocument::fromJson(result.out.toUtf8()).object().value(u"error").toObject();
        QCOMPARE(failure.value(u"key").toString(), error);
        QCOMPARE(names(), before);
        QVERIFY(!QFile::exists(m_dir.filePath(u"never-written"_s)));
        // "keep me" is 7 bytes long, so any other size means that the refused export touched the
        // existing file.
        QCOMPARE(QFile(m_dir.filePath(u"existing.txt"_s)).size(), 7);
    }
};

// A core application without a GUI is enough, as QProcess needs no display. The moc file is
// included behind it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestCliExchange)
#include "TestCliExchange.moc"
