// Drives the real root through every screen against a development server in this process and saves each
// one as DIR/<screen>-<language>-<width>.png at 1100 × 760 and 380 × 560, the main screens also at 800 × 600.
// Run by scripts/screenshots inside tests/support/test-session.sh (a private keyring and Xvfb).

#include "browserlink/PairingStore.h"
#include "crypto/Totp.h"
#include "engine/ItemRecord.h"
#include "engine/VaultEngine.h"
#include "exchange/ExportContent.h"
#include "exchange/TamrelExport.h"
#include "host/CacheFile.h"
#include "host/ClipboardService.h"
#include "host/HelloCommands.h"
#include "host/HostCommands.h"
#include "host/HostEvents.h"
#include "host/HttpBridge.h"
#include "host/SecureStoreCommands.h"
#include "server/DemoData.h"
#include "tests/support/DevServerFixture.h"
#include "tests/ui/HostFixture.h"
#include "ui/browser/PairingDialog.h"
#include "ui/browser/WindowBrowserLink.h"
#include "ui/context/PreferenceStore.h"
#include "ui/context/RootContext.h"
#include "ui/settings/ExchangeCard.h"
#include "ui/settings/ExportDialog.h"
#include "ui/settings/ImportDialog.h"
#include "ui/settings/ImportMappingStep.h"
#include "ui/shell/AppRoot.h"
#include "ui/shell/Banners.h"
#include "ui/shell/VaultShell.h"
#include "ui/widgets/LabelledField.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace tamrel;

namespace {

// A file that cannot be opened yields an empty array, the same result as an empty file. The caller
// hands the bytes on as they are, so a wrong path shows up later, when the host talks to the
// server, and not here.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Polls the condition and handles pending events between the checks, so the window stays live
// while the tour waits. A condition that already holds returns true without any event being
// handled. False means that the time ran out; many callers ignore it and take the picture anyway.
bool waitUntil(const std::function<bool()>& done, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    // The condition is tested before the deadline, so one that became true during the last round
    // of events still counts, even when the time is up by then.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// The condition passed here cannot hold, so waitUntil becomes a pause of 300 ms that keeps
// handling events, and its false result means nothing. The longer pauses in the tour, such as
// those of 1500 ms, work the same way.
void settle()
{
    // Let layouts, style polish and the drawer's geometry catch up.
    waitUntil([] { return false; }, 300);
}

// Searches below the current screen's widget at any depth, and afresh on each call, so a result
// should not be kept across a change of screen. The result is null when there is no screen, or
// when no child has both this object name and this type.
template <typename T> T* find(ui::AppRoot& root, const char* name)
{
    return root.screenWidget() ? root.screenWidget()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// Replaces the field's text one character at a time, so the form gets a change signal for each
// character as it would from a keyboard, not one for the whole text. A field that is not on the
// screen is passed over silently.
void type(ui::AppRoot& root, const char* field, const QString& text)
{
    if (QLineEdit* edit = find<QLineEdit>(root, field)) {
        edit->clear();
        for (const QChar c : text)
            edit->insert(QString(c));
    }
}

// Waits up to five seconds for the button to exist and be enabled, because a form may enable it
// only after its fields are filled or a request has ended. Nothing is reported when that fails: Qt
// ignores a click on a disabled button, so the miss shows in the next expected screen or in the
// picture.
void press(ui::AppRoot& root, const char* button)
{
    waitUntil([&] { return find<QPushButton>(root, button) && find<QPushButton>(root, button)->isEnabled(); }, 5000);
    // Looked up again, since the wait ran the event loop and the widget seen before it may have
    // gone.
    if (QPushButton* target = find<QPushButton>(root, button))
        target->click();
}

} // namespace

// Sets up one server with its accounts, then makes the whole tour once per language. A missed
// screen that later steps depend on ends that language's pass with continue, and the next language
// still gets its turn. The exit code is 2 for a missing argument, 1 when anything was counted as a
// failure and 0 otherwise.
int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // QApplication has already taken the options it knows, such as -platform, out of argc and
    // argv, so the first argument left is the output directory.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // The result is not checked here: if the directory cannot be made, the pictures fail to save
    // and each of those raises the failure count.
    QDir().mkpath(out.path());
    // Set before the server, the host and the window are built, so whatever reads it while
    // starting up already finds it.
    qputenv("TAMREL_REDUCED_MOTION", "1");

    // The server lives through both language passes, so what the first pass leaves in the accounts
    // is met by the second. The limit of one device per account brings about Bo's refusal and the
    // replacement of the demo account's device.
    test::DevServerFixture server([](server::ServerConfig& config) { config.deviceLimit = 1; });
    const QByteArray secret = QByteArrayLiteral("12345678901234567890");
    const server::ProvisionedAccount ana =
        server.addAccount(QStringLiteral("ana@example.test"), [&](server::NewAccount& a) {
            // The server gets the same secret bytes that the tour later feeds to
            // crypto::totp::code, which is how it can answer Ana's second step without an
            // authenticator app.
            a.requireSecondFactor = true;
            a.totpSecret = secret;
        });
    server.provisioner().addItem(ana, QJsonObject{{QStringLiteral("name"), QStringLiteral("Bank of Baghdad")},
                                                  {QStringLiteral("kind"), QStringLiteral("login")},
                                                  {QStringLiteral("username"), QStringLiteral("ana.k")},
                                                  {QStringLiteral("password"), QStringLiteral("Tq7#vLm2!pWz")},
                                                  {QStringLiteral("url"), QStringLiteral("https://bob.iq")},
                                                  {QStringLiteral("notes"), QString()},
                                                  {QStringLiteral("favorite"), true},
                                                  {QStringLiteral("totpSecret"), QString()}});
    server.provisioner().addItem(ana, QJsonObject{{QStringLiteral("name"), QStringLiteral("البريد")},
                                                  {QStringLiteral("kind"), QStringLiteral("login")},
                                                  {QStringLiteral("username"), QStringLiteral("ana@example.test")},
                                                  {QStringLiteral("password"), QStringLiteral("s3cret-mail")},
                                                  {QStringLiteral("url"), QStringLiteral("https://mail.google.com")},
                                                  {QStringLiteral("notes"), QString()},
                                                  {QStringLiteral("favorite"), false},
                                                  {QStringLiteral("totpSecret"), QString()}});
    // The vault pictures show the demo data set that scripts/demo signs in to.
    server::provisionDemo(server.server().database());
    // Two items that automatic saving stored and that wait for review, shown in their block on her vault page.
    QJsonObject autoLogin = engine::blankItem(engine::ItemKind::Login).toRecord();
    autoLogin.insert(QStringLiteral("name"), QStringLiteral("shop.example.net"));
    autoLogin.insert(QStringLiteral("username"), QStringLiteral("ana.k"));
    autoLogin.insert(QStringLiteral("password"), QStringLiteral("Hx4!qe9Lm"));
    autoLogin.insert(QStringLiteral("url"), QStringLiteral("https://shop.example.net"));
    autoLogin.insert(QStringLiteral("needsReview"), true);
    server.provisioner().addItem(ana, autoLogin);
    // Starting from a blank item's record supplies the remaining fields of a card, so only the
    // ones that matter for the picture are set here.
    QJsonObject autoCard = engine::blankItem(engine::ItemKind::Card).toRecord();
    autoCard.insert(QStringLiteral("name"), QStringLiteral("بطاقة المتجر"));
    autoCard.insert(QStringLiteral("number"), QStringLiteral("4242424242424242"));
    autoCard.insert(QStringLiteral("holder"), QStringLiteral("Ana K"));
    autoCard.insert(QStringLiteral("needsReview"), true);
    server.provisioner().addItem(ana, autoCard);
    server.addAccount(QStringLiteral("bo@example.test"));
    // Bo's one device is taken, so signing in here meets the device limit.
    server.login(QStringLiteral("bo@example.test"), test::DevServerFixture::password());

    // One count for both languages. Only whether it is zero matters at the end, so the steps may
    // add to it freely.
    int failures = 0;
    // Number of the 30-second time step in which the last one-time code was made. It starts at 0,
    // which no current time gives, so the first language does not have to wait.
    qint64 lastStep = 0;
    for (const QString& language : {QStringLiteral("ar"), QStringLiteral("en")}) {
        // Stored before AppRoot is built, so the very first screen, the splash, can already appear
        // in this language.
        ui::PreferenceStore::setValue(QStringLiteral("tamrel.language"), language);
        // Each language meets the onboarding after its first unlock.
        ui::PreferenceStore::remove(QStringLiteral("tamrel.onboarded"));
        // Each language gets a host under its own name, such as shots-ar. The host is declared
        // before the clipboard service and the root, which are given its commands, events and HTTP
        // bridge, so it is destroyed after them.
        test::HostFixture host(QStringLiteral("shots-") + language, server.origin(),
                               readFile(QDir(server.caDir()).filePath(QStringLiteral("ca.pem"))));
        // The real clipboard behind "clipboard_copy", so the item view can show "Copied".
        host::ClipboardService clipboard{std::chrono::minutes(1)};
        clipboard.registerCommands(host.commands);
        ui::AppRoot root(host.commands, host.events, host.http, {server.origin(), ui::DictionaryFiles::embedded()});
        root.resize(1100, 760);
        root.show();
        // Takes one screen at each size and returns to 1100 × 760, so the steps that follow start
        // from the wide layout. In Arabic, shoot("vault", true) writes vault-ar-1100.png,
        // vault-ar-380.png and vault-ar-800.png. The name holds only the width, so two sizes of
        // equal width would overwrite each other.
        const auto shoot = [&](const QString& name, bool middleWidth = false) {
            QList<QSize> sizes{QSize(1100, 760), QSize(380, 560)};
            if (middleWidth)
                sizes.append(QSize(800, 600));
            for (const QSize size : sizes) {
                root.resize(size);
                // The resize has to be laid out before the grab, or the picture would show widgets
                // at their former places.
                settle();
                const QString file = out.filePath(QStringLiteral("%1-%2-%3.png").arg(name, language).arg(size.width()));
                if (!root.grab().save(file))
                    ++failures;
            }
            root.resize(1100, 760);
        };
        // Reports and counts a step that was not reached and hands the flag back. Where the later
        // steps depend on it the caller skips ahead on false; elsewhere the result is ignored and
        // the tour goes on.
        const auto expect = [&](bool reached, const char* what) {
            if (!reached) {
                std::fprintf(stderr, "%s: did not reach %s\n", qPrintable(language), what);
                ++failures;
            }
            return reached;
        };

        // The splash gives way as soon as the engine is ready: grab it without waiting on the event loop.
        for (const QSize size : {QSize(1100, 760), QSize(380, 560)}) {
            root.resize(size);
            // Delivers only the posted layout requests, so the new size takes effect while other
            // queued events stay queued. Calling settle() here would let the engine's start go on
            // and the splash could be gone before the grab.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QString file = out.filePath(QStringLiteral("splash-%1-%2.png").arg(language).arg(size.width()));
            if (!expect(root.screen() == ui::Screen::Splash, "the splash") || !root.grab().save(file))
                ++failures;
        }
        root.resize(1100, 760);
        // Without this form nothing below can run, so a miss leaves the pass at once; expect has
        // already counted it.
        if (!expect(waitUntil([&] { return root.screen() == ui::Screen::SignIn; }), "sign-in"))
            continue;
        shoot(QStringLiteral("sign-in"), true);

        type(root, "email", QStringLiteral("bo@example.test"));
        type(root, "master", test::DevServerFixture::password());
        press(root, "submit");
        // The refusal leaves the sign-in form in place, so there is no change of screen to wait
        // for and the last error is watched instead.
        expect(waitUntil([&] { return root.context().lastError() == engine::EngineError::DeviceLimit; }),
               "device limit");
        shoot(QStringLiteral("sign-in-device-limit"));

        // type() clears the field first, so Bo's address, still in the form, is replaced and not
        // added to.
        type(root, "email", QStringLiteral("ana@example.test"));
        type(root, "master", test::DevServerFixture::password());
        // The device-limit error turned the button into "replace"; Ana has no other device, so either works.
        press(root, "submit");
        if (!expect(waitUntil([&] { return root.screen() == ui::Screen::SecondFactor; }), "second factor"))
            continue;
        shoot(QStringLiteral("second-factor"));
        press(root, "useEmailCode");
        shoot(QStringLiteral("second-factor-email"));
        press(root, "sendEmailCode");
        settle();
        shoot(QStringLiteral("second-factor-email-sent"));
        // The e-mailed code is requested for the picture only. The tour goes back to the app's
        // code because it can work that one out from the shared secret.
        press(root, "useAppCode");

        // The server takes each code once: wait for a fresh one after the first language used its own.
        waitUntil([&] { return QDateTime::currentSecsSinceEpoch() / 30 != lastStep; }, 31000);
        // Integer division gives the step: at 1700000010 s it is 56666667. A second sign-in at
        // 1700000025 s would still be in that step, so the wait above would hold until 1700000040
        // s, when the step becomes 56666668. Its limit of 31 s is just longer than one step.
        lastStep = QDateTime::currentSecsSinceEpoch() / 30;
        // No button is pressed after the code: the next wait expects the form to go on by itself
        // once the code is complete.
        type(root, "code", crypto::totp::code(secret, QDateTime::currentSecsSinceEpoch()));
        if (!expect(waitUntil([&] { return root.screen() == ui::Screen::Onboarding; }), "onboarding"))
            continue;
        // The four onboarding pages, then on to the vault.
        for (int page = 1; page <= 4; ++page) {
            shoot(QStringLiteral("onboarding-%1").arg(page));
            press(root, page < 4 ? "next" : "start");
        }
        if (!expect(waitUntil([&] { return root.screen() == ui::Screen::VaultFrame; }), "vault"))
            continue;
        // The frame can be on screen before its items have arrived, so the picture waits for a
        // list that is not empty.
        waitUntil([&] { return root.vaultShell() && !root.vaultShell()->items().isEmpty(); }, 10000);
        shoot(QStringLiteral("vault-review"));
        // This device is now known and gets a PIN: signing in again, the second step offers the PIN first.
        const engine::EngineResult anaPin = QCoro::waitFor(root.root().engine()->setDeviceUnlock(
            engine::SetUpPin{test::DevServerFixture::password(), QStringLiteral("2468")}));
        expect(!anaPin.error, "a PIN for the known device");
        // QCoro::waitFor runs an event loop until the coroutine has finished, so the window keeps
        // reacting and the sign-out is over before the next line looks at the screen.
        QCoro::waitFor(root.root().engine()->signOut());
        if (!expect(waitUntil([&] { return root.screen() == ui::Screen::SignIn; }), "sign-in after sign-out"))
            continue;
        type(root, "email", QStringLiteral("ana@example.test"));
        type(root, "master", test::DevServerFixture::password());
        press(root, "submit");
        // The PIN step is pictured but not answered. Signing out drops the half-finished sign-in
        // and brings back the form that the demo account needs.
        if (expect(waitUntil([&] { return root.screen() == ui::Screen::SecondFactor; }), "the PIN second step")) {
            shoot(QStringLiteral("second-factor-pin"));
            // The other pictures of the vault show the demo account.
            QCoro::waitFor(root.root().engine()->signOut());
            if (!expect(waitUntil([&] { return root.screen() == ui::Screen::SignIn; }), "sign-in after the PIN step"))
                continue;
        }
        type(root, "email", server::kDemoEmail);
        type(root, "master", server::kDemoPassword);
        press(root, "submit");
        // The server allows one device: the second language's run replaces the first one's.
        waitUntil([&] {
            return root.context().lastError() == engine::EngineError::DeviceLimit ||
                   root.screen() != ui::Screen::SignIn;
        });
        // In the second pass the first submit is refused because the earlier pass holds the one
        // device. The password is then typed anew, and the same button now replaces that device.
        // In the first pass the screen has already moved on and this is skipped.
        if (root.context().lastError() == engine::EngineError::DeviceLimit) {
            type(root, "master", server::kDemoPassword);
            press(root, "submit");
        }
        // Ana's vault was given four items above, so a list of six or more cannot be one left over
        // from her session.
        if (!expect(waitUntil([&] { return root.vaultShell() && root.vaultShell()->items().size() >= 6; }),
                    "the demo vault"))
            continue;
        shoot(QStringLiteral("vault"), true);
        auto* search = find<QLineEdit>(root, "search");
        search->setText(QStringLiteral("zzzz"));
        shoot(QStringLiteral("vault-no-results"));
        // Cleared so that the search does not filter the lists in the pictures that follow.
        search->clear();
        // A new section, typed and then saved: the form, then the section's empty list.
        press(root, "sectionAdd");
        type(root, "section-name", language == QLatin1String("ar") ? QStringLiteral("سفر") : QStringLiteral("Travel"));
        shoot(QStringLiteral("section-editing"));
        press(root, "sectionSave");
        // The form going away is taken as the sign that the section was saved; the picture after
        // it then shows the section's own list.
        waitUntil([&] { return !find<QWidget>(root, "sectionForm")->isVisible(); }, 10000);
        shoot(QStringLiteral("vault-section-empty"));
        press(root, "sectionRemove");
        shoot(QStringLiteral("section-remove-confirm"));
        // The section is really removed, because the server outlives this pass and the second
        // language would otherwise find it in the demo vault.
        press(root, "sectionRemoveYes");
        waitUntil([&] { return !find<QWidget>(root, "sectionRemoveDialog")->isVisible(); }, 10000);
        // The banners as the frame shows them while offline and when an update waits. Only the banner is
        // staged: the engine stays online, so the page's editing controls stay enabled in this picture.
        if (auto* banners = root.vaultShell()->findChild<ui::Banners*>()) {
            banners->setOffline(true);
            shoot(QStringLiteral("banner-offline"));
            banners->setOffline(false);
            banners->setUpdate(ui::UpdateNotice{QStringLiteral("2.4.0"), QStringLiteral("Faster search.")});
            shoot(QStringLiteral("banner-update"));
            // Both staged banners are taken back, so the pictures from here on show the frame
            // without them.
            banners->setUpdate(std::nullopt);
        }

        // Finds an item by its exact name, down to the dash in "Visa — Travel", and returns the
        // first match or an empty id. It reads the shell's list at each call, so it must run while
        // the demo vault is loaded.
        const auto itemNamed = [&](const QString& name) {
            for (const engine::ItemSummary& item : root.vaultShell()->items()) {
                if (item.name == name)
                    return item.id;
            }
            return QString();
        };
        // This one pane is used for three items in turn by changing its id. It keeps the last of
        // them and is opened once more for the dark theme.
        ui::Pane pane;
        pane.kind = ui::Pane::Kind::View;
        pane.id = itemNamed(QStringLiteral("GitHub"));
        root.vaultShell()->openPane(pane);
        waitUntil([] { return false; }, 1500); // the view loads the item
        shoot(QStringLiteral("item-view"), true);
        press(root, "copy-username");
        settle();
        shoot(QStringLiteral("item-copied"));
        press(root, "delete");
        shoot(QStringLiteral("item-delete-confirm"));
        // Only the question is wanted. The item has to stay in the vault, since the second
        // language opens it too.
        press(root, "deleteCancel");
        pane.id = itemNamed(QStringLiteral("Visa — Travel"));
        root.vaultShell()->openPane(pane);
        waitUntil([] { return false; }, 1500);
        shoot(QStringLiteral("item-view-card"));
        pane.id = itemNamed(QStringLiteral("Cloud console"));
        root.vaultShell()->openPane(pane);
        waitUntil([] { return false; }, 1500);
        shoot(QStringLiteral("item-view-totp"));
        press(root, "copy-totp");
        settle();
        shoot(QStringLiteral("item-totp-copied"));

        engine::VaultEngine* demo = root.root().engine();
        // Loaded once and used twice: as the content of the editor, and as the starting point of
        // the staged conflict, which is left out when the item could not be loaded.
        const std::optional<engine::ItemDetail> mail =
            QCoro::waitFor(demo->item(itemNamed(QStringLiteral("البريد الإلكتروني"))));
        ui::Pane editor;
        editor.kind = ui::Pane::Kind::Edit;
        editor.detail = mail;
        root.vaultShell()->openPane(editor);
        shoot(QStringLiteral("editor"));
        // The one-time code secret as stored, then refused when it makes no code.
        editor.detail = QCoro::waitFor(demo->item(itemNamed(QStringLiteral("Cloud console"))));
        root.vaultShell()->openPane(editor);
        shoot(QStringLiteral("editor-totp"));
        type(root, "item-totpSecret", QStringLiteral("not-a-secret"));
        press(root, "save");
        shoot(QStringLiteral("editor-totp-refused"));
        ui::Pane blank;
        blank.kind = ui::Pane::Kind::Edit;
        // An edit pane without a detail opens the form for a new item, unlike the two before it,
        // which carry a stored one.
        root.vaultShell()->openPane(blank);
        shoot(QStringLiteral("editor-new"));

        // A conflict as the editor would report it: both sides changed the password, only the other side
        // changed the notes, so one field is asked and the notes merge by themselves.
        if (mail) {
            // The conflict exists only in this pane. No button of the merge is pressed, so the
            // stored item keeps its password and notes for the second language.
            ui::Pane merge;
            merge.kind = ui::Pane::Kind::Merge;
            merge.id = mail->id;
            merge.base = engine::parseItem(mail->item).value_or(engine::Item());
            // This side starts as a copy of the base and the other side as a copy of the stored
            // item, so fields not set below are meant to agree on all sides and raise no question.
            merge.mine = merge.base;
            merge.mine.password = QStringLiteral("مساء-النور-2027");
            merge.original = merge.mine;
            engine::ItemDetail theirs = *mail;
            // The other side's save would have raised the version, so its copy has to look newer
            // than the one this edit started from: version 3 here becomes 4.
            theirs.version += 1;
            theirs.item.password = QStringLiteral("Harbor-Lights-61");
            theirs.item.notes = QStringLiteral("البريد الشخصي — الرقم الاحتياطي محفوظ");
            merge.theirs = theirs;
            root.vaultShell()->openPane(merge);
            shoot(QStringLiteral("merge"));
            // The other side deleted the item while it was being edited.
            merge.theirs.reset();
            root.vaultShell()->openPane(merge);
            shoot(QStringLiteral("merge-deleted"));
        }
        // A default pane puts the merge away before the tab changes.
        root.vaultShell()->openPane(ui::Pane{});
        root.vaultShell()->setTab(QStringLiteral("generator"));
        shoot(QStringLiteral("generator"), true);
        root.vaultShell()->setTab(QStringLiteral("teams"));
        waitUntil([] { return false; }, 1000);
        shoot(QStringLiteral("teams"), true);
        // Two paired browsers for the settings page, and the question a third one puts.
        if (browserlink::PairingStore* pairings = root.root().browserPairings()) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            // One pairing is dated 40 days back, the other now, so the list has two different
            // dates. 40 days are 3456000000 ms, more than a 32-bit int can hold, and the LL suffix
            // makes the product 64 bits wide.
            expect(QCoro::waitFor(pairings->add(QStringLiteral("Firefox"), now - 86400000LL * 40)).has_value(),
                   "a paired browser");
            expect(QCoro::waitFor(pairings->add(QStringLiteral("Google Chrome"), now)).has_value(),
                   "a second paired browser");
        }
        {
            ui::WindowBrowserLink link(root);
            // Stays empty until the question is answered, which keeps "no answer yet" apart from a
            // refusal, stored as false.
            std::optional<bool> answered;
            QCoro::connect(link.confirmPairing(QStringLiteral("Chromium"), QStringLiteral("042917")), &link,
                           [&answered](bool confirmed) { answered = confirmed; });
            ui::PairingDialog* dialog = link.pairingDialog();
            // The picture waits for the confirm button to be enabled, so it shows the question as
            // it stands when it can be answered. A missing dialog ends the test before the button
            // is touched.
            if (expect(dialog && waitUntil([&] { return dialog->confirmButton()->isEnabled(); }, 5000),
                       "the pairing question")) {
                for (const int width : {0, 340}) {
                    // A width of 0 keeps the dialog's own size; 340 is the narrow case.
                    // heightForWidth gives -1 when the height does not depend on the width, and
                    // then the present height is kept.
                    if (width > 0)
                        dialog->resize(width, dialog->heightForWidth(width) > 0 ? dialog->heightForWidth(width)
                                                                                : dialog->height());
                    settle();
                    const QString file = out.filePath(
                        QStringLiteral("pairing-%1-%2.png").arg(language).arg(width > 0 ? width : dialog->width()));
                    if (!dialog->grab().save(file))
                        ++failures;
                }
                // Declined, so Chromium is not confirmed as a third browser and the settings
                // pictures keep the two pairings added above.
                dialog->reject();
                // Gives the refusal time to reach the callback, which writes to answered by
                // reference, before that variable goes out of scope.
                waitUntil([&] { return answered.has_value(); }, 5000);
            }
        }
        // The settings page is taller than the window: the window, then the whole page at the window's width.
        root.vaultShell()->setTab(QStringLiteral("settings"));
        waitUntil([] { return false; }, 1500); // hello and automatic saving are asked
        shoot(QStringLiteral("settings"), true);
        for (const QSize size : {QSize(1100, 760), QSize(380, 560)}) {
            root.resize(size);
            settle();
            auto* page = root.vaultShell()->findChild<QWidget*>(QStringLiteral("page-settings"));
            // Grabbing the page widget itself draws its full height, including what is scrolled
            // out of sight; grabbing the root would stop at the window's edge.
            if (!page->grab().save(
                    out.filePath(QStringLiteral("settings-page-%1-%2.png").arg(language).arg(size.width()))))
                ++failures;
        }
        // The import and export dialogs over the settings page, each step drawn where it stands on the window.
        const auto shootDialog = [&](const QString& name, QWidget* dialog) {
            for (const QSize size : {QSize(1100, 760), QSize(380, 560)}) {
                root.resize(size);
                settle();
                // A dialog is a window of its own and is missing from the root's grab, so the
                // picture is put together: the root, a black veil of alpha 90 out of 255 over it,
                // then the dialog on top.
                QPixmap picture = root.grab();
                QPainter painter(&picture);
                painter.fillRect(picture.rect(), QColor(0, 0, 0, 90));
                // The difference of the two global origins is the dialog's place within the root.
                // With the root at (100, 50) and the dialog at (350, 200) it is drawn at (250,
                // 150).
                painter.drawPixmap(dialog->mapToGlobal(QPoint(0, 0)) - root.mapToGlobal(QPoint(0, 0)), dialog->grab());
                // The painter has to let go of the pixmap before it is saved.
                painter.end();
                if (!picture.save(out.filePath(QStringLiteral("%1-%2-%3.png").arg(name, language).arg(size.width()))))
                    ++failures;
            }
            root.resize(1100, 760);
        };
        if (auto* exchangeCard = root.vaultShell()->findChild<ui::ExchangeCard*>()) {
            // Holds the import files and the exported CSV, which has passwords in plain text. The
            // directory and its files are deleted when this block ends.
            QTemporaryDir files;
            // Writes the bytes and returns the full path. The file is closed when the lambda
            // returns, so the import reads complete content. The path comes back even if the file
            // could not be opened.
            const auto fileWith = [&](const QString& name, const QByteArray& bytes) {
                QFile file(files.filePath(name));
                if (file.open(QIODevice::WriteOnly))
                    file.write(bytes);
                return file.fileName();
            };
            exchangeCard->openImport();
            if (ui::ImportDialog* importing = exchangeCard->importDialog()) {
                shootDialog(QStringLiteral("import-file"), importing);
                importing->openFile(fileWith(QStringLiteral("contacts.csv"),
                                             "Title,Login,Secret,Address,Folder\n"
                                             "Forum,ana.k,pw-1,https://forum.example,Hobbies\n"
                                             "Library,ana@example.test,pw-2,https://library.example,\n"
                                             "\xd8\xa7\xd9\x84\xd9\x86\xd8\xa7\xd8\xaf\xd9\x8a,ana,pw-3,"
                                             "https://club.example,Hobbies\n"));
                if (ui::ImportMappingStep* mapping = importing->mappingStep()) {
                    // The tour matches four of the five columns by hand and leaves Folder
                    // unassigned. The dialog is cancelled after the picture, so none of these rows
                    // reach the vault.
                    mapping->choose(QStringLiteral("name"), QStringLiteral("Title"));
                    mapping->choose(QStringLiteral("username"), QStringLiteral("Login"));
                    mapping->choose(QStringLiteral("password"), QStringLiteral("Secret"));
                    mapping->choose(QStringLiteral("url"), QStringLiteral("Address"));
                }
                shootDialog(QStringLiteral("import-mapping"), importing);
                importing->cancel();
            }
            exchangeCard->openImport();
            if (ui::ImportDialog* importing = exchangeCard->importDialog()) {
                // A Chromium export with one entry too long to keep and one given twice.
                importing->openFile(
                    fileWith(QStringLiteral("Chrome Passwords.csv"), "name,url,username,password,note\n"
                                                                     "Forum,https://forum.example,ana.k,pw-forum,\n"
                                                                     "Cinema,https://cinema.example,ana.k,pw-cinema,\n"
                                                                     "Forum,https://forum.example,ana.k,pw-forum,\n"
                                                                     "Old router,http://192.168.1.1,admin," +
                                                                         QByteArray(5000, 'x') + ",\n"));
                expect(waitUntil([&] { return importing->step() == ui::ImportDialog::Step::Preview; }, 10000),
                       "the import preview");
                shootDialog(QStringLiteral("import-preview"), importing);
                // The same call moves the dialog on at each step: here it starts the import, and
                // after the report it finishes the dialog.
                importing->proceed();
                expect(waitUntil([&] { return importing->step() == ui::ImportDialog::Step::Report; }, 20000),
                       "the import report");
                shootDialog(QStringLiteral("import-report"), importing);
                importing->proceed();
                const auto imported = [&root] {
                    // The matches are copied into a list of their own, so the loop that deletes
                    // them is not disturbed when the shell's list changes under it.
                    QList<engine::ItemSummary> found;
                    for (const engine::ItemSummary& item : root.vaultShell()->items()) {
                        if (item.name == QLatin1String("Forum") || item.name == QLatin1String("Cinema"))
                            found.append(item);
                    }
                    return found;
                };
                // Of the four rows the repeated Forum and the router with its 5000-character note
                // drop out, which leaves Forum and Cinema: two items to wait for before they are
                // deleted.
                waitUntil([&] { return imported().size() == 2; }, 10000);
                // The later pictures show the demo vault as it was.
                for (const engine::ItemSummary& item : imported())
                    QCoro::waitFor(root.root().engine()->deleteItem(item.id, item.version));
            }
            exchangeCard->openImport();
            if (ui::ImportDialog* importing = exchangeCard->importDialog()) {
                // An export without items, locked with the password "x". The dialog is then given
                // "not it", so opening it fails and the error line appears.
                importing->openFile(fileWith(QStringLiteral("vault.tamrel"),
                                             exchange::writeTamrelExport({}, QStringLiteral("x"), {19456, 2, 1})));
                importing->passwordField()->input()->setText(QStringLiteral("not it"));
                importing->proceed();
                waitUntil([&] { return importing->errorLine()->isVisible(); }, 10000);
                shootDialog(QStringLiteral("import-wrong-password"), importing);
                importing->cancel();
            }
            exchangeCard->openExport();
            if (ui::ExportDialog* exporting = exchangeCard->exportDialog()) {
                exporting->passwordField()->input()->setText(QStringLiteral("a long export password"));
                // The last letter is missing on purpose, so the two fields differ and the picture
                // shows the dialog with passwords that do not match.
                exporting->repeatField()->input()->setText(QStringLiteral("a long export passwor"));
                shootDialog(QStringLiteral("export"), exporting);
                exporting->setFormat(ui::ExportDialog::Format::Csv);
                shootDialog(QStringLiteral("export-csv"), exporting);
                // The CSV export is run after ticking its confirmation, with the two password
                // fields left unequal as they were.
                exporting->csvConfirmation()->setChecked(true);
                const QString target = files.filePath(QStringLiteral("vault.csv"));
                exporting->exportTo(target);
                // The file exists as soon as it is created, which may be before its content is
                // complete, so the wait also asks for the export button to be enabled again.
                waitUntil([&] { return QFile::exists(target) && exporting->exportButton()->isEnabled(); }, 10000);
                settle();
                shootDialog(QStringLiteral("export-done"), exporting);
                exporting->close();
            }
        }
        // The loop over the settings page leaves the window at 380 × 560. The dialog pictures
        // restore the wide size, but only when there was a card to open them from.
        root.resize(1100, 760);
        root.vaultShell()->setTab(QStringLiteral("vault"));
        root.context().setTheme(QStringLiteral("dark"));
        shoot(QStringLiteral("vault-dark"));
        // The pane still carries the id of "Cloud console", the last item set, so the dark picture
        // shows the item with the one-time code.
        root.vaultShell()->openPane(pane);
        waitUntil([] { return false; }, 1000);
        shoot(QStringLiteral("item-view-dark"));
        root.vaultShell()->openPane(ui::Pane{});
        root.vaultShell()->setTab(QStringLiteral("settings"));
        shoot(QStringLiteral("settings-dark"));
        // Back to light before the text sizes and the unlock screens, so that they differ from the
        // other pictures in one respect only.
        root.context().setTheme(QStringLiteral("light"));
        // Four text sizes at two window sizes give eight pictures per language. The default size
        // is set again after the loop, since the unlock pictures come next.
        for (const QString& size :
             {QStringLiteral("small"), QStringLiteral("default"), QStringLiteral("large"), QStringLiteral("larger")}) {
            root.context().setFontSize(size);
            root.vaultShell()->setTab(QStringLiteral("vault"));
            shoot(QStringLiteral("text-size-%1").arg(size));
        }
        root.context().setFontSize(QStringLiteral("default"));
        root.vaultShell()->setTab(QStringLiteral("vault"));

        engine::VaultEngine* vault = root.root().engine();
        const engine::EngineResult pin =
            QCoro::waitFor(vault->setDeviceUnlock(engine::SetUpPin{server::kDemoPassword, QStringLiteral("2468")}));
        // Locked only after the PIN has been set up, so the unlock screen can offer it.
        vault->lock();
        if (expect(waitUntil([&] { return root.screen() == ui::Screen::Unlock; }), "unlock")) {
            // With a PIN the first picture shows the PIN form, and the password form is taken
            // later as "unlock" after switching over. If setting the PIN failed, the screen
            // already asks for the password and gets that name at once, so "unlock" is written
            // either way.
            shoot(pin.error ? QStringLiteral("unlock") : QStringLiteral("unlock-pin"), true);
            if (!pin.error) {
                // Differs from the PIN 2468 set above, so the attempt is refused and the screen
                // can show the attempts left.
                type(root, "pin", QStringLiteral("1357"));
                press(root, "submit");
                waitUntil([&] { return root.context().lastError().has_value(); }, 10000);
                shoot(QStringLiteral("unlock-pin-attempts-left"));
                press(root, "toggleMode");
                shoot(QStringLiteral("unlock"));
            }
        }
        // A session that the server ended comes back to sign-in with its notice: ended here on the server,
        // then met by the next unlock.
        if (const auto* locked = std::get_if<engine::LockedState>(&root.root().engine()->state()))
            server.raw(QStringLiteral("POST"), QStringLiteral("/api/desktop/logout"), QByteArray("{}"),
                       locked->session.token);
        // The logout above went straight to the server, so the engine still holds the ended token
        // and meets the refusal here. The password is the right one and the result is ignored:
        // what counts is that the screen returns to sign-in.
        QCoro::waitFor(root.root().engine()->unlock(server::kDemoPassword));
        if (expect(waitUntil([&] { return root.screen() == ui::Screen::SignIn; }), "sign-in after the session ended"))
            shoot(QStringLiteral("sign-in-signed-out"));
    }
    return failures == 0 ? 0 : 1;
}
