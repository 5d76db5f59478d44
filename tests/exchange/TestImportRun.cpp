// An import written through a signed-in engine into a development server over HTTPS: sections first, then
// one item at a time, through the server's refusals; and an export of that vault read back into another.

#include "exchange/ExportContent.h"
#include "exchange/ImportPlan.h"
#include "exchange/ImportRun.h"
#include "exchange/TamrelExport.h"

#include "engine/SessionState.h"
#include "engine/VaultEngine.h"
#include "tests/support/DevServerFixture.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/InMemoryOfflineCopy.h"

#include <QJsonDocument>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace tamrel;
using namespace tamrel::exchange;
using namespace Qt::Literals::StringLiterals;

// QFETCH takes the value out of a QVariant, so the enum is declared to the meta-type system. The
// macro has to stand at global scope, hence the fully qualified name.
Q_DECLARE_METATYPE(tamrel::exchange::ImportReport::Stop)

namespace {

const QString kEmail = u"amal@example.com"_s;

// Before each of the next `count` item writes, arms `fault` for that write's own path in the server's fault
// injector: each write goes to a path of its own (the new item's id).
struct WriteFaults
{
    QString origin;
    // Holds neither path nor method: faultingFetch adds both to a copy, since the path is known
    // only when the write goes out.
    QJsonObject fault;
    int count = 0;
    // Counts attempts, not items: a retried write comes through the fetch function again and arms
    // the next fault until `count` is reached.
    int armed = 0;
};

// For an item write that still has a fault due, posts the fault to the server, waits for the
// answer, and only then forwards the request. The parameters are taken by value because the
// coroutine's frame must own them across its suspensions.
QCoro::Task<engine::FetchResponse> faultingFetch(engine::FetchFunction inner, std::shared_ptr<WriteFaults> faults,
                                                 engine::FetchRequest request)
{
    const QString path = QUrl(request.url).path();
    // Requests with another method or path, such as the sign-in, pass straight through and use up
    // no fault.
    if (request.method == u"PUT"_s && path.startsWith(u"/api/vault/items/"_s) && faults->armed < faults->count) {
        ++faults->armed;
        QJsonObject fault = faults->fault;
        fault.insert(u"path"_s, path);
        fault.insert(u"method"_s, u"PUT"_s);
        const engine::FetchRequest arm{u"POST"_s,
                                       faults->origin + u"/__test/faults"_s,
                                       {{QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")}},
                                       QJsonDocument(fault).toJson()};
        QCoro::Task<engine::FetchResponse> arming = inner(arm);
        const engine::FetchResponse armed = co_await arming;
        if (armed.status != 200)
            qWarning("the fault was not armed: %s", armed.body.constData());
    }
    QCoro::Task<engine::FetchResponse> answering = inner(std::move(request));
    co_return co_await answering;
}

// Returns an engine that is already unlocked, having waited for ready() before signing in. A test
// that passes its own `cache` can look afterwards into the offline copy the engine wrote.
std::unique_ptr<engine::VaultEngine> signedIn(test::DevServerFixture& server, const QString& email,
                                              std::shared_ptr<WriteFaults> faults = {},
                                              std::shared_ptr<test::InMemoryOfflineCopy> cache = {})
{
    engine::EngineDependencies dependencies;
    engine::FetchFunction fetch = server.fetch();
    if (faults) {
        faults->origin = server.origin();
        // The capture copies the plain fetch function before the assignment replaces it, so the
        // wrapper calls the server's function and not itself.
        fetch = [fetch, faults](engine::FetchRequest request) {
            return faultingFetch(fetch, faults, request);
        };
    }
    dependencies.api = std::make_shared<engine::ApiClient>(server.origin(), fetch);
    dependencies.store = std::make_shared<test::DesktopStore>();
    dependencies.cache = cache ? cache : std::make_shared<test::InMemoryOfflineCopy>();
    dependencies.apiOrigin = server.origin();
    auto vault = std::make_unique<engine::VaultEngine>(std::move(dependencies));
    QCoro::waitFor(vault->ready());
    const engine::EngineResult result =
        QCoro::waitFor(vault->signIn({email, test::DevServerFixture::password(), std::nullopt, false}));
    if (result.status.state != engine::SessionState::Unlocked)
        qFatal("sign-in failed");
    return vault;
}

// The result depends only on the arguments, so a second call gives the same logins again, which
// lets a test import one file twice. logins(3) gives Site 0 to Site 2, with pw-0 to pw-2.
ImportSource logins(int count, const QString& section = {})
{
    ImportSource source;
    source.format = u"csv-chromium"_s;
    for (int i = 0; i < count; ++i) {
        ImportedEntry entry;
        entry.name = u"Site %1"_s.arg(i);
        entry.username = u"amal"_s;
        entry.password = u"pw-%1"_s.arg(i);
        entry.section = section;
        source.add(entry, i + 1);
    }
    return source;
}

// Leaves shared items out. The result serves both to check what was written and as the existing
// contents that planImport compares against.
VaultContents contentsOf(engine::VaultEngine& vault)
{
    const engine::Outcome<ExportContent> content = QCoro::waitFor(collectExport(vault, false));
    if (!content.ok())
        qFatal("the vault did not open");
    return {content.value().items, content.value().sections};
}

// Waits of 1 to 4 milliseconds keep the rate-limit rows quick. Their expected pause counts depend
// on maxRetries being 3.
ImportRunOptions quickRetries()
{
    ImportRunOptions options;
    options.firstBackoff = std::chrono::milliseconds(1);
    options.maxBackoff = std::chrono::milliseconds(4);
    options.maxRetries = 3;
    return options;
}

// Items without what the server gives them, in name order, for comparing two vaults.
QList<QJsonObject> comparable(QList<QJsonObject> items, const crypto::SectionList& sections)
{
    for (QJsonObject& item : items) {
        QString section;
        for (const crypto::Section& candidate : sections) {
            if (candidate.id == item.value(u"folderId").toString())
                section = candidate.name;
        }
        // Section ids belong to one vault, so the name takes their place. An id that matches no
        // section becomes an empty string.
        item.insert(u"folderId"_s, section);
    }
    // std::sort does not keep the order of equal elements, so the result is fixed only while the
    // names within a vault are distinct.
    std::sort(items.begin(), items.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(u"name").toString() < b.value(u"name").toString();
    });
    return items;
}

} // namespace

class TestImportRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesSectionsThenItemsAndTheSameFileAddsNothing()
    {
        test::DevServerFixture server;
        server.addAccount(kEmail);
        const std::unique_ptr<engine::VaultEngine> vault = signedIn(server, kEmail);

        const ImportPlan plan = planImport(logins(3, u"Work"_s), contentsOf(*vault));
        QList<std::pair<qsizetype, qsizetype>> progress;
        ImportRunOptions options;
        options.progress = [&progress](qsizetype done, qsizetype total) {
            progress.append({done, total});
        };
        const ImportReport report = QCoro::waitFor(runImport(*vault, plan, options));
        QCOMPARE(report.stop, ImportReport::Stop::Completed);
        QCOMPARE(report.imported, 3);
        QCOMPARE(report.sectionsCreated, 1);
        // Progress is reported at 0 before the first item and then after each one. Creating the
        // section adds no step, so the total stays 3.
        QCOMPARE(progress, (QList<std::pair<qsizetype, qsizetype>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));

        // Another device sees what was written.
        const std::unique_ptr<engine::VaultEngine> other = signedIn(server, kEmail);
        const VaultContents written = contentsOf(*other);
        QCOMPARE(written.items.size(), 3);
        QCOMPARE(written.sections.size(), 1);
        for (const QJsonObject& item : written.items) {
            QCOMPARE(item.value(u"folderId").toString(), written.sections[0].id);
            QCOMPARE(item.value(u"needsReview"), QJsonValue(false));
        }
        // Against what the vault now holds, the three logins count as duplicates and Work is found
        // among the sections, so nothing is left to write.
        const ImportPlan again = planImport(logins(3, u"Work"_s), written);
        QCOMPARE(again.items.size(), 0);
        QCOMPARE(again.duplicates, 3);
        QVERIFY(again.newSections.isEmpty());
    }

    // Rewriting the whole offline copy after every item made a large import slow; the copy still ends up
    // holding every item.
    void keepsTheOfflineCopyWithoutRewritingItPerItem()
    {
        test::DevServerFixture server;
        server.addAccount(kEmail);
        const auto cache = std::make_shared<test::InMemoryOfflineCopy>();
        const std::unique_ptr<engine::VaultEngine> vault = signedIn(server, kEmail, {}, cache);
        const int before = cache->saves;
        const ImportReport report = QCoro::waitFor(runImport(*vault, planImport(logins(10), contentsOf(*vault))));
        QCOMPARE(report.imported, 10);
        // One save per item would make at least 10 for the ten logins. On failure the message
        // shows the actual number.
        QVERIFY2(cache->saves - before < 10, qPrintable(QString::number(cache->saves - before)));
        QVERIFY(cache->copy);
        QCOMPARE(cache->copy->items.size(), 10);
    }

    // Each row imports four logins. `faultyWrites` is how many attempts get `fault` armed, and an
    // itemLimit of 0 sets no limit.
    void stopsOrGoesOnAsTheServerAnswers_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<int>("faultyWrites");
        QTest::addColumn<int>("itemLimit");
        QTest::addColumn<ImportReport::Stop>("stop");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("imported");
        QTest::addColumn<int>("pauses");
        const QJsonObject limited{{u"kind"_s, u"error"_s}, {u"status"_s, 429}, {u"code"_s, u"rate_limited"_s}};
        // The first item's write is refused three times, with a pause after each, and its fourth
        // attempt is still within the three retries. The faults are then used up, so the other
        // items go straight in.
        QTest::newRow("rate limited, then let through")
            << limited << 3 << 0 << ImportReport::Stop::Completed << QString() << 4 << 3;
        // Here the fourth attempt is refused as well. The run gives up on the first item after 3
        // pauses, so nothing is imported.
        QTest::newRow("rate limited beyond the retries")
            << limited << 100 << 0 << ImportReport::Stop::Failed << u"rate_limited"_s << 0 << 3;
        // The server itself refuses the third item, with no fault armed. There is no pause, and
        // the two items already written stay.
        QTest::newRow("item limit") << QJsonObject() << 0 << 2 << ImportReport::Stop::ItemLimit << u"item_limit"_s << 2
                                    << 0;
        const QJsonObject broken{{u"kind"_s, u"error"_s}, {u"status"_s, 500}, {u"code"_s, u"internal"_s}};
        // A 500 is not retried: one refusal ends the run, even though a second attempt would meet
        // no fault. The key reported is "error", not the server's own code.
        QTest::newRow("server failure") << broken << 1 << 0 << ImportReport::Stop::Failed << u"error"_s << 0 << 0;
    }
    void stopsOrGoesOnAsTheServerAnswers()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(int, faultyWrites);
        QFETCH(int, itemLimit);
        QFETCH(ImportReport::Stop, stop);
        QFETCH(QString, error);
        QFETCH(int, imported);
        QFETCH(int, pauses);
        test::DevServerFixture server([itemLimit](server::ServerConfig& config) { config.itemLimit = itemLimit; });
        server.addAccount(kEmail);
        const auto faults = std::make_shared<WriteFaults>(WriteFaults{{}, fault, faultyWrites, 0});
        const std::unique_ptr<engine::VaultEngine> vault = signedIn(server, kEmail, faults);

        ImportRunOptions options = quickRetries();
        int paused = 0;
        options.waiting = [&paused](std::chrono::milliseconds) {
            ++paused;
        };
        const ImportReport report = QCoro::waitFor(runImport(*vault, planImport(logins(4), {}), options));
        QCOMPARE(paused, pauses);
        QCOMPARE(report.stop, stop);
        QCOMPARE(report.error ? engine::toKey(*report.error) : QString(), error);
        QCOMPARE(report.imported, imported);
        QCOMPARE(report.total, 4);
        QCOMPARE(contentsOf(*vault).items.size(), imported);
    }

    void cancelsBetweenItems()
    {
        test::DevServerFixture server;
        server.addAccount(kEmail);
        const std::unique_ptr<engine::VaultEngine> vault = signedIn(server, kEmail);
        qsizetype done = 0;
        ImportRunOptions options;
        options.progress = [&done](qsizetype count, qsizetype) {
            done = count;
        };
        // progress writes `done` and this reads it, so the answer turns true once the second item
        // is reported. The run ends before a third is written, and the two stay in the vault.
        options.cancelled = [&done] {
            return done >= 2;
        };
        const ImportReport report = QCoro::waitFor(runImport(*vault, planImport(logins(5), {}), options));
        QCOMPARE(report.stop, ImportReport::Stop::Cancelled);
        QCOMPARE(report.imported, 2);
        QCOMPARE(contentsOf(*vault).items.size(), 2);
    }

    // Shared items only when asked for, and never with the owner's section.
    void exportsSharedItemsWhenAsked()
    {
        test::DevServerFixture server;
        const server::ProvisionedAccount account = server.addAccount(kEmail);
        server::Provisioner provisioner = server.provisioner();
        provisioner.addItem(account, {{u"name"_s, u"Own"_s},
                                      {u"username"_s, u"a"_s},
                                      {u"password"_s, u"p"_s},
                                      {u"url"_s, QString()},
                                      {u"notes"_s, QString()},
                                      {u"favorite"_s, false},
                                      {u"totpSecret"_s, QString()}});
        const server::ProvisionedCollection team =
            provisioner.createCollection(provisioner.createOrganisation(u"Haddad"_s), u"Team"_s);
        provisioner.addMember(team, account, u"READ"_s);
        provisioner.addSharedItem(team, {{u"name"_s, u"Shared"_s},
                                         {u"username"_s, u"t"_s},
                                         {u"password"_s, u"q"_s},
                                         {u"url"_s, QString()},
                                         {u"notes"_s, QString()},
                                         {u"favorite"_s, false},
                                         {u"totpSecret"_s, QString()},
                                         {u"folderId"_s, u"6f1c2d3e-4a5b-4c6d-8e7f-8091a2b3c4d5"_s}});
        const std::unique_ptr<engine::VaultEngine> vault = signedIn(server, kEmail);

        // A shared item that still has a folder id adds an extra string to the list, so the name
        // comparisons below fail on it too. Sorting makes them independent of the order of
        // collection.
        const auto namesOf = [&vault](bool includeShared) {
            const engine::Outcome<ExportContent> content = QCoro::waitFor(collectExport(*vault, includeShared));
            QStringList names;
            for (const QJsonObject& item : content.value().items) {
                names.append(item.value(u"name").toString());
                if (item.value(u"name").toString() == u"Shared"_s && !item.value(u"folderId").toString().isEmpty())
                    names.append(u"with a section"_s);
            }
            names.sort();
            return names;
        };
        QCOMPARE(namesOf(false), QStringList{u"Own"_s});
        QCOMPARE(namesOf(true), (QStringList{u"Own"_s, u"Shared"_s}));
        vault->lock();
        QCOMPARE(QCoro::waitFor(collectExport(*vault, true)).error(), engine::EngineError::Locked);
    }

    // Exported from one account and imported into another, the vault comes out the same.
    void exportsIntoTheSameVault()
    {
        test::DevServerFixture server;
        server.addAccount(kEmail);
        server.addAccount(u"huda@example.com"_s);
        const std::unique_ptr<engine::VaultEngine> from = signedIn(server, kEmail);
        ImportSource source = logins(2, u"Work"_s);
        ImportedEntry card;
        card.kind = ImportedEntry::Kind::Card;
        card.name = u"Visa"_s;
        card.extraFields = {{u"number"_s, u"4111111111111111"_s}, {u"favorite"_s, u"true"_s}};
        source.add(card, 3);
        // No entry names this section, so it reaches the second vault only if sections are carried
        // on their own and not just through items.
        source.sections = {u"Empty"_s};
        QCOMPARE(QCoro::waitFor(runImport(*from, planImport(source, {}))).imported, 3);

        const VaultContents original = contentsOf(*from);
        const QByteArray file = writeTamrelExport({original.items, original.sections}, u"pass"_s, {19456, 2, 1});
        // std::get throws if the variant holds another alternative, so a file that did not parse
        // ends the test here.
        const std::variant<ImportSource, ImportError> opened =
            openTamrelExport(std::get<TamrelExportFile>(parseTamrelExport(file)), u"pass"_s);
        const std::unique_ptr<engine::VaultEngine> into = signedIn(server, u"huda@example.com"_s);
        const ImportReport report =
            QCoro::waitFor(runImport(*into, planImport(std::get<ImportSource>(opened), contentsOf(*into))));
        QCOMPARE(report.imported, 3);

        const VaultContents copy = contentsOf(*into);
        QStringList names, copyNames;
        for (const crypto::Section& section : original.sections)
            names.append(section.name);
        for (const crypto::Section& section : copy.sections)
            copyNames.append(section.name);
        // The lists are compared unsorted, so the order of the sections has to survive the trip as
        // well as their names.
        QCOMPARE(copyNames, names);
        QCOMPARE(comparable(copy.items, copy.sections), comparable(original.items, original.sections));
    }
};

// Gives the test a QCoreApplication without a GUI. The .moc include below is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestImportRun)
#include "TestImportRun.moc"
