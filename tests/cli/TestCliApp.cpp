#include "cli/CliApp.h"

#include "tests/support/EngineFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tamrel;
using namespace tamrel::cli;
using test::account;

namespace {

// One command line run in process: standard input is a list of lines, the outputs are strings.
struct CliRun
{
    CliRun(test::ScriptedServer& scripted, std::shared_ptr<engine::InMemorySecureStore> secureStore,
           QStringList lines = {})
        : server(scripted), store(std::move(secureStore)), input(std::move(lines))
    {}

    test::ScriptedServer& server;
    std::shared_ptr<engine::InMemorySecureStore> store;
    QStringList input;
    QString out;
    QString err;
    QString deviceId;
    QStringList copied;

    int run(const QStringList& arguments)
    {
        out.clear();
        err.clear();
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        CliEnvironment environment;
        environment.out = &outStream;
        environment.err = &errStream;
        auto nextLine = [this](const QString&) -> std::optional<QString> {
            if (input.isEmpty())
                return std::nullopt;
            return input.takeFirst();
        };
        environment.readSecret = [nextLine](const QString& prompt, bool) {
            return nextLine(prompt);
        };
        environment.readLine = nextLine;
        environment.makeEngine = [this](const CliSettings&) {
            engine::EngineDependencies dependencies;
            dependencies.api = std::make_shared<engine::ApiClient>(test::kOrigin, server.fetch());
            dependencies.store = store;
            dependencies.apiOrigin = test::kOrigin;
            return std::make_unique<engine::VaultEngine>(std::move(dependencies));
        };
        environment.loadDeviceId = [this](const CliSettings&) {
            return deviceId;
        };
        environment.saveDeviceId = [this](const CliSettings&, const QString& id) {
            deviceId = id;
        };
        environment.copyToClipboard = [this](const QString& text) -> std::optional<QString> {
            copied.append(text);
            return std::nullopt;
        };
        environment.defaultServer = test::kOrigin;
        CliApp app(std::move(environment));
        return QCoro::waitFor(app.run(arguments));
    }
};

void scriptUnlock(test::ScriptedServer& server, const QJsonObject& items = test::itemsAnswer())
{
    server.ok(account().vaultKeyRecord()).ok(account().vaultKeyRecord()).ok(test::autoSaveAnswer()).ok(items);
    server.ok(test::sharedAnswer()).ok(test::foldersAnswer());
}

QJsonObject vaultOf(const QList<std::pair<QString, QJsonObject>>& items)
{
    QJsonArray records;
    for (const auto& [id, item] : items)
        records.append(account().serverItem(id, item));
    return {{QStringLiteral("items"), records}, {QStringLiteral("revision"), 3}};
}

} // namespace

class TestCliApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusesWrongCommandLines_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing") << QStringList() << int(ExitUsage) << QString();
        QTest::newRow("unknown command") << QStringList{QStringLiteral("frobnicate")} << int(ExitUsage)
                                         << QStringLiteral("unknown command frobnicate");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("list"), QStringLiteral("--colour")}
                                        << int(ExitUsage) << QStringLiteral("unknown option --colour");
        QTest::newRow("option of another command") << QStringList{QStringLiteral("status"), QStringLiteral("--reveal")}
                                                   << int(ExitUsage) << QStringLiteral("unknown option --reveal");
        QTest::newRow("plain http server")
            << QStringList{QStringLiteral("--server"), QStringLiteral("http://example.org"), QStringLiteral("status")}
            << int(ExitUsage) << QStringLiteral("https");
        QTest::newRow("value missing") << QStringList{QStringLiteral("list"), QStringLiteral("--kind")}
                                       << int(ExitUsage) << QStringLiteral("--kind needs a value");
        QTest::newRow("bad kind") << QStringList{QStringLiteral("list"), QStringLiteral("--kind=note")}
                                  << int(ExitUsage) << QStringLiteral("--kind takes");
        QTest::newRow("login without address") << QStringList{QStringLiteral("login")} << int(ExitUsage)
                                               << QStringLiteral("login takes one e-mail address");
        QTest::newRow("profile with a slash")
            << QStringList{QStringLiteral("--profile"), QStringLiteral("../x"), QStringLiteral("status")}
            << int(ExitUsage) << QStringLiteral("--profile");
        QTest::newRow("secret on the command line is not an option")
            << QStringList{QStringLiteral("add"), QStringLiteral("--name"), QStringLiteral("x"),
                           QStringLiteral("--password"), QStringLiteral("hunter2")}
            << int(ExitUsage) << QStringLiteral("unknown option --password");
    }

    void refusesWrongCommandLines()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>()};
        QCOMPARE(cli.run(arguments), status);
        QVERIFY2(cli.err.contains(message), qPrintable(cli.err));
        QVERIFY(server.requests().isEmpty());
    }

    void helpDocumentsTheExitStatuses()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>()};
        QCOMPARE(cli.run({QStringLiteral("--help")}), int(ExitOk));
        QVERIFY(cli.out.contains(QStringLiteral("Exit status")));
        QVERIFY(cli.out.contains(QStringLiteral("8 no display")));
    }

    void signsInWithTotpAndRemembersTheDevice()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>(), {account().password}};
        server.ok(account().preloginAnswer())
            .fail(401, QStringLiteral("two_factor_required"),
                  {{QStringLiteral("ticket"), QStringLiteral("t-1")},
                   {QStringLiteral("methods"), QJsonArray{QStringLiteral("totp"), QStringLiteral("email")}}})
            .ok(test::sessionAnswer())
            .ok(account().vaultKeyRecord());
        server.ok(test::autoSaveAnswer()).ok(test::itemsAnswer()).ok(test::sharedAnswer()).ok(test::foldersAnswer());
        QCOMPARE(
            cli.run({QStringLiteral("login"), account().email, QStringLiteral("--totp"), QStringLiteral("123456")}),
            int(ExitOk));
        QCOMPARE(cli.out, QStringLiteral("Signed in as %1.\n").arg(account().email));
        QCOMPARE(cli.deviceId, test::kDeviceId);
        QCOMPARE(test::ScriptedServer::bodyOf(server.requests().at(2)).value(QStringLiteral("code")).toString(),
                 QStringLiteral("123456"));
        QVERIFY(cli.store->session.has_value());
    }

    void reportsEngineErrorsWithTheirClass()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>(), {QStringLiteral("wrong")}};
        cli.store->session = engine::StoredSession{test::sessionToken(), account().email, test::kDeviceId};
        server.ok(account().vaultKeyRecord()).ok(account().vaultKeyRecord());
        QCOMPARE(cli.run({QStringLiteral("list")}), int(ExitAuth));
        QCOMPARE(cli.err, QStringLiteral("wrong_password: Wrong master password.\n"));

        CliRun signedOut{server, std::make_shared<test::DesktopStore>(), {QStringLiteral("x")}};
        QCOMPARE(signedOut.run({QStringLiteral("list")}), int(ExitAuth));
        QVERIFY(signedOut.err.startsWith(QStringLiteral("signed_out: ")));
    }

    void listsFiltersAndShowsItems()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>()};
        cli.store->session = engine::StoredSession{test::sessionToken(), account().email, test::kDeviceId};
        const QString cardId = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
        const QJsonObject card{{QStringLiteral("kind"), QStringLiteral("card")},
                               {QStringLiteral("name"), QStringLiteral("Visa")},
                               {QStringLiteral("number"), QStringLiteral("4111 1111 1111 1111")},
                               {QStringLiteral("cvv"), QStringLiteral("123")},
                               {QStringLiteral("bankName"), QStringLiteral("Rafidain")}};
        const QJsonObject login{{QStringLiteral("name"), QStringLiteral("Bank")},
                                {QStringLiteral("username"), QStringLiteral("amal")},
                                {QStringLiteral("password"), QStringLiteral("s3cret")}};
        const QJsonObject vault = vaultOf({{test::kItemId, login}, {cardId, card}});

        scriptUnlock(server, vault);
        cli.input = {account().password};
        QCOMPARE(cli.run({QStringLiteral("list"), QStringLiteral("--kind"), QStringLiteral("card")}), int(ExitOk));
        QCOMPARE(cli.out, QStringLiteral("%1  card   Visa  (Rafidain)  •••• 1111\n").arg(cardId));

        scriptUnlock(server, vault);
        cli.input = {account().password};
        QCOMPARE(cli.run({QStringLiteral("--json"), QStringLiteral("list"), QStringLiteral("--search"),
                          QStringLiteral("AMA")}),
                 int(ExitOk));
        const QJsonArray listed = QJsonDocument::fromJson(cli.out.toUtf8()).array();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0].toObject().value(QStringLiteral("id")).toString(), test::kItemId);

        scriptUnlock(server, vault);
        cli.input = {account().password};
        QCOMPARE(cli.run({QStringLiteral("show"), cardId}), int(ExitOk));
        QVERIFY(cli.out.contains(QStringLiteral("number: ••••••••")));
        QVERIFY(!cli.out.contains(QStringLiteral("4111")));
        QVERIFY(!cli.out.contains(QStringLiteral("123")));

        scriptUnlock(server, vault);
        cli.input = {account().password};
        QCOMPARE(
            cli.run({QStringLiteral("show"), test::kItemId, QStringLiteral("--field"), QStringLiteral("password")}),
            int(ExitOk));
        QCOMPARE(cli.out, QStringLiteral("s3cret\n"));

        scriptUnlock(server, vault);
        cli.input = {account().password};
        QCOMPARE(cli.run({QStringLiteral("copy"), test::kItemId, QStringLiteral("password")}), int(ExitOk));
        QCOMPARE(cli.copied, QStringList{QStringLiteral("s3cret")});
    }

    void addsAnItemWithSecretsFromStandardInput()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>()};
        cli.store->session = engine::StoredSession{test::sessionToken(), account().email, test::kDeviceId};
        scriptUnlock(server, vault());
        server.ok(QJsonObject{
            {QStringLiteral("item"), account().serverItem(QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7"),
                                                          {{QStringLiteral("name"), QStringLiteral("Mail")}})}});
        cli.input = {account().password, QStringLiteral("p4ss word")};
        QCOMPARE(cli.run({QStringLiteral("add"), QStringLiteral("--name"), QStringLiteral("  Mail  "),
                          QStringLiteral("--username"), QStringLiteral("amal"), QStringLiteral("--secret"),
                          QStringLiteral("password")}),
                 int(ExitOk));
        const engine::FetchRequest& put = server.lastRequest();
        QCOMPARE(put.method, QStringLiteral("PUT"));
        QCOMPARE(cli.out, put.url.section(u'/', -1) + u'\n');
        const QJsonObject body = test::ScriptedServer::bodyOf(put);
        QCOMPARE(body.value(QStringLiteral("baseVersion")).toInteger(), 0);
        // Only ciphertext leaves the machine.
        QVERIFY(!put.body->contains("p4ss"));
        const crypto::SealedItem sealed{put.url.section(u'/', -1),
                                        {crypto::base64ToBytes(body.value(QStringLiteral("iv")).toString()),
                                         crypto::base64ToBytes(body.value(QStringLiteral("ciphertext")).toString()),
                                         crypto::base64ToBytes(body.value(QStringLiteral("tag")).toString())},
                                        {}};
        const QJsonObject stored = crypto::openItem(account().provisioned.vaultKey, sealed).toObject();
        QCOMPARE(stored.value(QStringLiteral("name")).toString(), QStringLiteral("Mail"));
        QCOMPARE(stored.value(QStringLiteral("password")).toString(), QStringLiteral("p4ss word"));
    }

    void generatesWithoutAVault()
    {
        test::ScriptedServer server;
        CliRun cli{server, std::make_shared<test::DesktopStore>()};
        QCOMPARE(cli.run({QStringLiteral("generate"), QStringLiteral("--length"), QStringLiteral("32")}), int(ExitOk));
        QCOMPARE(cli.out.trimmed().size(), 32);
        QCOMPARE(cli.run({QStringLiteral("--json"), QStringLiteral("generate"), QStringLiteral("--passphrase"),
                          QStringLiteral("--words"), QStringLiteral("6"), QStringLiteral("--separator"),
                          QStringLiteral("space")}),
                 int(ExitOk));
        const QJsonObject json = QJsonDocument::fromJson(cli.out.toUtf8()).object();
        QCOMPARE(json.value(QStringLiteral("value")).toString().split(u' ').size(), 6);
        QVERIFY(json.value(QStringLiteral("strength")).toObject().contains(QStringLiteral("level")));
        QCOMPARE(cli.run({QStringLiteral("generate"), QStringLiteral("--passphrase"), QStringLiteral("--separator"),
                          QStringLiteral("+")}),
                 int(ExitUsage));
        QVERIFY(server.requests().isEmpty());
    }

private:
    static QJsonObject vault()
    {
        return vaultOf({{test::kItemId, {{QStringLiteral("name"), QStringLiteral("Bank")}}}});
    }
};

QTEST_GUILESS_MAIN(TestCliApp)
#include "TestCliApp.moc"
