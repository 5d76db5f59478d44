// The "Import and export" card and its dialogs over real engines signed in to the development server, with
// real files: what a preview promises, what an import writes, and what an export leaves on the disk.

#include "crypto/AccountKeys.h"
#include "engine/ItemRecord.h"
#include "engine/VaultEngine.h"
#include "exchange/ExportContent.h"
#include "exchange/TamrelExport.h"
#include "exchange/kdbx/KdbxWriter.h"
#include "tests/support/DevServerFixture.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/InMemoryOfflineCopy.h"
#include "ui/context/RootContext.h"
#include "ui/i18n/DictionaryFiles.h"
#include "ui/i18n/LeftToRight.h"
#include "ui/i18n/TextTemplate.h"
#include "ui/settings/ExchangeCard.h"
#include "ui/settings/ExportDialog.h"
#include "ui/settings/ImportDialog.h"
#include "ui/settings/ImportMappingStep.h"
#include "ui/settings/ImportPreviewStep.h"
#include "ui/widgets/ChoiceButton.h"
#include "ui/widgets/LabelledField.h"
#include "ui/widgets/SwitchButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

#include <memory>

using namespace tamrel;
using namespace Qt::StringLiterals;
using Step = ui::ImportDialog::Step;
using Format = ui::ExportDialog::Format;

// Lets a Format stand as a column of test data: exportedVaultImportsIntoAnotherAccount_data adds
// one and QFETCH reads it back by type. The macro specialises a Qt template, so it has to stay in
// the global namespace, outside the anonymous one below.
Q_DECLARE_METATYPE(Format)

namespace {

const QString kEmail = u"amal@example.com"_s;
const QString kOtherEmail = u"bo@example.com"_s;
// The longest a polled wait may last when engine, server or file work stands behind it. The QTRY
// macros return as soon as their condition holds, so a passing run does not pay for the height of
// this limit.
constexpr int kWorkMs = 30000;

// Blocks until the engine is ready and signed in, running the event loop meanwhile through
// QCoro::waitFor. The account must already be on the server. Every call makes its own store and
// offline copy, so two engines on one server, as in the round-trip test, share no local state.
std::unique_ptr<engine::VaultEngine> signedIn(test::DevServerFixture& server, const QString& email)
{
    engine::EngineDependencies dependencies;
    dependencies.api = std::make_shared<engine::ApiClient>(server.origin(), server.fetch());
    dependencies.store = std::make_shared<test::DesktopStore>();
    dependencies.cache = std::make_shared<test::InMemoryOfflineCopy>();
    dependencies.apiOrigin = server.origin();
    auto vault = std::make_unique<engine::VaultEngine>(std::move(dependencies));
    QCoro::waitFor(vault->ready());
    const engine::EngineResult result =
        QCoro::waitFor(vault->signIn({email, test::DevServerFixture::password(), std::nullopt, false}));
    // This helper returns a value, so QVERIFY, which leaves with a bare return, cannot be used
    // here. qFatal ends the whole run instead of handing a locked engine to the test.
    if (result.status.state != engine::SessionState::Unlocked)
        qFatal("sign-in failed");
    return vault;
}

// Reads the records back out of the engine itself, blocking until they are collected, so a test
// checks what the vault holds and not what a widget says about it.
QList<QJsonObject> itemsOf(engine::VaultEngine& vault)
{
    const engine::Outcome<exchange::ExportContent> content = QCoro::waitFor(exchange::collectExport(vault, false));
    if (!content.ok())
        qFatal("the vault did not open");
    return content.value().items;
}

// name → "username/password/url" of every item, which is what an import must carry over.
QMap<QString, QString> loginsOf(engine::VaultEngine& vault)
{
    // Keyed by name, so two items with the same name collapse into one entry. A test that expects
    // duplicates has to count itemsOf instead, as includingDuplicatesChangesThePlan does.
    QMap<QString, QString> logins;
    for (const QJsonObject& item : itemsOf(vault)) {
        logins.insert(item.value(u"name"_s).toString(), item.value(u"username"_s).toString() + u'/' +
                                                            item.value(u"password"_s).toString() + u'/' +
                                                            item.value(u"url"_s).toString());
    }
    return logins;
}

QJsonObject login(const QString& name, const QString& username, const QString& password, const QString& url)
{
    // Starting from a blank login gives the record whatever other fields a login carries. The same
    // record then serves to seed the server and to fill an export file.
    QJsonObject record = engine::blankItem(engine::ItemKind::Login).toRecord();
    record.insert(u"name"_s, name);
    record.insert(u"username"_s, username);
    record.insert(u"password"_s, password);
    record.insert(u"url"_s, url);
    return record;
}

// Truncates, so a later data row may reuse a name and get only its own bytes. A short write counts
// as a failure too. The file closes when the function returns, before a dialog opens the path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("could not write the fixture");
    return path;
}

// A window holding the card of a signed-in account, as the settings page shows it.
struct CardFixture
{
    // `items` are in the vault before it opens.
    explicit CardFixture(const QString& lang = u"en"_s, QSize size = {1100, 760}, const QList<QJsonObject>& items = {})
    {
        // The order matters: the account has to exist before items can be sealed for it, and both
        // have to be on the server before signedIn opens the vault.
        account = server.addAccount(kEmail);
        for (const QJsonObject& item : items)
            server.provisioner().addItem(account, item);
        root.setLanguage(lang);
        // The root takes the engine over, and vault() borrows it from there. Language and engine
        // are both set before the card is built on this root.
        root.setEngine(signedIn(server, kEmail));
        auto* column = new QVBoxLayout(&window);
        card = new ui::ExchangeCard(root, &window);
        column->addWidget(card);
        column->addStretch();
        window.resize(size);
        window.show();
        // A failed QVERIFY in a constructor would only leave the constructor and let the test go
        // on with a hidden window. The geometry checks and every isVisible() need the window
        // really shown.
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("the window did not show");
    }

    QString text(const QString& key) const { return root.dictionary().text(key); }
    // Expected sentences are built from the same dictionary as the interface, so a test checks
    // which message appears with which values, in either language, and does not break when the
    // wording changes.
    QString filled(const QString& key, const QVariantMap& values) const { return ui::fillTemplate(text(key), values); }
    engine::VaultEngine& vault() { return *root.engine(); }

    // The dialog belongs to the card, and importDialog() turns null some time after it closes. Do
    // not keep the pointer past that: tests wait for null by asking the card again.
    ui::ImportDialog* openImport()
    {
        card->importButton()->click();
        return card->importDialog();
    }

    // Members are destroyed in reverse order, and this order relies on it: the window goes first
    // and takes the card with it, then the root with its engine, and the server they talk to goes
    // last.
    test::DevServerFixture server;
    server::ProvisionedAccount account;
    ui::RootContext root{ui::DictionaryFiles::embedded()};
    QWidget window;
    ui::ExchangeCard* card = nullptr;
};

// A number as the messages are expected to carry it, isolated so that it keeps its direction
// inside Arabic text. Comparing with the bare digits would not test that isolation.
QString count(qsizetype value)
{
    return ui::isolateLeftToRight(QString::number(value));
}

// Readable and writable by its owner, by nobody else.
bool ownerOnly(const QString& path)
{
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions permissions = QFile::permissions(path);
    // One bit for group or others is enough to fail: mode 0600 passes, 0640 does not because of
    // ReadGroup. The owner needs both reading and writing.
    return !(permissions & others) && permissions.testFlags(QFile::ReadOwner | QFile::WriteOwner);
}

bool insideWindow(const QWidget* widget, const QWidget* window)
{
    // Both rectangles are taken in global coordinates because the widget may sit in a dialog while
    // the window is the fixture's. With a window 380 wide at x = 100, covering 100 to 479, a
    // button at 400 that is 90 wide ends at 489 and fails.
    const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QRect shown(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    // Not scrolled out of sight nor covered by a parent's edge either.
    return widget->isVisible() && area.contains(shown) && widget->visibleRegion().boundingRect() == widget->rect();
}

void typeInto(ui::LabelledField* field, const QString& text)
{
    // Clearing first makes a second attempt replace the first. Without it "file password" would be
    // added to "not the password" and the right password would never be tried.
    field->input()->clear();
    field->input()->insert(text);
}

} // namespace

class TestExchangeCard : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Shared by all the tests and kept until the class is destroyed, so file names must not clash
    // where it matters. An export refuses a path that exists, which is why each export row writes
    // to a name of its own.
    QTemporaryDir m_files;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid() && m_files.isValid());
        // Set before the first fixture is built, so that settings and data looked up through the
        // XDG directories land in the temporary home and not in that of whoever runs the tests.
        qputenv("XDG_CONFIG_HOME", m_home.filePath(u"config"_s).toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath(u"data"_s).toUtf8());
    }

    // Work still on the pool must end before the temporary directories and the application go
    // away.
    void cleanupTestCase() { QThreadPool::globalInstance()->waitForDone(); }

    void chromiumCsvPreviewsThenImports_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("english, left to right") << u"en"_s;
        QTest::newRow("arabic, right to left") << u"ar"_s;
    }
    void chromiumCsvPreviewsThenImports()
    {
        QFETCH(QString, lang);
        // The seeded item equals the second row of the CSV below, which makes that row the
        // duplicate. The four rows then split into two to add (Mail and the Arabic one), one
        // duplicate and one refused.
        CardFixture fixture(lang, {1100, 760}, {login(u"Bank"_s, u"amal"_s, u"pw-bank"_s, u"https://bank.example"_s)});
        // Longer than a password is allowed to be, so its row is refused. The repeated letter also
        // makes a leak easy to find: "ZZZZ" in the refusal text would mean that part of the
        // password was shown.
        const QString tooLong(5000, u'Z');
        const QByteArray csv = "name,url,username,password,note\n"
                               "Mail,https://mail.example,amal,pw-mail,\n"
                               "Bank,https://bank.example,amal,pw-bank,\n"
                               "بريد العمل,https://work.example,amal.k,pw-work,notes\n"
                               "Vault,https://vault.example,amal," +
                               tooLong.toUtf8() + ",\n";
        ui::ImportDialog* dialog = fixture.openImport();
        QVERIFY(dialog);
        dialog->openFile(writeFile(m_files, u"chrome-%1.csv"_s.arg(lang), csv));
        QTRY_COMPARE_WITH_TIMEOUT(dialog->step(), Step::Preview, kWorkMs);

        const QString summary = dialog->previewStep()->summary()->text();
        QVERIFY2(summary.contains(fixture.filled(u"exchange.toAdd"_s, {{u"count"_s, count(2)}})), qPrintable(summary));
        QVERIFY(summary.contains(fixture.filled(u"exchange.duplicates"_s, {{u"count"_s, count(1)}})));
        QVERIFY(summary.contains(fixture.filled(u"exchange.refused"_s, {{u"count"_s, count(1)}})));
        // The refused row is named by its place and name, never by what it holds.
        QCOMPARE(dialog->previewStep()->refusals()->count(), 1);
        const QString refusal = dialog->previewStep()->refusals()->item(0)->text();
        // Rows are counted from 1 without the header: Mail 1, Bank 2, the Arabic one 3, Vault 4.
        QVERIFY2(refusal.contains(count(4)) && refusal.contains(u"Vault"_s), qPrintable(refusal));
        QVERIFY(refusal.contains(fixture.text(u"exchange.fields.password"_s)));
        QVERIFY(!refusal.contains(u"ZZZZ"_s));
        QCOMPARE(itemsOf(fixture.vault()).size(), 1); // nothing before Import

        QVERIFY(dialog->primaryButton()->isEnabled());
        dialog->primaryButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->step(), Step::Report, kWorkMs);
        // The total is what was planned for writing. The duplicate and the refused row are not in
        // it, hence 2 of 2 and not 2 of 4.
        QVERIFY(dialog->reportLine()->text().contains(
            fixture.filled(u"exchange.reportDone"_s, {{u"imported"_s, count(2)}, {u"total"_s, count(2)}})));
        const QMap<QString, QString> logins = loginsOf(fixture.vault());
        QCOMPARE(logins.size(), 3);
        QCOMPARE(logins.value(u"Mail"_s), u"amal/pw-mail/https://mail.example"_s);
        QCOMPARE(logins.value(u"بريد العمل"_s), u"amal.k/pw-work/https://work.example"_s);
        // On the report the same primary button closes the dialog. The card lets go of it a little
        // later, so the check polls.
        dialog->primaryButton()->click();
        QTRY_VERIFY(!fixture.card->importDialog());
    }

    void includingDuplicatesChangesThePlan()
    {
        CardFixture fixture(u"en"_s, {1100, 760},
                            {login(u"Bank"_s, u"amal"_s, u"pw-bank"_s, u"https://bank.example"_s)});
        ui::ImportDialog* dialog = fixture.openImport();
        dialog->openFile(
            writeFile(m_files, u"dupes.csv"_s, "name,url,username,password\nBank,https://bank.example,amal,pw-bank\n"));
        QTRY_COMPARE_WITH_TIMEOUT(dialog->step(), Step::Preview, kWorkMs);
        // Nothing to add: Import stays off until the duplicate is asked for.
        QVERIFY(!dialog->primaryButton()->isEnabled());
        dialog->previewStep()->includeDuplicates()->setChecked(true);
        // Ticking the box has the plan made again, which may take a turn of the event loop. The
        // plan grows from no items to one, and Import becomes available with it.
        QTRY_COMPARE(dialog->plan()->items.size(), 1);
        QVERIFY(dialog->primaryButton()->isEnabled());
        dialog->primaryButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->step(), Step::Report, kWorkMs);
        QCOMPARE(itemsOf(fixture.vault()).size(), 2);
    }

    void unknownCsvGoesThroughTheMapping()
    {
        CardFixture fixture;
        // Neither these headings nor the semicolon belong to a known layout, so the dialog has to
        // ask. Seven rows are more than the sample shows, and Colour is a column left without a
        // field.
        QByteArray csv = "Title;Login;Secret;Site;Colour\n";
        for (int row = 1; row <= 7; ++row)
            csv += "Site " + QByteArray::number(row) + ";user" + QByteArray::number(row) + ";pw-" +
                   QByteArray::number(row) + ";https://s" + QByteArray::number(row) + ".example;blue\n";
        ui::ImportDialog* dialog = fixture.openImport();
        dialog->openFile(writeFile(m_files, u"generic.csv"_s, csv));
        // Compared without polling: the mapping step must already be showing when openFile
        // returns, whereas a preview is waited for.
        QCOMPARE(dialog->step(), Step::Mapping);
        ui::ImportMappingStep* mapping = dialog->mappingStep();
        QCOMPARE(mapping->sample()->columnCount(), 5);
        // The sample stops at five of the seven rows. The plan below must still hold all seven,
        // and Site 6 is checked at the end because it lies beyond the sample.
        QCOMPARE(mapping->sample()->rowCount(), 5);
        QCOMPARE(mapping->sample()->horizontalHeaderItem(2)->text(), u"Secret"_s);
        QVERIFY(!dialog->primaryButton()->isEnabled()); // the name is required

        mapping->choose(u"username"_s, u"Login"_s);
        mapping->choose(u"password"_s, u"Secret"_s);
        mapping->choose(u"url"_s, u"Site"_s);
        // Three fields are mapped and the button is still off: only the name decides, whatever
        // else has been chosen.
        QVERIFY(!dialog->primaryButton()->isEnabled());
        mapping->choose(u"name"_s, u"Title"_s);
        QVERIFY(dialog->primaryButton()->isEnabled());
        dialog->primaryButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->step(), Step::Preview, kWorkMs);
        QCOMPARE(dialog->plan()->items.size(), 7);
        dialog->primaryButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->step(), Step::Report, kWorkMs);
        const QMap<QString, QString> logins = loginsOf(fixture.vault());
        QCOMPARE(logins.size(), 7);
        QCOMPARE(logins.value(u"Site 6"_s), u"user6/pw-6/https://s6.example"_s);
    }

    void mappingCardAndBankFieldsTogetherIsRefused()
    {
        CardFixture fixture;
        ui::ImportDialog* dialog = fixture.openImport();
        dialog->openFile(writeFile(m_files, u"mixed.csv"_s, "Title,Expires,Account\nA,12/30,DE00\n"));
        QCOMPARE(dialog->step(), Step::Mapping);
        dialog->mappingStep()->choose(u"name"_s, u"Title"_s);
        // The expiry belongs to a card and the IBAN to a bank account, and one row cannot become
        // both. With the name mapped the button works, so the refusal comes on the click and
        // leaves the user on the mapping step to correct it.
        dialog->mappingStep()->choose(u"expiry"_s, u"Expires"_s);
        dialog->mappingStep()->choose(u"iban"_s, u"Account"_s);
        dialog->primaryButton()->click();
        QCOMPARE(dialog->step(), Step::Mapping);
        QVERIFY(dialog->errorLine()->isVisible());
        QCOMPARE(dialog->errorLine()->text(), fixture.text(u"exchange.fileErrors.map_mixed_kinds"_s));
    }

    void wrongFilePasswordThenTheRightOne_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("our export") << u"tamrel"_s;
        QTest::newRow("KeePass with a key file") << u"kdbx"_s;
    }
    void wrongFilePasswordThenTheRightOne()
    {
        QFETCH(QString, format);
        CardFixture fixture;
        const QString password = u"file password"_s;
        const QByteArray keyFile = "a key file's bytes, any bytes will do";
        QByteArray bytes;
        if (format == u"tamrel") {
            exchange::ExportContent content;
            content.items = {login(u"Forum"_s, u"amal"_s, u"pw-forum"_s, u"https://forum.example"_s)};
            bytes = exchange::writeTamrelExport(content, password, {19456, 2, 1});
        } else {
            exchange::KdbxContent content;
            exchange::ImportedEntry entry;
            entry.name = u"Forum"_s;
            entry.username = u"amal"_s;
            entry.password = u"pw-forum"_s;
            entry.url = u"https://forum.example"_s;
            content.entries = {entry};
            // Sealed with the password and the key file together, so neither opens it alone. The
            // tamrel branch has only a password, and the test skips the key file step for it.
            bytes =
                exchange::writeKdbx(content, {password, keyFile}, exchange::KdbxCipher::Aes256, {1024 * 1024, 2, 1});
        }
        QVERIFY(!bytes.isEmpty());
        ui::ImportDialog* dialog = fixture.openImport();
        dialog->openFile(writeFile(m_files, u"sealed."_s + format, bytes));
        QCOMPARE(dialog->step(), Step::File);
        QVERIFY(dialog->passwordField()->isVisible());
        QVERIFY(!dialog->primaryButton()->isEnabled());

        // A wrong password must leave the dialog on the file step with the field usable, since the
        // next attempt is typed into the same dialog without opening the file again.
        typeInto(dialog->passwordField(), u"not the password"_s);
        dialog->primaryButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->errorLine()->isVisible(), kWorkMs);
        QCOMPARE(dialog->errorLine()->text(), fixture.text(u"exchange.fileErrors.wrong_password"_s));
        QCOMPARE(dialog->step(), Step::File);

        typeInto(dialog->passwordField(), password);
        if (format == u"kdbx") {
            // The password alone does not open a database that also needs its key file.
            dialog->primaryButton()->click();
            // The error line may still be showing from the first attempt, so its visibility cannot
            // tell when this one ends. The wait is on the button instead.
            QTRY_VERIFY_WITH_TIMEOUT(dialog->primaryButton()->isEnabled(), kWorkMs);
            QCOMPARE(dialog->step(), Step::File);
            QVERIFY(dialog->errorLine()->isVisible());
            dialog->setKeyFile(writeFile(m_files, u"db.key"_s, keyFile));
        }
        // For the KeePass row the password is not typed again: it has to survive the failed
        // attempt, and adding the key file alone must be enough.
        dialog->primaryButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->step(), Step::Preview, kWorkMs);
        QVERIFY(!dialog->errorLine()->isVisible());
        dialog->primaryButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->step(), Step::Report, kWorkMs);
        QCOMPARE(loginsOf(fixture.vault()).value(u"Forum"_s), u"amal/pw-forum/https://forum.example"_s);
    }

    void cancelDuringTheRunLeavesTheRestUnwritten()
    {
        CardFixture fixture;
        QByteArray csv = "name,url,username,password\n";
        for (int row = 0; row < 40; ++row)
            csv += "Site " + QByteArray::number(row) + ",https://s.example,amal,pw-" + QByteArray::number(row) + "\n";
        ui::ImportDialog* dialog = fixture.openImport();
        dialog->openFile(writeFile(m_files, u"many.csv"_s, csv));
        QTRY_COMPARE_WITH_TIMEOUT(dialog->step(), Step::Preview, kWorkMs);
        dialog->primaryButton()->click();
        // The click itself must switch to the running step, so Cancel and the progress bar are
        // there from the start of the writing.
        QCOMPARE(dialog->step(), Step::Running);
        QVERIFY(dialog->cancelButton()->isVisible() && dialog->progressBar()->isVisible());
        // Waiting for two written items makes sure that the cancel falls into the middle of the
        // run and not before it.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->progressBar()->value() >= 2, kWorkMs);
        dialog->cancelButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->step(), Step::Report, kWorkMs);
        const qsizetype written = itemsOf(fixture.vault()).size();
        // How many items get written before the cancel takes hold depends on timing, so only the
        // bounds are fixed: 2 to 39. The report must then name exactly the number found in the
        // vault, out of 40.
        QVERIFY2(written >= 2 && written < 40, qPrintable(QString::number(written)));
        QVERIFY(dialog->reportLine()->text().contains(
            fixture.filled(u"exchange.reportCancelled"_s, {{u"imported"_s, count(written)}, {u"total"_s, count(40)}})));
    }

    void exportedVaultImportsIntoAnotherAccount_data()
    {
        QTest::addColumn<Format>("format");
        QTest::newRow("our export") << Format::Tamrel;
        QTest::newRow("KeePass") << Format::Kdbx;
    }
    void exportedVaultImportsIntoAnotherAccount()
    {
        QFETCH(Format, format);
        CardFixture fixture(u"en"_s, {1100, 760},
                            {login(u"Mail"_s, u"amal"_s, u"pw-mail"_s, u"https://mail.example"_s),
                             login(u"المصرف"_s, u"amal.k"_s, u"كلمة-سر"_s, u"https://bank.example"_s)});
        fixture.card->exportButton()->click();
        ui::ExportDialog* exporting = fixture.card->exportDialog();
        QVERIFY(exporting);
        exporting->setFormat(format);
        typeInto(exporting->passwordField(), u"export password"_s);
        // Differs from the password in its last letter only, and the export has to stay off until
        // both fields agree.
        typeInto(exporting->repeatField(), u"export passwort"_s);
        QVERIFY(!exporting->exportButton()->isEnabled());
        typeInto(exporting->repeatField(), u"export password"_s);
        QVERIFY(exporting->exportButton()->isEnabled());
        const QString path = m_files.filePath(format == Format::Tamrel ? u"vault.tamrel"_s : u"vault.kdbx"_s);
        // The spy is connected before the export starts, so the signal cannot be missed. Its first
        // argument tells whether the file was written.
        QSignalSpy finished(exporting, &ui::ExportDialog::exportFinished);
        exporting->exportTo(path);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWorkMs);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QVERIFY(ownerOnly(path));
        exporting->closeButton()->click();
        QTRY_VERIFY(!fixture.card->exportDialog());

        fixture.server.addAccount(kOtherEmail);
        const std::unique_ptr<engine::VaultEngine> other = signedIn(fixture.server, kOtherEmail);
        // Built directly, because the card's own dialog is bound to the first account's engine.
        // The second engine is declared earlier and therefore outlives the dialog that refers to
        // it.
        ui::ImportDialog importing(fixture.root, *other, &fixture.window);
        importing.show();
        importing.openFile(path);
        typeInto(importing.passwordField(), u"export password"_s);
        importing.primaryButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(importing.step(), Step::Preview, kWorkMs);
        importing.primaryButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(importing.step(), Step::Report, kWorkMs);
        // The count comes first because two empty vaults would also compare equal in the next
        // line.
        QCOMPARE(loginsOf(*other).size(), 2);
        QCOMPARE(loginsOf(*other), loginsOf(fixture.vault()));
    }

    void exportNeverReplacesAFile()
    {
        CardFixture fixture;
        const QString path = writeFile(m_files, u"precious.txt"_s, "the only copy");
        ui::ExportDialog dialog(fixture.root, fixture.vault(), &fixture.window);
        typeInto(dialog.passwordField(), u"pw"_s);
        typeInto(dialog.repeatField(), u"pw"_s);
        QSignalSpy finished(&dialog, &ui::ExportDialog::exportFinished);
        // The target already exists, so the export must end with a false result and a message
        // naming the path. Reading the file afterwards shows that it was not even truncated.
        dialog.exportTo(path);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QCOMPARE(dialog.resultLine()->text(),
                 fixture.filled(u"exchange.fileExists"_s, {{u"path"_s, ui::isolateLeftToRight(path)}}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("the only copy"));
    }

    void csvExportNeedsTheRiskAccepted()
    {
        CardFixture fixture(u"en"_s, {1100, 760},
                            {login(u"Mail"_s, u"amal"_s, u"pw-mail"_s, u"https://mail.example"_s)});
        ui::ExportDialog dialog(fixture.root, fixture.vault(), &fixture.window);
        dialog.show();
        dialog.formatButton(Format::Csv)->click();
        QCOMPARE(dialog.format(), Format::Csv);
        QVERIFY(!dialog.passwordField()->isVisible());
        QVERIFY(dialog.csvConfirmation()->isVisible());
        QVERIFY(!dialog.exportButton()->isEnabled());
        const QString path = m_files.filePath(u"plain.csv"_s);
        QSignalSpy finished(&dialog, &ui::ExportDialog::exportFinished);
        dialog.exportTo(path); // refused without the acceptance
        // No signal at all, unlike an existing file, which reports false: without the acceptance
        // the export does not begin. Calling exportTo directly shows that the rule does not rest
        // on the disabled button alone.
        QVERIFY(finished.isEmpty() && !QFile::exists(path));

        dialog.csvConfirmation()->setChecked(true);
        QVERIFY(dialog.exportButton()->isEnabled());
        dialog.exportTo(path);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWorkMs);
        QVERIFY(ownerOnly(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("pw-mail"));
        // The acceptance is for that one file.
        QVERIFY(!dialog.csvConfirmation()->isChecked());
    }

    void actionsLieInsideTheWindow_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QSize>("size");
        for (const QString& lang : {u"en"_s, u"ar"_s}) {
            // Each language runs at a roomy and a narrow size, which gives four rows with names
            // such as "ar 380x560".
            for (const QSize size : {QSize(1100, 760), QSize(380, 560)})
                QTest::addRow("%s %dx%d", qPrintable(lang), size.width(), size.height()) << lang << size;
        }
    }
    void actionsLieInsideTheWindow()
    {
        QFETCH(QString, lang);
        QFETCH(QSize, size);
        CardFixture fixture(lang, size);
        QVERIFY(insideWindow(fixture.card->importButton(), &fixture.window));
        QVERIFY(insideWindow(fixture.card->exportButton(), &fixture.window));

        ui::ImportDialog* dialog = fixture.openImport();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->layoutDirection(), lang == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);
        // Asked again after every change of step, because each step brings content of another size
        // that could push the buttons out of the window.
        const auto buttonsInside = [&] {
            return insideWindow(dialog->primaryButton(), &fixture.window) &&
                   insideWindow(dialog->cancelButton(), &fixture.window);
        };
        QVERIFY(insideWindow(dialog->chooseButton(), &fixture.window));
        QVERIFY(buttonsInside());
        // Six columns of long values and eight rows are there to strain the width and the height.
        // Content that does not fit has to scroll inside the step and leave the buttons where they
        // are.
        QByteArray csv = "Title,Login,Secret,Site,Notes,Group\n";
        for (int row = 0; row < 8; ++row)
            csv += "A long name for a site,someone@example.com,pw,https://example.com/a/long/path,notes,Work\n";
        dialog->openFile(writeFile(m_files, u"wide.csv"_s, csv));
        QCOMPARE(dialog->step(), Step::Mapping);
        QVERIFY(buttonsInside());
        dialog->mappingStep()->choose(u"name"_s, u"Title"_s);
        dialog->primaryButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->step(), Step::Preview, kWorkMs);
        QVERIFY(buttonsInside());
        // A wrong file password is said where the password was typed.
        exchange::ExportContent nothing;
        // Opened in the dialog that is already showing a preview, so it also covers going from one
        // file to another. The export is empty because only its password matters here.
        dialog->openFile(
            writeFile(m_files, u"small.tamrel"_s, exchange::writeTamrelExport(nothing, u"right"_s, {19456, 2, 1})));
        typeInto(dialog->passwordField(), u"wrong"_s);
        dialog->primaryButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->errorLine()->isVisible(), kWorkMs);
        QVERIFY(insideWindow(dialog->errorLine(), &fixture.window));
        QVERIFY(buttonsInside());
        dialog->cancelButton()->click();
        QTRY_VERIFY(!fixture.card->importDialog());

        fixture.card->exportButton()->click();
        ui::ExportDialog* exporting = fixture.card->exportDialog();
        QVERIFY(QTest::qWaitForWindowExposed(exporting));
        QVERIFY(insideWindow(exporting->exportButton(), &fixture.window));
        QVERIFY(insideWindow(exporting->closeButton(), &fixture.window));
        // Choosing CSV swaps the password fields for the confirmation, which changes the dialog's
        // height, so the export button is measured again.
        exporting->setFormat(Format::Csv);
        QVERIFY(insideWindow(exporting->exportButton(), &fixture.window));
    }
};

// Supplies main() with the application object that widgets need. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestExchangeCard)

#include "TestExchangeCard.moc"
