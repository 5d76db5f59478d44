// End to end against the development server: a login added with a generated password, copied, edited while
// another device changes the same item, and the conflict resolved in the merge view.

#include "engine/ItemRecord.h"
#include "engine/OfferAnswers.h"
#include "engine/VaultEngine.h"
#include "tests/support/DevServerFixture.h"
#include "tests/support/EngineErrorText.h"
#include "tests/support/EngineFixture.h"
#include "tests/ui/AuthScreenFixture.h"
#include "tests/ui/ClipboardHost.h"
#include "ui/context/PreferenceStore.h"
#include "ui/context/RootContext.h"
#include "ui/generator/GeneratorPanel.h"
#include "ui/i18n/DictionaryFiles.h"
#include "ui/item/ItemEditor.h"
#include "ui/item/ItemView.h"
#include "ui/item/MergeView.h"
#include "ui/shell/SideDrawer.h"
#include "ui/shell/VaultShell.h"
#include "ui/vault/ItemList.h"
#include "ui/vault/ItemListModel.h"
#include "ui/vault/ReviewBlock.h"
#include "ui/vault/VaultPage.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tamrel;

namespace {

const QString kEmail = QStringLiteral("amal@example.com");
// Upper limit in milliseconds for waits that depend on the server. The QTRY macros return as soon
// as their condition holds, so a large value only slows a failing run.
constexpr int kNetworkMs = 20000;

// One computer signed in to the account: its own engine and credential store.
std::unique_ptr<engine::VaultEngine> signedInDevice(test::DevServerFixture& server)
{
    // Every call builds its own store and offline copy, so two devices share nothing but the
    // server, and a change reaches the other one only through a sync.
    engine::EngineDependencies dependencies;
    dependencies.api = std::make_shared<engine::ApiClient>(server.origin(), server.fetch());
    dependencies.store = std::make_shared<test::DesktopStore>();
    dependencies.cache = std::make_shared<test::InMemoryOfflineCopy>();
    dependencies.apiOrigin = server.origin();
    auto device = std::make_unique<engine::VaultEngine>(std::move(dependencies));
    // waitFor runs an event loop until the coroutine finishes, so sign-in starts only after the
    // engine reports ready, and signals and timers keep working meanwhile.
    QCoro::waitFor(device->ready());
    const engine::EngineResult result =
        QCoro::waitFor(device->signIn({kEmail, test::DevServerFixture::password(), std::nullopt, false}));
    // This function returns a value, so the QVERIFY macros, which return nothing, cannot be used
    // here. qFatal stops the whole run and names the error key or, without one, the session state.
    if (result.status.state != engine::SessionState::Unlocked)
        qFatal("sign-in failed: %s",
               qPrintable(test::errorKeyOf(result.error).value_or(engine::toWord(result.status.state))));
    return device;
}

// This computer's vault frame and another computer, both signed in to one account on the server.
struct TwoDevices
{
    // The order matters: the account must exist before either device signs in, and the engine is
    // in place before the shell is built on the root context.
    TwoDevices()
    {
        account = server.addAccount(kEmail);
        root.setEngine(signedInDevice(server));
        otherDevice = signedInDevice(server);
        shell = std::make_unique<ui::VaultShell>(root, host.bridge);
        // The spy is attached before the shell is shown, so a refresh that finishes early is still
        // counted by the wait below.
        QSignalSpy refreshed(shell.get(), &ui::VaultShell::refreshed);
        shell->resize(1100, 760);
        shell->show();
        QTRY_VERIFY_WITH_TIMEOUT(!refreshed.isEmpty(), kNetworkMs);
    }

    // Members are destroyed in reverse order: the shell goes before the bridge and root context it
    // was built with, and the server goes last, after the engines that talk to it.
    test::DevServerFixture server;
    server::ProvisionedAccount account;
    ui::RootContext root{ui::DictionaryFiles::embedded()};
    std::unique_ptr<engine::VaultEngine> otherDevice;
    test::ClipboardHost host;
    std::unique_ptr<ui::VaultShell> shell;
};

// Finds the drawer's content by type, at any depth, and gives null when the drawer holds none. A
// pointer obtained here belongs to one pane, so look it up again after the drawer changes.
template <typename T> T* inDrawer(ui::VaultShell& shell)
{
    return shell.drawer()->findChild<T*>();
}

// Whether `widget` is drawn whole inside `window`: not clipped by a scrolling viewport, the drawer's edge or
// the window's.
bool wholeInView(const QWidget* widget, const QWidget* window)
{
    // The visible region is what remains after the parents clip the widget. A label 20 pixels high
    // with 15 showing has a smaller bounding rectangle than its own and fails. `window` must be an
    // ancestor of `widget`, as mapTo requires.
    return widget->isVisible() && widget->visibleRegion().boundingRect() == widget->rect() &&
           window->rect().contains(QRect(widget->mapTo(window, QPoint()), widget->size()));
}

} // namespace

// Each test builds its own TwoDevices, plays one computer through the widgets and the other
// through the engine alone, then reads the outcome on the second one after a sync. That way the
// checks cover what reached the server, not what the first computer shows. Language, layout
// direction and clipboard belong to the process and outlive a test.
class TestItemFlow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;

private Q_SLOTS:
    void initTestCase()
    {
        // Set before the first preference is written, so configuration kept under this variable
        // lands in the temporary directory, which is removed with the test object.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        ui::PreferenceStore::setValue(QStringLiteral("tamrel.language"), QStringLiteral("en"));
    }

    void cleanup()
    {
        // Runs after every test and every data row, also after a failure, so the Arabic row leaves
        // neither its language nor its right-to-left layout to the next one.
        ui::PreferenceStore::setValue(QStringLiteral("tamrel.language"), QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void conflictingEditEndsInTheMergedItemOnTheServer()
    {
        TwoDevices devices;
        ui::VaultShell& shell = *devices.shell;
        ui::RootContext& root = devices.root;
        engine::VaultEngine* otherDevice = devices.otherDevice.get();
        // Reads the expected wording from the dictionary in use, so the check does not depend on
        // the English text itself.
        const auto text = [&root](const char* key) {
            return root.dictionary().text(QString::fromLatin1(key));
        };

        // A generated password goes to the editor of a new login.
        shell.setTab(QStringLiteral("generator"));
        auto* generator = shell.findChild<ui::GeneratorPanel*>();
        // The value may not be there as soon as the tab opens. It is kept now because the editor,
        // the clipboard and the server's copy are all compared with it later.
        QTRY_VERIFY(!generator->value().isEmpty());
        const QString password = generator->value();
        test::child<QPushButton>(*generator, QStringLiteral("addToVault"))->click();
        QCOMPARE(shell.drawer()->pane().kind, ui::Pane::Kind::Edit);
        auto* editor = inDrawer<ui::ItemEditor>(shell);
        QCOMPARE(test::child<QLineEdit>(*editor, QStringLiteral("item-password"))->text(), password);
        test::child<QLineEdit>(*editor, QStringLiteral("item-name"))->setText(QStringLiteral("Bank"));
        test::child<QLineEdit>(*editor, QStringLiteral("item-username"))->setText(QStringLiteral("amal"));
        test::child<QPushButton>(*editor, QStringLiteral("save"))->click();
        // The drawer changes from editor to view only once the save has gone through, so the new
        // item's id can be read after this wait and not before.
        QTRY_COMPARE_WITH_TIMEOUT(shell.drawer()->pane().kind, ui::Pane::Kind::View, kNetworkMs);
        QCOMPARE(shell.drawer()->findChild<QLabel*>(QStringLiteral("drawerMessage"))->text(), text("saved"));
        const QString id = shell.drawer()->pane().id;

        // Copying copies the stored password.
        auto* view = inDrawer<ui::ItemView>(shell);
        // The pane opens before its item is loaded; the copy button is looked for only after the
        // detail has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(view->detail().has_value(), kNetworkMs);
        QTRY_VERIFY(view->findChild<QPushButton*>(QStringLiteral("copy-password")));
        view->findChild<QPushButton*>(QStringLiteral("copy-password"))->click();
        QTRY_COMPARE(QApplication::clipboard()->text(), password);

        // This computer starts editing; the other one changes the same item meanwhile.
        QTRY_VERIFY(view->findChild<QPushButton*>(QStringLiteral("edit")));
        view->findChild<QPushButton*>(QStringLiteral("edit"))->click();
        QTRY_VERIFY(inDrawer<ui::ItemEditor>(shell));
        // The earlier editor belonged to the pane that was replaced on saving, so the pointer has
        // to be fetched again.
        editor = inDrawer<ui::ItemEditor>(shell);
        // Typed but not saved: the editor still rests on the version it was opened with, which
        // makes the save further down a conflict.
        test::child<QLineEdit>(*editor, QStringLiteral("item-username"))->setText(QStringLiteral("amal.k"));

        // The other device has not heard of the new item yet; without this sync it could not look
        // up the id.
        QCoro::waitFor(otherDevice->sync(true));
        std::optional<engine::ItemDetail> stored = QCoro::waitFor(otherDevice->item(id));
        QVERIFY(stored);
        // Starts from a copy of the whole item, so name and password go back unchanged and only
        // user name and notes differ.
        engine::Item changed = stored->item;
        changed.username = QStringLiteral("amal.b");
        changed.notes = QStringLiteral("door code 4711");
        // Passes the version the change is based on. After this the server's version is newer than
        // the one the open editor holds.
        const engine::ItemWriteResult otherSave = QCoro::waitFor(otherDevice->saveItem(id, changed, stored->version));
        QVERIFY2(otherSave.ok, qPrintable(engine::toKey(otherSave.error)));

        // Saving meets the newer version: the user name is asked, the notes merge by themselves.
        test::child<QPushButton>(*editor, QStringLiteral("save"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(shell.drawer()->pane().kind, ui::Pane::Kind::Merge, kNetworkMs);
        auto* merge = inDrawer<ui::MergeView>(shell);
        // The user name went from "amal" to "amal.k" here and to "amal.b" there, so both sides
        // changed it and it must be asked. The notes changed only there and are therefore not in
        // the list.
        QCOMPARE(merge->plan().asked, QStringList{QStringLiteral("username")});
        QTRY_VERIFY(merge->findChild<QWidget*>(QStringLiteral("merge-username")));
        QTRY_VERIFY(merge->findChild<QPushButton*>(QStringLiteral("saveMerged")));
        // Saved without touching the choice; the final user name "amal.k" shows that this
        // computer's value is the one preselected.
        merge->findChild<QPushButton*>(QStringLiteral("saveMerged"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(shell.drawer()->pane().kind, ui::Pane::Kind::View, kNetworkMs);
        QCOMPARE(shell.drawer()->pane().id, id);

        // What the server holds now, as the other computer reads it.
        QCoro::waitFor(otherDevice->sync(true));
        const std::optional<engine::ItemDetail> merged = QCoro::waitFor(otherDevice->item(id));
        QVERIFY(merged);
        // The merged item must be a later version than the one compared with: the result's
        // `theirs` if it has one, otherwise the version read before the other device saved.
        QVERIFY(merged->version > otherSave.theirs.value_or(*stored).version);
        QCOMPARE(merged->item.fieldValue(QStringLiteral("username")).toString(), QStringLiteral("amal.k"));
        QCOMPARE(merged->item.fieldValue(QStringLiteral("notes")).toString(), QStringLiteral("door code 4711"));
        // The password was changed on neither side and has to come through the merge intact.
        QCOMPARE(merged->item.fieldValue(QStringLiteral("password")).toString(), password);
        QCOMPARE(merged->item.fieldValue(QStringLiteral("name")).toString(), QStringLiteral("Bank"));
    }

    // A sync that brings a newer version of the open item shows it in the same view: focus and the drawer's
    // scroll position stay, and Copy copies the new value.
    void openViewFollowsAChangeFromAnotherDevice()
    {
        TwoDevices devices;
        ui::VaultShell& shell = *devices.shell;
        engine::VaultEngine* otherDevice = devices.otherDevice.get();
        const engine::EngineResult added = QCoro::waitFor(otherDevice->addLogin(
            {QStringLiteral("Mail"), QStringLiteral("amal"), QStringLiteral("https://mail.example"), u"first-1"_qs}));
        QVERIFY2(!added.error, qPrintable(added.error ? engine::toKey(*added.error) : QString()));
        // Two steps in this order: the sync brings the item into the engine, then the refresh
        // makes the shell read it from there.
        QCoro::waitFor(devices.root.engine()->sync(true));
        QCoro::waitFor(shell.refresh());
        // Exactly one item may be listed, since the next line takes the first one as the login
        // just added.
        QCOMPARE(shell.items().size(), 1);
        const QString id = shell.items().first().id;
        ui::Pane pane;
        pane.kind = ui::Pane::Kind::View;
        pane.id = id;
        shell.openPane(pane);
        // A QPointer turns null when its widget is deleted, so a view that is replaced during the
        // update is noticed instead of being read after its end.
        const QPointer<ui::ItemView> view = inDrawer<ui::ItemView>(shell);
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->detail().has_value(), kNetworkMs);

        QCoro::waitFor(otherDevice->sync(true));
        std::optional<engine::ItemDetail> stored = QCoro::waitFor(otherDevice->item(id));
        QVERIFY(stored);
        engine::Item changed = stored->item;
        changed.password = QStringLiteral("second-2");
        // Saved by the other device while the view stays open here, so the view still shows
        // "first-1" until the next sync and refresh.
        const engine::ItemWriteResult saved = QCoro::waitFor(otherDevice->saveItem(id, changed, stored->version));
        QVERIFY2(saved.ok, qPrintable(engine::toKey(saved.error)));

        QCoro::waitFor(devices.root.engine()->sync(true));
        QCoro::waitFor(shell.refresh());
        // If the view has gone, the expression yields an empty string and the comparison fails in
        // the normal way instead of reading through a null pointer.
        QTRY_COMPARE_WITH_TIMEOUT(view ? view->detail()->item.fieldValue(QStringLiteral("password")).toString()
                                       : QString(),
                                  QStringLiteral("second-2"), kNetworkMs);
        // The same widget must still be in the drawer: the view is updated in place, not built
        // anew.
        QCOMPARE(inDrawer<ui::ItemView>(shell), view.data());
        QTRY_VERIFY(view->findChild<QPushButton*>(QStringLiteral("copy-password")));
        view->findChild<QPushButton*>(QStringLiteral("copy-password"))->click();
        QTRY_COMPARE(QApplication::clipboard()->text(), QStringLiteral("second-2"));
    }

    // An authenticator app's address pasted into a new login: the server keeps the secret without the
    // account's name, and the view shows its code with Copy inside the window, wide and narrow.
    void pastedAddressGivesACodeInView_data()
    {
        // One right-to-left and one left-to-right language, because the code's label direction and
        // the layout are checked for both.
        QTest::addColumn<QString>("lang");
        QTest::newRow("ar") << QStringLiteral("ar");
        QTest::newRow("en") << QStringLiteral("en");
    }

    void pastedAddressGivesACodeInView()
    {
        QFETCH(QString, lang);
        TwoDevices devices;
        ui::VaultShell& shell = *devices.shell;
        // The language is changed while the shell is already showing, so the open window has to
        // follow it.
        devices.root.setLanguage(lang);
        const QString secret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
        ui::Pane add;
        add.kind = ui::Pane::Kind::Edit;
        shell.openPane(add);
        auto* editor = inDrawer<ui::ItemEditor>(shell);
        test::child<QLineEdit>(*editor, QStringLiteral("item-name"))->setText(QStringLiteral("Bank"));
        test::child<QLineEdit>(*editor, QStringLiteral("item-username"))->setText(QStringLiteral("amal"));
        auto* secretInput = test::child<QLineEdit>(*editor, QStringLiteral("item-totpSecret"));
        // In the narrow window the field is below the fold: a refusal brings its message into view.
        shell.resize(380, 560);
        // This address has no secret parameter, so the editor has to refuse it and stay open with
        // a message at the field.
        secretInput->setText(QStringLiteral("otpauth://totp/Bank:amal?issuer=Bank"));
        test::child<QPushButton>(*editor, QStringLiteral("save"))->click();
        auto* refusal = test::child<QLabel>(*editor, QStringLiteral("item-totpSecret-error"));
        // Both the message and its field must be whole in view at 380 by 560, so the editor has to
        // scroll to them. The wait allows for layout and scrolling after the resize.
        QTRY_VERIFY(wholeInView(refusal, &shell) && wholeInView(secretInput, &shell));
        shell.resize(1100, 760);

        // arg() fills only the lowest-numbered marker: %1 takes the secret, while %40, the escaped
        // @ of the account name, stays as it is. A second arg() call would overwrite it.
        secretInput->setText(
            QStringLiteral("otpauth://totp/Bank:amal%40example.com?secret=%1&issuer=Bank&digits=8").arg(secret));
        test::child<QPushButton>(*editor, QStringLiteral("save"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(shell.drawer()->pane().kind, ui::Pane::Kind::View, kNetworkMs);
        const QString id = shell.drawer()->pane().id;

        QCoro::waitFor(devices.otherDevice->sync(true));
        const std::optional<engine::ItemDetail> stored = QCoro::waitFor(devices.otherDevice->item(id));
        QVERIFY(stored);
        QCOMPARE(stored->item.totpSecret,
                 QStringLiteral("otpauth://totp/?secret=%1&algorithm=SHA1&digits=8&period=30").arg(secret));

        // At 1111111109 the eight-digit code is 07081804 (RFC 6238).
        auto* view = inDrawer<ui::ItemView>(shell);
        // The clock counts milliseconds, so the value is 1111111109 seconds. That is 29 seconds
        // into the 30-second step that began at 1111111080, and holding it still keeps the code
        // from changing during the test.
        view->setClock([] { return qint64(1111111109000); });
        QTRY_VERIFY_WITH_TIMEOUT(view->findChild<QLabel*>(QStringLiteral("value-totp")), kNetworkMs);
        auto* code = test::child<QLabel>(*view, QStringLiteral("value-totp"));
        // The eight digits are shown in two groups of four. The check uses contains, so other text
        // around the code does not matter.
        QVERIFY(code->text().contains(u"0708 1804"));
        QCOMPARE(code->layoutDirection(), lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        auto* copy = test::child<QPushButton>(*view, QStringLiteral("copy-totp"));
        // The narrow size comes last, so Copy is then clicked in the small window. The size is put
        // in the message to show which one failed.
        for (const QSize size : {QSize(1100, 760), QSize(380, 560)}) {
            shell.resize(size);
            QTRY_VERIFY2(wholeInView(code, &shell) && wholeInView(copy, &shell),
                         qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
        }
        copy->click();
        // The clipboard gets the bare digits, without the gap shown on screen and with the leading
        // zero kept.
        QTRY_COMPARE(QApplication::clipboard()->text(), QStringLiteral("07081804"));
    }

    void editOfAnItemDeletedElsewhereIsSavedAsNew()
    {
        TwoDevices devices;
        ui::VaultShell& shell = *devices.shell;
        engine::Item login = engine::blankItem(engine::ItemKind::Login);
        login.name = QStringLiteral("Old bank");
        // No id and version 0 make this a new item; the id the server knows it by comes back in
        // the result.
        const engine::ItemWriteResult created = QCoro::waitFor(devices.root.engine()->saveItem(std::nullopt, login, 0));
        QVERIFY(created.ok);
        QCoro::waitFor(shell.refresh());

        ui::Pane edit;
        edit.kind = ui::Pane::Kind::Edit;
        // The pane carries the loaded item along, so the editor opens filled in and tied to this
        // version without going through the view.
        edit.detail = QCoro::waitFor(devices.root.engine()->item(created.id));
        QVERIFY(edit.detail);
        shell.openPane(edit);
        auto* editor = inDrawer<ui::ItemEditor>(shell);
        test::child<QLineEdit>(*editor, QStringLiteral("item-username"))->setText(QStringLiteral("typed here"));

        // Only the other device syncs and deletes. This computer is not told, so its editor goes
        // on working on an item that no longer exists.
        QCoro::waitFor(devices.otherDevice->sync(true));
        const engine::ItemWriteResult removed =
            QCoro::waitFor(devices.otherDevice->deleteItem(created.id, edit.detail->version));
        QVERIFY2(removed.ok, qPrintable(engine::toKey(removed.error)));

        test::child<QPushButton>(*editor, QStringLiteral("save"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(shell.drawer()->pane().kind, ui::Pane::Kind::Merge, kNetworkMs);
        auto* merge = inDrawer<ui::MergeView>(shell);
        // The same pane serves both conflicts; this flag sets the deleted case apart, where the
        // offered button is saveAsNew instead of saveMerged.
        QVERIFY(merge->plan().deletedElsewhere);
        QTRY_VERIFY(merge->findChild<QPushButton*>(QStringLiteral("saveAsNew")));
        merge->findChild<QPushButton*>(QStringLiteral("saveAsNew"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(shell.drawer()->pane().kind, ui::Pane::Kind::View, kNetworkMs);
        const QString newId = shell.drawer()->pane().id;
        // The result is a separate item with its own id; the deleted one is not brought back.
        QVERIFY(newId != created.id);

        QCoro::waitFor(devices.otherDevice->sync(true));
        const std::optional<engine::ItemDetail> saved = QCoro::waitFor(devices.otherDevice->item(newId));
        QVERIFY(saved);
        QCOMPARE(saved->item.fieldValue(QStringLiteral("username")).toString(), QStringLiteral("typed here"));
        // The name was never touched in the editor. Finding it here shows that the whole item was
        // saved, not just the field that was typed in.
        QCOMPARE(saved->item.fieldValue(QStringLiteral("name")).toString(), QStringLiteral("Old bank"));
    }

    void reviewedItemMovesIntoTheVault()
    {
        TwoDevices devices;
        ui::VaultShell& shell = *devices.shell;
        engine::VaultEngine* otherDevice = devices.otherDevice.get();
        // The other device saves what it sees at once, marked for review: a login, then a card.
        const engine::EngineResult enabled = QCoro::waitFor(otherDevice->setAutoSave({true, true}));
        QVERIFY(!enabled.error);
        const QJsonObject login = toJson(QCoro::waitFor(
            otherDevice->offers().offerSave(QStringLiteral("https://shop.example.net/login"), QStringLiteral("tab-1"),
                                            QStringLiteral("noor"), QStringLiteral("pw-1"))));
        QVERIFY(login[QStringLiteral("offer")][QStringLiteral("auto")].toBool());
        // Only number and holder are given; the remaining card fields stay empty.
        const engine::CardFields card{QStringLiteral("4242424242424242"), QStringLiteral("Noor"), {}, {}};
        const QJsonObject stored = toJson(QCoro::waitFor(otherDevice->offers().offerCard(
            QStringLiteral("https://shop.example.net/pay"), QStringLiteral("tab-2"), card)));
        QVERIFY(stored[QStringLiteral("offer")][QStringLiteral("auto")].toBool());

        QCoro::waitFor(devices.root.engine()->sync(true));
        QCoro::waitFor(shell.refresh());
        auto* page = shell.findChild<ui::VaultPage*>();
        ui::ReviewBlock* block = page->reviewBlock();
        QVERIFY(block->isVisible());
        QList<QFrame*> entries = block->findChildren<QFrame*>(QStringLiteral("reviewEntry"));
        QCOMPARE(entries.size(), 2);
        // Newest first: the card.
        QCOMPARE(test::child<QLabel>(*entries.first(), QStringLiteral("reviewLine"))->accessibleName(),
                 QStringLiteral("•••• 4242"));
        // Kept before the button is clicked, because the entry and its property can disappear once
        // the item has been reviewed.
        const QString cardId = entries.first()->property("itemId").toString();

        test::child<QPushButton>(*entries.first(), QStringLiteral("reviewAction"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(shell.drawer()->pane().kind, ui::Pane::Kind::Edit, kNetworkMs);
        // The review button opens the editor on the existing item, so saving updates that one
        // instead of adding a second card.
        QCOMPARE(shell.drawer()->pane().detail->id, cardId);
        QCOMPARE(shell.drawer()->pane().itemKind, engine::ItemKind::Card);
        auto* editor = inDrawer<ui::ItemEditor>(shell);
        test::child<QLineEdit>(*editor, QStringLiteral("item-name"))->setText(QStringLiteral("Shop card"));
        test::child<QPushButton>(*editor, QStringLiteral("save"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(shell.drawer()->pane().kind, ui::Pane::Kind::View, kNetworkMs);

        // Out of the block, into the ordinary list, and no longer marked on the server.
        entries = block->findChildren<QFrame*>(QStringLiteral("reviewEntry"));
        QCOMPARE(entries.size(), 1);
        QVERIFY(entries.first()->property("itemId").toString() != cardId);
        test::child<QPushButton>(*page, QStringLiteral("kind-card"))->click();
        // The filter is set to cards first, so the login still waiting for review cannot affect
        // the count.
        QCOMPARE(page->list()->model()->rowCount(), 1);
        QCOMPARE(page->list()->model()->item(0).name, QStringLiteral("Shop card"));
        QCoro::waitFor(otherDevice->sync(true));
        const std::optional<engine::ItemDetail> reviewed = QCoro::waitFor(otherDevice->item(cardId));
        QVERIFY(reviewed);
        // Compared as a JSON value, so it must be a real false; a missing value or an empty string
        // would not pass. Saving in the editor is all it took to clear the mark.
        QCOMPARE(reviewed->item.fieldValue(QStringLiteral("needsReview")), QJsonValue(false));
    }

    void sharedItemsAreReadOnlyOrSavedWithoutASection()
    {
        TwoDevices devices;
        ui::VaultShell& shell = *devices.shell;
        // Prepares shared collections directly on the server, since neither device creates them.
        // The same account gets READ in one and EDIT in the other.
        server::Provisioner provisioner = devices.server.provisioner();
        const qint64 organisation = provisioner.createOrganisation(QStringLiteral("Family"));
        const server::ProvisionedCollection archive =
            provisioner.createCollection(organisation, QStringLiteral("Archive"));
        provisioner.addMember(archive, devices.account, QStringLiteral("READ"));
        const server::ProvisionedCollection household =
            provisioner.createCollection(organisation, QStringLiteral("Household"));
        provisioner.addMember(household, devices.account, QStringLiteral("EDIT"));
        // A blank login's record supplies the complete set of fields; only name and password are
        // then replaced.
        QJsonObject wifi = engine::blankItem(engine::ItemKind::Login).toRecord();
        wifi.insert(QStringLiteral("name"), QStringLiteral("Wifi"));
        wifi.insert(QStringLiteral("password"), QStringLiteral("router-secret"));
        const QString wifiId = provisioner.addSharedItem(archive, wifi);
        QCoro::waitFor(devices.root.engine()->sync(true));
        QCoro::waitFor(shell.refresh());

        ui::Pane view;
        view.kind = ui::Pane::Kind::View;
        view.id = wifiId;
        shell.openPane(view);
        auto* itemView = inDrawer<ui::ItemView>(shell);
        QTRY_VERIFY_WITH_TIMEOUT(itemView->detail().has_value(), kNetworkMs);
        // Waits for the read-only notice first. Otherwise the missing edit and delete buttons
        // could simply mean that the view was not built yet.
        QTRY_VERIFY(itemView->findChild<QLabel*>(QStringLiteral("readOnlyShared")));
        QVERIFY(!itemView->findChild<QPushButton*>(QStringLiteral("edit")));
        QVERIFY(!itemView->findChild<QPushButton*>(QStringLiteral("delete")));
        // READ takes away changing and deleting, not using: the password can still be copied.
        QVERIFY(itemView->findChild<QPushButton*>(QStringLiteral("copy-password")));

        // A new item started in a section and saved in the editable collection goes there without it.
        ui::Pane add;
        add.kind = ui::Pane::Kind::Edit;
        add.folderId = QStringLiteral("3b241101-e2bb-4255-8caf-4136c566a962");
        shell.openPane(add);
        auto* editor = inDrawer<ui::ItemEditor>(shell);
        // The section field is there at first, while the new item is still meant for the personal
        // vault. This makes its disappearance below meaningful.
        QVERIFY(editor->findChild<QComboBox*>(QStringLiteral("item-section")));
        auto* target = test::child<QComboBox>(*editor, QStringLiteral("item-vault"));
        QCOMPARE(target->count(), 2); // the personal vault and the one editable collection
        // Chosen by the collection's id stored with the entry, not by position or by the name
        // shown.
        target->setCurrentIndex(target->findData(household.id));
        QTRY_VERIFY(!editor->findChild<QComboBox*>(QStringLiteral("item-section")));
        test::child<QLineEdit>(*editor, QStringLiteral("item-name"))->setText(QStringLiteral("Electricity"));
        test::child<QPushButton>(*editor, QStringLiteral("save"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(shell.drawer()->pane().kind, ui::Pane::Kind::View, kNetworkMs);

        QCoro::waitFor(devices.otherDevice->sync(true));
        const std::optional<engine::ItemDetail> saved =
            QCoro::waitFor(devices.otherDevice->item(shell.drawer()->pane().id));
        QVERIFY(saved);
        // The detail names its vault by the collection's name; an item in the personal vault would
        // not match.
        QCOMPARE(saved->vault, std::optional(QStringLiteral("Household")));
        // The section given when the pane was opened must be dropped from the saved item, not
        // merely hidden in the editor. A null or missing value also reads as an empty string here.
        QCOMPARE(saved->item.fieldValue(QStringLiteral("folderId")).toString(), QString());
    }
};

QTEST_MAIN(TestItemFlow)
#include "TestItemFlow.moc"
