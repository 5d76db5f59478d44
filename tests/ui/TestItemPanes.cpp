// The drawer's item editor and item view over a real engine: save checks shown at their field, limits and
// directions of the inputs, kinds that keep typed values, masked and formatted values, copying.

#include "crypto/Totp.h"
#include "engine/ItemFields.h"
#include "engine/ItemRecord.h"
#include "tests/support/EngineFixture.h"
#include "tests/ui/AuthScreenFixture.h"
#include "tests/ui/ClipboardHost.h"
#include "tests/ui/Ink.h"
#include "ui/i18n/DictionaryFiles.h"
#include "ui/i18n/TextTemplate.h"
#include "ui/item/ItemEditor.h"
#include "ui/item/ItemTexts.h"
#include "ui/item/ItemView.h"
#include "ui/item/MergeView.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"
#include "ui/theme/StyleImages.h"
#include "ui/theme/StyleSheet.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

using namespace tamrel;

namespace {

// The one id used for the stored item in these tests, a login in most of them and a card in one.
// The same id has to go into serverItem, the pane or summary, and openItem, or they would speak of
// different items.
const QString kCardId = QStringLiteral("6b1f0c52-3a7d-4e8b-9c2f-1d4e5f6a7b8c");

// Looks the key up in the context's present dictionary. A check made after a language switch
// therefore expects the new language, without the test naming it.
QString text(const test::ScreenTestContext& context, const QString& key)
{
    return context.dictionary().text(key);
}

// The false asks for the light palette, the one applyStyle also sets, so measured pixels and
// expected colours come from the same theme.
QColor lightColor(ui::ColorRole role)
{
    return ui::paletteColor(role, false);
}

// The application's look, for the checks that measure what is painted.
void applyStyle(const ui::StyleImages& images)
{
    // The palette and the style sheet are both set for the light theme. They belong to the whole
    // application, so cleanup() takes the sheet off again after each test.
    QApplication::setPalette(ui::applicationPalette(false));
    qApp->setStyleSheet(ui::applicationStyleSheet(false, ui::remPixels(1), images.folder()));
}

// A login that differs from a blank one only in its name and password. The name is needed because
// validation refuses a blank one, which would stop a save before it reached the server.
engine::Item login(const QString& password)
{
    engine::Item item = engine::blankItem(engine::ItemKind::Login);
    item.name = QStringLiteral("Bank");
    item.password = password;
    return item;
}

// Both sides changed the password of a stored login.
ui::Pane passwordConflict()
{
    // The three versions hold "first" as the base, "mine" here and "theirs" from the server. Both
    // sides differ from the base in the password alone, so that is the only field left to ask
    // about. The server's copy carries version 2.
    ui::Pane conflict;
    conflict.kind = ui::Pane::Kind::Merge;
    conflict.id = kCardId;
    conflict.base = login(QStringLiteral("first"));
    conflict.mine = login(QStringLiteral("mine"));
    conflict.original = conflict.mine;
    conflict.theirs = engine::ItemDetail{kCardId, login(QStringLiteral("theirs")), 2, std::nullopt, true};
    return conflict;
}

// Only the id is filled in. The view reads the item's fields from the vault itself, which is why
// tests wait for its detail or for a widget made from it before they look further.
engine::ItemSummary summaryOf(const QString& id)
{
    engine::ItemSummary summary;
    summary.id = id;
    return summary;
}

// One number serves as both counters of the item and as the revision of the whole answer. Tests
// start at 1, so a change sent later with 2 is newer.
QJsonObject itemsWith(const QJsonObject& item, qint64 version)
{
    return {{QStringLiteral("items"), QJsonArray{test::account().serverItem(kCardId, item, version, version)}},
            {QStringLiteral("revision"), version}};
}

// The view of a stored login whose password is "first", shown in English.
struct ShownLogin
{
    // The order of these members matters twice. Each is built from the ones above it and destroyed
    // before them, so the view goes first and the engine behind the vault reference last. Tests
    // also unpack the struct by position, so a reordered or added member must be followed there.
    test::Fixture fixture;
    engine::VaultEngine& vault = fixture.startUnlocked(itemsWith(login(QStringLiteral("first")).toRecord(), 1));
    test::ScreenTestContext context{vault, ui::pickDictionary(QStringLiteral("en"))};
    test::ClipboardHost host;
    ui::ItemView view{context, vault, host.bridge, summaryOf(kCardId), {}, nullptr};

    ShownLogin() { view.show(); }
};

// The secret of RFC 6238's test vectors, in Base32.
const QString kRfcSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
// One second before a step ends: its six-digit code is 081804 (RFC 6238), the next step's 050471.
constexpr qint64 kLastSecondMs = 1111111109000;

// A shown text without the direction marks and isolates around it.
QString bare(QString shown)
{
    // Takes out the two isolates and the two direction marks, wherever they stand. A code shown as
    // an isolate, "081 804" and a closing isolate comes back as "081 804". The argument is a copy,
    // so the label's text stays as it is.
    for (const char16_t mark : {u'\u2066', u'\u2069', u'\u200E', u'\u200F'})
        shown.remove(QChar(mark));
    return shown;
}

// The view of a stored login with a one-time code secret, its codes taken from a clock the test holds.
struct ShownCode
{
    // Members are initialised in the order they are declared, not in the order of this list:
    // clock, fixture, vault, context, host, view. The fixture therefore exists when startUnlocked
    // is called on it, and the vault when the context and the view take it.
    ShownCode(const QString& secret, const QString& lang)
        : vault(fixture.startUnlocked(itemsWith(withSecret(secret).toRecord(), 1))),
          context(vault, ui::pickDictionary(lang)), view(context, vault, host.bridge, summaryOf(kCardId), {}, nullptr)
    {
        // The clock is set before the view is shown, so the first code already comes from the held
        // time. The lambda reads the member at each call, so a test moves time by changing
        // `clock`. It holds `this`, which works because the view is destroyed before the clock.
        view.setClock([this] { return clock; });
        view.show();
    }

    // Static because the constructor's initialiser list calls it before the object is complete. It
    // puts the secret in unchecked, which lets tests store addresses that the editor would rewrite
    // or refuse.
    static engine::Item withSecret(const QString& secret)
    {
        engine::Item item = login(QStringLiteral("first"));
        item.totpSecret = secret;
        return item;
    }

    // Milliseconds since the epoch. 1111111109 seconds is 29 seconds into a 30-second step
    // (1111111080 is a multiple of 30), so adding 1000 lands exactly on the first second of the
    // next step.
    qint64 clock = kLastSecondMs;
    test::Fixture fixture;
    engine::VaultEngine& vault;
    test::ScreenTestContext context;
    test::ClipboardHost host;
    ui::ItemView view;
};

// What happens around an open pane while the user works in it.
enum class Around { Language, Theme, Status, Save };

// The rows for the events that happen() can bring about. Save is not among them, because a test
// has to drive a save through the pane itself. The editor's test adds that row on its own.
void addAroundRows()
{
    QTest::addColumn<Around>("around");
    QTest::newRow("language switch") << Around::Language;
    QTest::newRow("theme switch") << Around::Theme;
    QTest::newRow("offline status") << Around::Status;
}

void happen(Around around, test::ScreenTestContext& context)
{
    switch (around) {
    case Around::Language:
        // Goes to whichever of the two languages is not in use, so the texts and the page
        // direction both change and a pane that ignored the switch would show the old words.
        context.setDictionary(ui::pickDictionary(
            context.dictionary().lang() == QLatin1String("en") ? QStringLiteral("ar") : QStringLiteral("en")));
        break;
    case Around::Theme:
        // The flag is a plain member, so the signal has to be emitted by hand, and after the
        // change, so that listeners read the new value.
        context.dark = !context.dark;
        Q_EMIT context.themeChanged();
        break;
    case Around::Status: {
        // Works on a copy of the present status and turns only `offline` round, so the session
        // state stays as it was and a pane reacts to the connection alone.
        engine::EngineStatus status = context.status();
        status.offline = !status.offline;
        context.showStatus(status);
        break;
    }
    case Around::Save:
        break; // the pane's own business
    }
}

} // namespace

// Each test builds its own fixture, so no vault, scripted answer or recorded request passes from
// one test to the next. What they do share belongs to the application: style sheet, palette,
// layout direction and clipboard. Slots ending in _data supply the rows for the slot of the same
// name, which Qt Test runs once for each row.
class TestItemPanes : public QObject
{
    Q_OBJECT

    ui::StyleImages m_images;

private Q_SLOTS:
    // Qt Test calls this after each test and after each data row. A style sheet or a right-to-left
    // direction left over from one row would change the sizes and positions that the next one
    // measures.
    void cleanup()
    {
        qApp->setStyleSheet(QString());
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void validationMessages_data()
    {
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<QString>("expected"); // "" for none; else the message in English
        QTest::addColumn<QString>("field");

        // The placeholder takes the label of the field, not its key: "username" appears as
        // "Username or email". The message is compared word for word, so a changed English text
        // must be changed here too.
        const QString invalid = QStringLiteral("Check “%1”: the value is invalid or too long.");
        QTest::newRow("valid") << QJsonObject{} << QString() << QString();
        // Spaces and a tab count as blank although the string is not empty. This case has its own
        // message in place of the general one.
        QTest::newRow("blank name") << QJsonObject{{QStringLiteral("name"), QStringLiteral(" \t ")}}
                                    << QStringLiteral("Give the item a name.") << QStringLiteral("name");
        // 201 characters is one more than the 200 the name input accepts. The check still matters
        // for values that do not come through that input.
        QTest::newRow("name too long") << QJsonObject{{QStringLiteral("name"), QString(201, QLatin1Char('n'))}}
                                       << invalid.arg(QStringLiteral("Name")) << QStringLiteral("name");
        QTest::newRow("username too long")
            << QJsonObject{{QStringLiteral("username"), QString(513, QLatin1Char('u'))}}
            << invalid.arg(QStringLiteral("Username or email")) << QStringLiteral("username");
        // The validation names no field here, as the empty last column shows, so the message falls
        // back to the label of the name. The user still gets a message about a value no input
        // displays.
        QTest::newRow("field the screens never show")
            << QJsonObject{{QStringLiteral("folderId"), QStringLiteral("not-a-section")}}
            << invalid.arg(QStringLiteral("Name")) << QString();
    }

    void validationMessages()
    {
        QFETCH(QJsonObject, changes);
        QFETCH(QString, expected);
        QFETCH(QString, field);

        engine::Item form = engine::blankItem(engine::ItemKind::Login);
        form.name = QStringLiteral("Bank");
        // The changes go over a form that is valid as it stands, which the first row proves with
        // no changes. What the validation reports can then come only from the changed field.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            form.setField(it.key(), it.value());
        const engine::ItemValidation validation = engine::validateItem(form, std::nullopt);
        const std::optional<QString> message =
            ui::validationMessage(ui::pickDictionary(QStringLiteral("en")), form, validation);
        // No message and no field are both turned into the empty string, so the same two
        // comparisons serve the valid row and the refused ones.
        QCOMPARE(message.value_or(QString()), expected);
        QCOMPARE(validation.field.value_or(QString()), field);
    }

    void blankNameIsRefusedAtItsField_data()
    {
        QTest::addColumn<QString>("lang");
        test::addLanguageRows("blank name", [](QTestData&) {});
    }

    void blankNameIsRefusedAtItsField()
    {
        QFETCH(QString, lang);
        test::Fixture fixture;
        test::ScreenTestContext context(fixture.start(), ui::pickDictionary(lang));
        ui::ItemEditor editor(context, *fixture.engine, {}, {}, {});
        editor.show();
        editor.activateWindow();
        // A widget has the keyboard focus only in an active window. Without this wait the focus
        // checks below could fail although the editor had chosen the right field.
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        auto* name = test::child<QLineEdit>(editor, QStringLiteral("item-name"));
        QTRY_VERIFY(name->hasFocus()); // a new item starts at its name
        // Spaces alone, so the test shows that the refusal looks at the trimmed name and not just
        // at an empty input.
        name->setText(QStringLiteral("   "));
        test::child<QPushButton>(editor, QStringLiteral("save"))->click();

        QTRY_VERIFY(editor.findChild<QLabel*>(QStringLiteral("editorError"))->isVisible());
        QCOMPARE(editor.findChild<QLabel*>(QStringLiteral("editorError"))->text(),
                 text(context, QStringLiteral("nameRequired")));
        QVERIFY(editor.findChild<QLineEdit*>(QStringLiteral("item-name"))->hasFocus());
        // The refusal comes before anything is sent: neither opening the editor nor pressing Save
        // has made a request.
        QVERIFY(fixture.server.requests().isEmpty());
    }

    void inputsFollowTheFieldTable_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<Qt::LayoutDirection>("page");
        QTest::newRow("ar") << QStringLiteral("ar") << Qt::RightToLeft;
        QTest::newRow("en") << QStringLiteral("en") << Qt::LeftToRight;
    }

    void inputsFollowTheFieldTable()
    {
        QFETCH(QString, lang);
        QFETCH(Qt::LayoutDirection, page);
        test::Fixture fixture;
        test::ScreenTestContext context(fixture.start(), ui::pickDictionary(lang));
        // Opens on a new card: there is no stored detail, and the kind is given. The card has
        // fields of both sorts needed here, a masked one that reads left to right and a holder
        // that follows the page.
        ui::ItemEditor editor(context, *fixture.engine, {std::nullopt, engine::ItemKind::Card, QString(), std::nullopt},
                              {}, {});
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));

        auto* cvv = test::child<QLineEdit>(editor, QStringLiteral("item-cvv"));
        // The input itself stops at the limit. The security code stays masked and left to right
        // also on the Arabic page, while the holder's name below takes the direction of the page.
        QCOMPARE(cvv->maxLength(), 8);
        QCOMPARE(cvv->echoMode(), QLineEdit::Password);
        QCOMPARE(cvv->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(test::child<QLineEdit>(editor, QStringLiteral("item-holder"))->layoutDirection(), page);
        QCOMPARE(test::child<QLineEdit>(editor, QStringLiteral("item-name"))->maxLength(), 200);
        QVERIFY(!editor.findChild<QLineEdit*>(QStringLiteral("item-username")));

        // Another kind keeps what was typed, also in fields the new kind does not show.
        test::child<QLineEdit>(editor, QStringLiteral("item-holder"))->setText(QStringLiteral("Amal K"));
        test::child<QRadioButton>(editor, QStringLiteral("kind-login"))->click();
        // The fields of the new kind are built after the click, so the test waits until one of
        // them can be found. The form, checked next, has to hold both the new category and the
        // card's holder, for which a login has no input.
        QTRY_VERIFY(editor.findChild<QLineEdit*>(QStringLiteral("item-username")));
        QCOMPARE(editor.form().fieldValue(QStringLiteral("category")).toString(), QStringLiteral("login"));
        QCOMPARE(editor.form().fieldValue(QStringLiteral("holder")).toString(), QStringLiteral("Amal K"));
        // A login's one-time code secret: after the password, left to right and fixed-width in either page.
        auto* secret = test::child<QLineEdit>(editor, QStringLiteral("item-totpSecret"));
        QCOMPARE(secret->maxLength(), 512);
        QCOMPARE(secret->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(secret->font().family(), ui::monoFont(14).family());
        QVERIFY(secret->echoMode() == QLineEdit::Normal);
        // Positions are mapped to the editor because each input's own y is relative to its parent,
        // and the inputs need not share one.
        const auto top = [&editor](const char* key) {
            return test::child<QLineEdit>(editor, QString::fromLatin1(key))->mapTo(&editor, QPoint()).y();
        };
        // One turn of the event loop lets the pending layout run. Before it the new inputs may not
        // have their final positions, and comparing their tops would mean nothing.
        QTest::qWait(0);
        QVERIFY(top("item-password") < top("item-totpSecret") && top("item-totpSecret") < top("item-url"));

        // Notes follow the direction of each paragraph's content, whatever the page's direction: an Arabic
        // line starts at the right edge, a Latin one at the left.
        QTest::qWait(0); // the body the kind change replaced goes away
        // Looked up only after the wait above. While the replaced body still exists, a search by
        // name could return its notes input instead of the new one.
        auto* notes = test::child<QTextEdit>(editor, QStringLiteral("item-notes"));
        notes->setPlainText(QStringLiteral("رمز الباب\ndoor code"));
        QTest::qWait(0);
        // naturalTextRect covers just the part of the line that the text fills, so it tells which
        // side the text stands on. With a text width of 400, the Arabic line must begin beyond 200
        // and the Latin line must end before 200.
        const qreal width = notes->document()->textWidth();
        const QTextBlock arabic = notes->document()->firstBlock();
        QVERIFY(arabic.layout()->lineAt(0).naturalTextRect().left() > width / 2);
        QVERIFY(arabic.next().layout()->lineAt(0).naturalTextRect().right() < width / 2);
        QCOMPARE(editor.form().fieldValue(QStringLiteral("notes")).toString(), QStringLiteral("رمز الباب\ndoor code"));

        // Generate fills the password and shows it.
        test::child<QPushButton>(editor, QStringLiteral("generate"))->click();
        // The password arrives after the click, so the test waits for it. The input is masked
        // until then, and the change to normal echo is what lets the user see what was made.
        QTRY_VERIFY(!editor.findChild<QLineEdit*>(QStringLiteral("item-password"))->text().isEmpty());
        auto* password = editor.findChild<QLineEdit*>(QStringLiteral("item-password"));
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        QCOMPARE(password->text(), editor.form().fieldValue(QStringLiteral("password")).toString());
    }

    // The secret is checked on save and stored without what an otpauth address says about the account.
    void editorStoresTheOneTimeSecretAlone_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // "" with `refused`
        QTest::addColumn<bool>("refused");

        // Spaces at the ends and between the groups are dropped, so a secret can be typed in
        // groups of four as it is often printed.
        QTest::newRow("Base32 with spaces")
            << QStringLiteral(" GEZD GNBV GY3T QOJQ GEZD GNBV GY3T QOJQ ") << kRfcSecret << false;
        QTest::newRow("lower case") << kRfcSecret.toLower() << kRfcSecret << false;
        // The address says nothing that differs from the defaults, so the bare secret is stored
        // and issuer and account are dropped. QString::arg replaces only the lowest-numbered
        // marker: %1 takes the secret, while %20 and %40 stay as the percent codes they are.
        QTest::newRow("address with issuer and account")
            << QStringLiteral("otpauth://totp/Example%20Bank:amal%40example.com?secret=%1&issuer=Example%20Bank")
                   .arg(kRfcSecret)
            << kRfcSecret << false;
        // Eight digits is not the default, so a bare secret would give other codes. The address is
        // written anew with secret, algorithm, digits and period in a fixed order, the defaults
        // SHA1 and 30 filled in and the account left out.
        QTest::newRow("address with eight digits")
            << QStringLiteral("otpauth://totp/Bank:amal?issuer=Bank&digits=8&secret=%1").arg(kRfcSecret)
            << QStringLiteral("otpauth://totp/?secret=%1&algorithm=SHA1&digits=8&period=30").arg(kRfcSecret) << false;
        // The lower-case secret and algorithm name are stored in upper case, and the six digits
        // that the address leaves out are written down.
        QTest::newRow("address with SHA-256 and a minute")
            << QStringLiteral("otpauth://totp/amal?secret=%1&algorithm=sha256&period=60").arg(kRfcSecret.toLower())
            << QStringLiteral("otpauth://totp/?secret=%1&algorithm=SHA256&digits=6&period=60").arg(kRfcSecret) << false;
        // Spaces alone mean that there is no secret: the save goes through and stores an empty
        // value, with no error at the field.
        QTest::newRow("blank") << QStringLiteral("   ") << QString() << false;
        QTest::newRow("junk") << QStringLiteral("not a secret!") << QString() << true;
        QTest::newRow("address without a secret")
            << QStringLiteral("otpauth://totp/Bank:amal?issuer=Bank") << QString() << true;
        // A well-formed address with a valid secret, refused because counter-based codes do not
        // follow the clock and the view could not compute them from the time.
        QTest::newRow("address of counter codes")
            << QStringLiteral("otpauth://hotp/Bank:amal?secret=%1&counter=1").arg(kRfcSecret) << QString() << true;
    }

    void editorStoresTheOneTimeSecretAlone()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(bool, refused);
        test::Fixture fixture;
        engine::VaultEngine& vault = fixture.startUnlocked(itemsWith(login(QStringLiteral("first")).toRecord(), 1));
        test::ScreenTestContext context(vault, ui::pickDictionary(QStringLiteral("en")));
        // The item is read through the vault before the editor opens, and waitFor runs the event
        // loop until the read is done. Given this detail, the editor changes the stored item
        // instead of making a new one.
        const std::optional<engine::ItemDetail> detail = QCoro::waitFor(vault.item(kCardId));
        QVERIFY(detail);
        ui::ItemEditor editor(context, vault, {detail, engine::ItemKind::Login, QString(), std::nullopt}, {}, {});
        editor.show();
        editor.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        auto* secret = test::child<QLineEdit>(editor, QStringLiteral("item-totpSecret"));
        secret->setText(typed);
        // Unlocking has already made requests. They are cleared so that the later check for an
        // empty list speaks only about the save.
        fixture.server.clearRequests();
        // The answer is queued before Save is pressed, as the request may go out at once. In a
        // refused row it stays unused by the first press and serves the second one, made with a
        // valid secret.
        fixture.server.ok(QJsonObject{{QStringLiteral("item"), test::account().serverItem(kCardId, {}, 2, 8)}});
        QSignalSpy saved(&editor, &ui::ItemEditor::saved);
        test::child<QPushButton>(editor, QStringLiteral("save"))->click();

        auto* error = test::child<QLabel>(editor, QStringLiteral("item-totpSecret-error"));
        if (refused) {
            // The complaint belongs at the field: its own label shows, the input gets the focus
            // and the `invalid` property, and the editor's general error label stays hidden.
            QTRY_VERIFY(error->isVisible());
            QCOMPARE(error->text(), text(context, QStringLiteral("totpSecretInvalid")));
            QVERIFY(secret->hasFocus());
            QVERIFY(secret->property("invalid").toBool());
            QVERIFY(!test::child<QLabel>(editor, QStringLiteral("editorError"))->isVisible());
            QVERIFY(fixture.server.requests().isEmpty());
            // The error goes with a secret that works.
            secret->setText(kRfcSecret);
            test::child<QPushButton>(editor, QStringLiteral("save"))->click();
            // The count is 1 after two presses, which also proves that the refused save did not
            // emit the signal.
            QTRY_COMPARE(saved.size(), 1);
            QVERIFY(!error->isVisible());
            return;
        }
        QTRY_COMPARE(saved.size(), 1);
        QVERIFY(!error->isVisible());
        const engine::FetchRequest& put = fixture.server.lastRequest();
        // The request body is opened with the test account, so the comparison is with what the
        // server would keep and not with what the form shows.
        const QJsonObject sent = test::account().openItem(kCardId, test::ScriptedServer::bodyOf(put));
        QCOMPARE(sent.value(QStringLiteral("totpSecret")).toString(), stored);
        // What is stored makes the codes the typed text makes.
        if (!stored.isEmpty()) {
            // Both the typed and the stored text go through the same parser and are asked for the
            // code at the same second. Text that cannot be parsed gives an empty string, so the
            // stored code is first checked not to be empty: two failures would otherwise compare
            // as equal.
            const auto codeOf = [](const QString& secretText) {
                const std::optional<crypto::totp::Parameters> parameters = crypto::totp::parseSecret(secretText);
                return parameters ? crypto::totp::code(*parameters, kLastSecondMs / 1000) : QString();
            };
            QVERIFY(!codeOf(stored).isEmpty());
            QCOMPARE(codeOf(stored), codeOf(typed));
        }
    }

    // A stored secret is shown as stored and, untouched, saved as stored, also one the editor would refuse.
    void editorKeepsAStoredSecretAsItIs()
    {
        test::Fixture fixture;
        // This address has only default settings, so typing it would store the bare secret, as the
        // table for the typed secrets shows. If it comes back whole after the save, the rewriting
        // was not applied to an untouched field.
        const QString address = QStringLiteral("otpauth://totp/Bank:amal?secret=%1&issuer=Bank").arg(kRfcSecret);
        engine::VaultEngine& vault = fixture.startUnlocked(itemsWith(ShownCode::withSecret(address).toRecord(), 1));
        test::ScreenTestContext context(vault, ui::pickDictionary(QStringLiteral("en")));
        const std::optional<engine::ItemDetail> detail = QCoro::waitFor(vault.item(kCardId));
        QVERIFY(detail);
        ui::ItemEditor editor(context, vault, {detail, engine::ItemKind::Login, QString(), std::nullopt}, {}, {});
        editor.show();
        QCOMPARE(test::child<QLineEdit>(editor, QStringLiteral("item-totpSecret"))->text(), address);
        // Only the name changes, which gives the save something to send while the secret stays as
        // it was loaded.
        test::child<QLineEdit>(editor, QStringLiteral("item-name"))->setText(QStringLiteral("Bank 2"));
        fixture.server.ok(QJsonObject{{QStringLiteral("item"), test::account().serverItem(kCardId, {}, 2, 8)}});
        QSignalSpy saved(&editor, &ui::ItemEditor::saved);
        test::child<QPushButton>(editor, QStringLiteral("save"))->click();
        QTRY_COMPARE(saved.size(), 1);
        const QJsonObject sent =
            test::account().openItem(kCardId, test::ScriptedServer::bodyOf(fixture.server.lastRequest()));
        QCOMPARE(sent.value(QStringLiteral("totpSecret")).toString(), address);
    }

    // The code of the held time, grouped and in reading order in either direction; the next one at the
    // step's end; Copy copies the digits alone.
    void viewShowsTheCurrentCode_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("ar") << QStringLiteral("ar");
        QTest::newRow("en") << QStringLiteral("en");
    }

    void viewShowsTheCurrentCode()
    {
        QFETCH(QString, lang);
        ShownCode shown(kRfcSecret, lang);
        ui::ItemView& view = shown.view;
        QTRY_VERIFY(view.findChild<QLabel*>(QStringLiteral("value-totp")));
        auto* code = test::child<QLabel>(view, QStringLiteral("value-totp"));
        auto* secondsLeft = test::child<QLabel>(view, QStringLiteral("totpSecondsLeft"));
        // Builds the expected text from the dictionary's own template, so the same check works in
        // both languages.
        const auto left = [&](int seconds) {
            return ui::fillTemplate(text(shown.context, QStringLiteral("totpSecondsLeft")),
                                    {{QStringLiteral("seconds"), QString::number(seconds)}});
        };
        // The direction marks are taken off for the comparison, but the space between the two
        // groups of three is part of what is shown. The held time is 29 seconds into the step,
        // which leaves 1 of its 30 seconds.
        QCOMPARE(bare(code->text()), QStringLiteral("081 804"));
        QCOMPARE(secondsLeft->text(), left(1));
        QVERIFY(!view.findChild<QLabel*>(QStringLiteral("totpUnavailable"))->isVisible());
        // The code follows the password, as in the editor.
        QVERIFY(code->mapTo(&view, QPoint()).y() >
                test::child<QLabel>(view, QStringLiteral("value-password"))->mapTo(&view, QPoint()).y());

        // Laid out in the page's direction, the first group still comes first from the left.
        QTextLayout layout(code->text(), code->font());
        // The label's text, marks included, is laid out a second time with the direction set by
        // hand. On a right-to-left line two digit groups with a space between them could change
        // places, so "804" would be read first without the marks.
        QTextOption option;
        option.setTextDirection(lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        layout.setTextOption(option);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        // Inside each group, where the cursor has one place (at a run's edge it has two).
        QVERIFY(line.cursorToX(code->text().indexOf(u"081") + 1) < line.cursorToX(code->text().indexOf(u"804") + 1));

        // One second more starts the next step. Nothing tells the view about it, so the wait lasts
        // until its own timer ticks. Code and seconds are then expected to change together, to 30
        // left.
        shown.clock += 1000;
        QTRY_COMPARE(bare(code->text()), QStringLiteral("050 471"));
        QCOMPARE(secondsLeft->text(), left(30));

        // Twelve seconds on, 18 of the step's 30 are left, so the code is still the same. The
        // clipboard gets its six digits without the space and marks that the label has.
        shown.clock += 12000;
        test::child<QPushButton>(view, QStringLiteral("copy-totp"))->click();
        QTRY_COMPARE(QApplication::clipboard()->text(), QStringLiteral("050471"));
        QTRY_COMPARE(test::child<QLabel>(view, QStringLiteral("itemStatus"))->text(),
                     text(shown.context, QStringLiteral("copied")));
        // The view has several copy buttons with the same word on them. The field's label in the
        // accessible name tells them apart for a screen reader.
        QCOMPARE(test::child<QPushButton>(view, QStringLiteral("copy-totp"))->accessibleName(),
                 text(shown.context, QStringLiteral("copy")) + QLatin1Char(' ') +
                     ui::itemFieldLabel(shown.context.dictionary(), QStringLiteral("totpSecret")));
    }

    // The code ticks only while someone can see it.
    void codeTicksOnlyWhileShownAndUnlocked()
    {
        ShownCode shown(kRfcSecret, QStringLiteral("en"));
        // The timer is made only once the item has been read, so the test waits for it before
        // taking the pointer.
        QTRY_VERIFY(shown.view.findChild<QTimer*>(QStringLiteral("oneTimeCodeTick")));
        auto* tick = test::child<QTimer>(shown.view, QStringLiteral("oneTimeCodeTick"));
        QVERIFY(tick->isActive());
        shown.view.hide();
        QVERIFY(!tick->isActive());
        // Time moves on while the view is hidden and the timer rests. The comparison after show()
        // does not wait, so it passes only if showing the view computes the code anew at once,
        // without waiting for a tick.
        shown.clock += 1000;
        shown.view.show();
        QVERIFY(tick->isActive());
        QCOMPARE(bare(test::child<QLabel>(shown.view, QStringLiteral("value-totp"))->text()),
                 QStringLiteral("050 471")); // shown again at once with the time that passed

        // The view is still visible here, so this shows that a locked session is enough on its own
        // to stop the timer.
        engine::EngineStatus status = shown.context.status();
        status.state = engine::SessionState::Locked;
        shown.context.showStatus(status);
        QVERIFY(!tick->isActive());
    }

    void viewSaysWhenNoCodeCanBeMade()
    {
        // The secret is fine, but twelve digits is more than codes can have here. The item comes
        // from the server and so has not passed the editor's check. The view must then say so,
        // hide Copy and leave the timer stopped, as there is nothing to count down.
        ShownCode shown(QStringLiteral("otpauth://totp/Bank?secret=%1&digits=12").arg(kRfcSecret),
                        QStringLiteral("en"));
        QTRY_VERIFY(shown.view.findChild<QLabel*>(QStringLiteral("totpUnavailable")));
        auto* notice = test::child<QLabel>(shown.view, QStringLiteral("totpUnavailable"));
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), text(shown.context, QStringLiteral("totpUnavailable")));
        QVERIFY(!test::child<QPushButton>(shown.view, QStringLiteral("copy-totp"))->isVisible());
        QVERIFY(!test::child<QTimer>(shown.view, QStringLiteral("oneTimeCodeTick"))->isActive());
    }

    // Bullets start at the left edge whatever script the secret is written in, in either page direction.
    void editorSecretsReadLeftToRight_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("ar") << QStringLiteral("ar");
        QTest::newRow("en") << QStringLiteral("en");
    }

    void editorSecretsReadLeftToRight()
    {
        QFETCH(QString, lang);
        // The style has to be in place before the editor is shown, because the bullets are found
        // by comparing pixels with the light card colour that this sheet and palette give.
        applyStyle(m_images);
        test::Fixture fixture;
        test::ScreenTestContext context(fixture.start(), ui::pickDictionary(lang));
        ui::ItemEditor editor(context, *fixture.engine, {}, {}, {});
        editor.resize(480, 700);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        auto* password = test::child<QLineEdit>(editor, QStringLiteral("item-password"));
        // Arabic letters would by themselves pull the line to the right edge, even behind bullets,
        // so they are the case that shows whether the input forces left to right.
        password->setText(QStringLiteral("كلمةسر"));
        QTest::qWait(0);

        const QImage image = test::grabbed(*password);
        // Leaves out 4 pixels at each side and a quarter of the height above and below, so the
        // frame of the input is not counted as ink. At a height of 44 the rows from 11 to 32 are
        // searched.
        const QRect inside(4, image.height() / 4, image.width() - 8, image.height() / 2);
        const QList<QPair<int, int>> bullets = test::inkRuns(image, inside, lightColor(ui::ColorRole::Card).rgb());
        QVERIFY(!bullets.isEmpty()); // fixed-width bullets touch: one run
        QVERIFY2(bullets.first().first <= 16, qPrintable(QString::number(bullets.first().first)));
    }

    // A masked value stands beside the choice it belongs to: at the choice's side of its row, as the
    // right-to-left page around it, though it reads left to right itself.
    void mergeValueStandsBesideItsChoice_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("ar") << QStringLiteral("ar");
        QTest::newRow("en") << QStringLiteral("en");
    }

    void mergeValueStandsBesideItsChoice()
    {
        QFETCH(QString, lang);
        applyStyle(m_images);
        test::Fixture fixture;
        test::ScreenTestContext context(fixture.start(), ui::pickDictionary(lang));
        ui::MergeView merge(context, *fixture.engine, passwordConflict());
        merge.resize(480, 600);
        merge.show();
        QVERIFY(QTest::qWaitForWindowExposed(&merge));
        QTRY_VERIFY(merge.findChild<QWidget*>(QStringLiteral("merge-password")));

        auto* group = merge.findChild<QWidget*>(QStringLiteral("merge-password"));
        auto* choice = test::child<QRadioButton>(*group, QStringLiteral("mine"));
        // The first value label in the group is the one for the user's own side, so it is measured
        // against the choice named "mine".
        auto* value = group->findChildren<QLabel*>(QStringLiteral("value")).constFirst();
        const QImage image = test::grabbed(*value);
        const QList<QPair<int, int>> runs =
            test::inkRuns(image, image.rect(), lightColor(ui::ColorRole::Background).rgb());
        QVERIFY(!runs.isEmpty());
        const bool rtl = lang == QLatin1String("ar");
        // The label itself is next to the choice; its bullets are at the label's side towards the choice.
        QVERIFY(rtl ? value->geometry().right() < choice->geometry().left()
                    : value->geometry().left() > choice->geometry().right());
        // The distance from the bullets to the label's edge on the side of the choice. Right to
        // left that is the right edge: in an image 100 wide with the last ink in column 97, the
        // gap is 100 - 1 - 97 = 2. Left to right it is simply the first inked column.
        const int gap = rtl ? image.width() - 1 - runs.last().second : runs.first().first;
        QVERIFY2(gap <= 8, qPrintable(QString::number(gap)));
    }

    // The editor's widgets outlive what happens around them: the field being typed in keeps its focus, its
    // half-typed value and its cursor, and is the same widget afterwards.
    void editorKeepsTheFieldBeingTyped_data()
    {
        addAroundRows();
        QTest::newRow("save busy, then idle") << Around::Save;
    }

    void editorKeepsTheFieldBeingTyped()
    {
        QFETCH(Around, around);
        test::Fixture fixture;
        engine::VaultEngine& vault = fixture.startUnlocked();
        test::ScreenTestContext context(vault, ui::pickDictionary(QStringLiteral("en")));
        ui::ItemEditor editor(context, vault, {}, {}, {});
        editor.show();
        editor.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        // A save with a blank name would be refused in the editor itself. With a name it reaches
        // the server, which the save row needs.
        test::child<QLineEdit>(editor, QStringLiteral("item-name"))->setText(QStringLiteral("Mail"));
        // A QPointer turns null when its widget is deleted. That is how the test tells a kept
        // widget from a new one under the same name.
        const QPointer<QLineEdit> username = test::child<QLineEdit>(editor, QStringLiteral("item-username"));
        const QPointer<QPushButton> save = test::child<QPushButton>(editor, QStringLiteral("save"));
        username->setFocus();
        QTest::keyClicks(username, QStringLiteral("ana@exa"));
        // The cursor stands inside the seven typed characters on purpose. Setting the text again,
        // even to the same value, would move it to the end, so position 3 shows that the input was
        // left alone.
        username->setCursorPosition(3);

        if (around == Around::Save) {
            // The save fails as a dropped connection; while it is out, the form is busy around the field.
            bool busyWhileOut = false;
            // The callback looks at the form while the request is out, the only moment it is busy.
            // It writes to a local variable, so the wait for the error below must end before this
            // block does.
            fixture.server.dropConnection([&] { busyWhileOut = !save->isEnabled() && username->hasFocus(); });
            QTest::keyClick(username, Qt::Key_Return);
            QTRY_VERIFY(test::child<QLabel>(editor, QStringLiteral("editorError"))->isVisible());
            QVERIFY(busyWhileOut);
            QVERIFY(save->isEnabled());
        } else {
            happen(around, context);
        }
        // Queued updates and delayed deletions run here. Checked earlier, a widget about to be
        // deleted would still look alive.
        QTest::qWait(0);

        QVERIFY(username && save); // the same widgets, not new ones under the same names
        QVERIFY(username->hasFocus());
        QCOMPARE(username->text(), QStringLiteral("ana@exa"));
        QCOMPARE(username->cursorPosition(), 3);
        // Expected in the language in use by now, so the row with the language switch also proves
        // that the kept widgets got their new texts.
        QCOMPARE(save->text(), text(context, QStringLiteral("save")));
        QCOMPARE(username->accessibleName(), ui::itemFieldLabel(context.dictionary(), QStringLiteral("username")));
    }

    // Another kind draws its fields anew, but the field shared by both kinds keeps the focus and its value,
    // and the new fields stand in the tab order where they are drawn.
    void editorKindChangeKeepsTheFocusedField()
    {
        test::Fixture fixture;
        test::ScreenTestContext context(fixture.start(), ui::pickDictionary(QStringLiteral("en")));
        ui::ItemEditor editor(context, *fixture.engine, {}, {}, {});
        editor.show();
        editor.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        auto* name = test::child<QLineEdit>(editor, QStringLiteral("item-name"));
        QTRY_VERIFY(name->hasFocus());
        QTest::keyClicks(name, QStringLiteral("Travel"));
        // setChecked alone does not emit clicked(), so the signal is sent by hand. The name input
        // has the focus when the kind changes, and that is the state under test.
        test::child<QRadioButton>(editor, QStringLiteral("kind-card"))->setChecked(true);
        Q_EMIT test::child<QRadioButton>(editor, QStringLiteral("kind-card"))->clicked();
        QTest::qWait(0);

        // Fetched again by name because changing the kind draws the fields anew and the earlier
        // pointer may no longer be the input in use.
        auto* cardName = test::child<QLineEdit>(editor, QStringLiteral("item-name"));
        QVERIFY(cardName->hasFocus());
        QCOMPARE(cardName->text(), QStringLiteral("Travel"));
        QVERIFY(editor.findChild<QLineEdit*>(QStringLiteral("item-holder")));
        QVERIFY(!editor.findChild<QLineEdit*>(QStringLiteral("item-username")));
        // Tab walks the new fields in their drawn order, then on to the importance.
        QWidget* next = cardName;
        // Walks the field table and the focus chain side by side. The chain also runs through
        // labels and containers, so widgets that Tab would pass over are skipped until the next
        // one that takes it. The name is left out because the walk starts there.
        for (const engine::ItemField& field : engine::fieldsForKind(engine::ItemKind::Card)) {
            if (field.key == u"name")
                continue;
            next = next->nextInFocusChain();
            while (!(next->focusPolicy() & Qt::TabFocus))
                next = next->nextInFocusChain();
            QCOMPARE(next->objectName(), QStringLiteral("item-") + field.key.toString());
            if (field.secret) // its reveal button follows
                next = next->nextInFocusChain();
        }
    }

    // The view follows the language, theme and status in the same widgets: the focused button keeps the focus.
    void viewKeepsItsWidgets_data() { addAroundRows(); }

    void viewKeepsItsWidgets()
    {
        QFETCH(Around, around);
        ShownLogin shown;
        // Binds the five members by their order in ShownLogin, as references to the one object, so
        // `view` here is the view already on screen.
        auto& [fixture, vault, context, host, view] = shown;
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QTRY_VERIFY(view.detail().has_value());
        const QPointer<QPushButton> reveal = test::child<QPushButton>(view, QStringLiteral("reveal-password"));
        const QPointer<QPushButton> edit = test::child<QPushButton>(view, QStringLiteral("edit"));
        reveal->setFocus();
        // Pressing the button shows the password and turns its text into "Hide". This state, like
        // the focus, has to survive the event that follows.
        reveal->click();

        happen(around, context);
        QTest::qWait(0);

        QVERIFY(reveal && edit);
        QVERIFY(reveal->hasFocus());
        QVERIFY(reveal->isChecked());
        QCOMPARE(reveal->text(), text(context, QStringLiteral("hide")));
        QCOMPARE(edit->text(), text(context, QStringLiteral("edit")));
        // Editing needs the server, so the status row expects the button to be disabled, while the
        // other two rows expect it enabled. The password must stay readable in all three.
        QCOMPARE(edit->isEnabled(), !context.status().offline);
        QVERIFY(test::child<QLabel>(view, QStringLiteral("value-password"))->text().contains(u"first"));
    }

    // A sync changed the item: the view reads it again into the same widgets, and copy gives the new value.
    void viewCopiesTheReloadedValue()
    {
        ShownLogin shown;
        auto& [fixture, vault, context, host, view] = shown;
        QTRY_VERIFY(view.detail().has_value());
        const QPointer<QPushButton> copy = test::child<QPushButton>(view, QStringLiteral("copy-password"));

        const QJsonObject changes{
            {QStringLiteral("changes"),
             QJsonArray{test::account().serverItem(kCardId, login(QStringLiteral("second")).toRecord(), 2, 2)}},
            {QStringLiteral("revision"), 2},
            {QStringLiteral("more"), false},
            {QStringLiteral("reset"), false}};
        // The four answers are queued in the order the sync asks for them: settings for saving,
        // changes, shared items, folders. The item's new password comes with the second.
        fixture.server.ok(test::autoSaveAnswer()).ok(changes).ok(test::sharedAnswer()).ok(test::foldersAnswer());
        QVERIFY(!QCoro::waitFor(vault.sync(true)).error);
        // The vault has the new item after the sync, but the view still shows what it read before.
        // Version 2 tells that the second reading has arrived, and only then is Copy pressed.
        view.reload();
        QTRY_COMPARE(view.detail()->version, 2);

        QVERIFY(copy);
        copy->click();
        QTRY_COMPARE(QApplication::clipboard()->text(), QStringLiteral("second"));
        QTRY_COMPARE(test::child<QLabel>(view, QStringLiteral("itemStatus"))->text(),
                     text(context, QStringLiteral("copied")));
    }

    // Both sides changed the one-time code secret: it is asked under its own label, masked like a password,
    // and a long address, shown, wraps inside a narrow drawer.
    void mergeAsksAboutTheSecretMasked()
    {
        test::Fixture fixture;
        test::ScreenTestContext context(fixture.start(), ui::pickDictionary(QStringLiteral("en")));
        ui::Pane conflict = passwordConflict();
        // Takes the password conflict away by putting the base's password back on both sides. The
        // secret, which the base lacks and the two sides set differently, then becomes the only
        // question, as the check of the plan confirms.
        conflict.mine.password = conflict.base.password;
        conflict.original = conflict.mine;
        conflict.mine.totpSecret = kRfcSecret;
        conflict.original.totpSecret = kRfcSecret;
        // The marker stands there three times and arg replaces each of them, which gives a secret
        // of 96 characters. Such a long text without spaces is what would push a narrow drawer
        // wider.
        const QString address =
            QStringLiteral("otpauth://totp/?secret=%1%1%1&algorithm=SHA256&digits=8&period=60").arg(kRfcSecret);
        conflict.theirs->item.password = conflict.base.password;
        conflict.theirs->item.totpSecret = address;
        ui::MergeView merge(context, *fixture.engine, conflict);
        merge.resize(340, 600);
        merge.show();
        QVERIFY(QTest::qWaitForWindowExposed(&merge));
        QTRY_VERIFY(merge.findChild<QWidget*>(QStringLiteral("merge-totpSecret")));
        QCOMPARE(merge.plan().asked, QStringList{QStringLiteral("totpSecret")});

        auto* group = test::child<QWidget>(merge, QStringLiteral("merge-totpSecret"));
        const QList<QLabel*> labels = group->findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [&](const QLabel* label) {
            return label->text() == ui::itemFieldLabel(context.dictionary(), QStringLiteral("totpSecret"));
        }));
        const QList<QLabel*> values = group->findChildren<QLabel*>(QStringLiteral("value"));
        QCOMPARE(values.size(), 2);
        // The mask is eight bullets although the address has well over a hundred characters, so
        // its length is not given away. Zero-width spaces are removed before comparing, as they
        // only mark places where a line may break.
        QCOMPARE(values.last()->text().remove(QChar(0x200B)), QString(8, QChar(0x2022)));
        test::child<QPushButton>(merge, QStringLiteral("showValues"))->click();
        QTRY_COMPARE(values.last()->text().remove(QChar(0x200B)), address);
        QTest::qWait(0);
        // The right edge of the label, in the coordinates of the merge view, has to lie inside it.
        // The width is checked as well, because a label that did not wrap could satisfy this by
        // forcing the window to grow beyond 340.
        QVERIFY(values.last()->mapTo(&merge, QPoint(values.last()->width(), 0)).x() <= merge.width());
        QCOMPARE(merge.width(), 340);
    }

    // The merge keeps the user's pick and the focus across a language switch, in the same widgets.
    void mergeKeepsThePickAcrossALanguageSwitch()
    {
        test::Fixture fixture;
        test::ScreenTestContext context(fixture.start(), ui::pickDictionary(QStringLiteral("en")));
        ui::MergeView merge(context, *fixture.engine, passwordConflict());
        merge.show();
        merge.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&merge));
        auto* group = test::child<QWidget>(merge, QStringLiteral("merge-password"));
        const QPointer<QRadioButton> theirs = test::child<QRadioButton>(*group, QStringLiteral("theirs"));
        // The pick is "theirs" and also has the focus. Choices built anew on the language switch
        // would lose both, and the pointer would be null.
        theirs->setFocus();
        theirs->click();

        happen(Around::Language, context);
        QTest::qWait(0);

        QVERIFY(theirs);
        QVERIFY(theirs->hasFocus());
        QVERIFY(theirs->isChecked());
        QCOMPARE(theirs->text(), text(context, QStringLiteral("theirs")));
        QCOMPARE(merge.findChild<QPushButton*>(QStringLiteral("saveMerged"))->text(),
                 text(context, QStringLiteral("saveMerged")));
    }

    void viewShowsMaskedFormattedValuesAndCopiesStoredOnes()
    {
        // Built as a plain record, so the number goes in with its hyphens just as a server might
        // hold it. The security code stays empty for the check that empty fields get no row.
        QJsonObject card = engine::blankItem(engine::ItemKind::Card).toRecord();
        card.insert(QStringLiteral("name"), QStringLiteral("Travel card"));
        card.insert(QStringLiteral("number"), QStringLiteral("3782-822463-10005"));
        card.insert(QStringLiteral("holder"), QStringLiteral("Amal K"));
        test::Fixture fixture;
        const QJsonObject items{{QStringLiteral("items"), QJsonArray{test::account().serverItem(kCardId, card)}},
                                {QStringLiteral("revision"), 7}};
        engine::VaultEngine& vault = fixture.startUnlocked(items);
        test::ScreenTestContext context(vault, ui::pickDictionary(QStringLiteral("en")));
        test::ClipboardHost host;

        engine::ItemSummary summary;
        summary.id = kCardId;
        ui::ItemView view(context, vault, host.bridge, summary, {}, nullptr);
        view.show();
        QTRY_VERIFY(view.detail().has_value());

        // Reads the label anew at each call, so the same helper serves before and after the value
        // is revealed. It expects the row to exist; the missing one is therefore looked up
        // directly.
        const auto valueOf = [&view](const QString& key) {
            return view.findChild<QLabel*>(QStringLiteral("value-") + key)
                ->text()
                .remove(QChar(0x2066))
                .remove(QChar(0x2069))
                .remove(QChar(0x200E));
        };
        QCOMPARE(valueOf(QStringLiteral("number")), ui::maskedValue());
        QCOMPARE(valueOf(QStringLiteral("holder")), QStringLiteral("Amal K"));
        QVERIFY(!view.findChild<QLabel*>(QStringLiteral("value-cvv"))); // empty fields are left out
        test::child<QPushButton>(view, QStringLiteral("reveal-number"))->click();
        // Shown, the number is grouped 4-6-5 with spaces in place of the stored hyphens. Copy,
        // checked next, gives the stored text with its hyphens, so the formatting is for the eye
        // alone.
        QTRY_COMPARE(valueOf(QStringLiteral("number")), QStringLiteral("3782 822463 10005"));

        test::child<QPushButton>(view, QStringLiteral("copy-number"))->click();
        QTRY_COMPARE(QApplication::clipboard()->text(), QStringLiteral("3782-822463-10005"));
        QTRY_COMPARE(view.findChild<QLabel*>(QStringLiteral("itemStatus"))->text(),
                     text(context, QStringLiteral("copied")));

        // Delete is a button in the danger colour, as tall as Edit beside it.
        applyStyle(m_images);
        // The style sheet has just changed the sizes. The buttons get their new heights when the
        // event loop has run, so they are measured after it.
        QTest::qWait(0);
        auto* remove = test::child<QPushButton>(view, QStringLiteral("delete"));
        QCOMPARE(remove->height(), test::child<QPushButton>(view, QStringLiteral("edit"))->height());
        QCOMPARE(remove->height(), 44);
        const QImage image = test::grabbed(*remove);
        // A pixel at the left edge, halfway down, lies clear of the corners and the text: at a
        // height of 44 that is row 22. Comparing the names leaves alpha out and shows both colours
        // readably when the check fails.
        QCOMPARE(QColor(image.pixel(0, image.height() / 2)).name(), lightColor(ui::ColorRole::Danger).name());
    }
};

// Makes the application object and runs the slots above one after another. The class is declared
// in a source file and not in a header, so its moc output has to be included below.
QTEST_MAIN(TestItemPanes)
#include "TestItemPanes.moc"
