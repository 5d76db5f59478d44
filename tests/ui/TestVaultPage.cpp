// The vault and teams pages as widgets, in both directions: search, kind tabs, keyboard, widths, the
// section bar over a real engine and scripted server, and the teams blocks.

#include "crypto/Encoding.h"
#include "engine/ItemKind.h"
#include "tests/support/EngineFixture.h"
#include "tests/ui/AccessibleDriver.h"
#include "tests/ui/HostFixture.h"
#include "tests/ui/Ink.h"
#include "tests/ui/ScreenTestContext.h"
#include "ui/context/PreferenceStore.h"
#include "ui/context/RootContext.h"
#include "ui/i18n/DictionaryFiles.h"
#include "ui/shell/SideDrawer.h"
#include "ui/shell/VaultShell.h"
#include "ui/theme/Appearance.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"
#include "ui/vault/ItemList.h"
#include "ui/vault/ItemListModel.h"
#include "ui/vault/ItemListView.h"
#include "ui/vault/ItemOrder.h"
#include "ui/vault/ReviewBlock.h"
#include "ui/vault/TeamsPage.h"
#include "ui/vault/VaultPage.h"
#include "ui/vault/VaultState.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace tamrel;
using namespace tamrel::test;
using namespace Qt::StringLiterals;

namespace {

// Fixed ids, so a test can tell which item a signal or a pane names. The numbers follow neither
// the order of arrival nor that of display.
const QString kBankTwo = u"10000000-0000-4000-8000-000000000002"_s;
const QString kBankTen = u"10000000-0000-4000-8000-000000000010"_s;
const QString kMail = u"10000000-0000-4000-8000-000000000003"_s;
const QString kCard = u"10000000-0000-4000-8000-000000000004"_s;

// Three logins and one card, with "bank 10" ahead of "Bank 2", so a list that shows them sorted
// cannot owe its order to their arrival. The usernames matter to the search test: "amal" and
// "Amal.Haddad" differ in case, and the third login holds neither. There is no bank account, which
// the empty kind tab relies on.
QJsonObject vaultAnswer()
{
    const auto login = [](const QString& name, const QString& username) {
        return QJsonObject{{u"name"_s, name},
                           {u"kind"_s, u"login"_s},
                           {u"username"_s, username},
                           {u"password"_s, u"pw"_s},
                           {u"url"_s, u"https://example.org"_s}};
    };
    // The last four digits of this number are what the card table shows in its third column, as
    // "•••• 1111".
    const QJsonObject card{{u"name"_s, u"Visa"_s}, {u"kind"_s, u"card"_s}, {u"number"_s, u"4111111111111111"_s}};
    return {{u"items"_s, QJsonArray{account().serverItem(kBankTen, login(u"bank 10"_s, u"amal"_s)),
                                    account().serverItem(kBankTwo, login(u"Bank 2"_s, u"huda@example.org"_s)),
                                    account().serverItem(kMail, login(u"Mail"_s, u"Amal.Haddad"_s)),
                                    account().serverItem(kCard, card)}},
            {u"revision"_s, 7}};
}

// Rows for both page directions.
void languageRows()
{
    QTest::addColumn<QString>("lang");
    QTest::newRow("ar") << u"ar"_s;
    QTest::newRow("en") << u"en"_s;
}

// The section list as the server stores it, sealed under the account's vault key.
QJsonObject folderRecord(const crypto::SectionList& sections, qint64 version)
{
    // JSON cannot hold raw bytes, so the three parts of the envelope travel as separate base64
    // strings. The seal uses the vault key of the same account() that makes the served items, so
    // the engine unlocked for that account can read the record.
    const crypto::EncryptedEnvelope sealed = crypto::folders::seal(account().provisioned.vaultKey, sections);
    return {{u"ciphertext"_s, crypto::bytesToBase64(sealed.ciphertext)},
            {u"iv"_s, crypto::bytesToBase64(sealed.iv)},
            {u"tag"_s, crypto::bytesToBase64(sealed.tag)},
            {u"version"_s, version}};
}

// Reads the model in row order and not the painted view, so rows scrolled out of sight count too,
// and nothing needs to be drawn first.
QStringList shownNames(const ui::ItemList& list)
{
    QStringList names;
    for (int row = 0; row < list.model()->rowCount(); ++row)
        names.append(list.model()->item(row).name);
    return names;
}

// Sends one press and release for each UTF-16 unit, with the character in the event's text and no
// real key code. The events go straight to the target, so it need not hold the focus.
void typeText(QWidget* target, const QString& text)
{
    // keyClicks cannot send Arabic; single key events can.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::KeyAction::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Searches the whole tree below the parent and matches class as well as name. A miss ends the test
// program with the name in its message, so callers use the result unchecked. Where a widget may
// rightly be absent, as with the read-only mark, tests call findChild themselves.
template <typename T = QWidget> T* child(const QWidget& parent, const QString& name)
{
    T* found = parent.findChild<T*>(name);
    if (!found)
        qFatal("no child named %s", qPrintable(name));
    return found;
}

// The pills share one object name, so the visible text is what tells them apart. Look a pill up
// again after a change of state instead of keeping the pointer, because the pills can be rebuilt.
// The result is null when no pill has that text.
QPushButton* pillNamed(const QWidget& page, const QString& text)
{
    for (QPushButton* button : page.findChildren<QPushButton*>(u"sectionPill"_s)) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// The application's own style sheet, palette and font for one test's geometry, put back afterwards.
struct StyledApplication
{
    // These three initialisers run before the constructor's body, so they hold the application's
    // look from before apply() changes it. Setting them in the body after apply() would save the
    // test's own style instead.
    QString sheet = qApp->styleSheet();
    QPalette palette = QApplication::palette();
    QFont font = QApplication::font();
    explicit StyledApplication(const QString& textSize = u"default"_s)
    {
        ui::registerEmbeddedFonts();
        ui::Appearance(u"light"_s, textSize).apply();
    }
    // Runs also when a failed check leaves the test early, so the style cannot leak into the next
    // test. Tests declare this object before their PageFixture: locals are destroyed in reverse
    // order, so the page is gone by the time the sheet, palette and font are put back.
    ~StyledApplication()
    {
        qApp->setStyleSheet(sheet);
        QApplication::setPalette(palette);
        QApplication::setFont(font);
    }
};

// A real engine, unlocked over the scripted server, with the page built over its lists.
struct PageFixture
{
    // The order of these members matters. The page is built on references to the state and the
    // context, and its editor refers to the engine. Members are destroyed last to first, so the
    // page goes before the things it refers to.
    Fixture engine;
    std::unique_ptr<ScreenTestContext> context;
    std::unique_ptr<ui::VaultState> state;
    std::unique_ptr<ui::VaultPage> page;

    // The default size is wide enough for the table layout. Tests of the narrow layout pass a
    // width of 380, and tests of the scrolling pill row pass 300.
    explicit PageFixture(const QString& lang, QSize size = {1100, 760})
    {
        engine::VaultEngine& vault = engine.startUnlocked(vaultAnswer());
        context = std::make_unique<ScreenTestContext>(vault, ui::pickDictionary(lang));
        state = std::make_unique<ui::VaultState>();
        // A new VaultState takes its sort mode from the preference store, which outlives a single
        // test. Setting the mode here gives each fixture the same alphabetical start, whatever an
        // earlier test stored.
        state->setSortMode(ui::SortMode::Default);
        state->setData(run(vault.items()), run(vault.sections()), vault.sharedVaults(), lang);
        // Section edits made on the page go through the real engine, and so reach the scripted
        // server as requests. A test must queue the answers before it clicks save or confirms a
        // removal.
        ui::SectionEditor editor = [&vault](crypto::SectionEdit edit) {
            return vault.editSections(std::move(edit));
        };
        page = std::make_unique<ui::VaultPage>(*state, *context, std::move(editor));
        // The size is set before the page is shown, so its first layout already has the width
        // under test. The checks on visibility and geometry need a window that is really on
        // screen, hence the wait.
        page->resize(size);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }
    QString text(const QString& key) const { return context->dictionary().text(key); }

    // Three items that automatic saving stored, each newer than the last: a login, a bank account without a
    // number and a card ending in 4242.
    void addAutoSavedItems()
    {
        // Works on a copy of the current items and hands the longer list back, so the items from
        // the server stay beside the new ones.
        QList<engine::ItemSummary> items = state->index().items();
        const auto saved = [&items](const QString& id, const QString& name, const QString& kind,
                                    const QString& subtitle, const QString& last4, const QString& updatedAt) {
            engine::ItemSummary item;
            item.id = id;
            item.name = name;
            item.kind = engine::parseItemKind(kind).value();
            item.subtitle = subtitle;
            item.last4 = last4;
            item.updatedAt = updatedAt;
            // This flag is what sends an item to the review block and keeps it out of the ordinary
            // list until a search matches it.
            item.needsReview = true;
            items.append(item);
        };
        saved(u"r1"_s, u"shop.example.net"_s, u"login"_s, u"noor"_s, {}, u"2026-12-03T10:00:00Z"_s);
        saved(u"r2"_s, u"Rasheed"_s, u"bank"_s, u"مصرف الرشيد"_s, {}, u"2026-12-04T10:00:00Z"_s);
        // The only one of the three with last digits. It has a subtitle as well, and the review
        // test expects the digits on its line, so this entry pins which of the two wins.
        saved(u"r3"_s, u"Visa from shop"_s, u"card"_s, u"Rafidain"_s, u"4242"_s, u"2026-12-05T10:00:00Z"_s);
        // The sections and shared collections are passed empty, so this call drops those set
        // earlier. A caller that wants sections as well sets them afterwards, as pictures() does.
        state->setData(items, {}, {}, state->index().lang());
    }

    // Shared collections: "Design" (read only, one item), "Ops" (one item) and "Empty".
    void addSharedItems()
    {
        QList<engine::ItemSummary> items = state->index().items();
        // Copying an existing item keeps its kind and other fields valid; just the id, name and
        // collection change. The list must not be empty here.
        engine::ItemSummary shared = items.first();
        shared.id = u"s1"_s;
        shared.name = u"Team wiki"_s;
        // An item belongs to a collection by the collection's name, not its id. This text must
        // equal the name given to the collection below, or the item would not show up in that
        // block.
        shared.vault = u"Design"_s;
        items.append(shared);
        shared.id = u"s2"_s;
        shared.name = u"Printer"_s;
        shared.vault = u"Ops"_s;
        items.append(shared);
        // The ids become part of the block names the teams test looks up, such as "team-c1". The
        // flag is false for the collection that must carry the read-only mark. Sections are passed
        // empty here too.
        state->setData(items, {},
                       {{u"c1"_s, u"Design"_s, false}, {u"c2"_s, u"Ops"_s, true}, {u"c3"_s, u"Empty"_s, true}},
                       state->index().lang());
    }
};

} // namespace

// Tests build their own engine, state and page, so filters, typed text and queued answers do not
// pass from one to the next. The preference store and the application's style are shared by all of
// them, which is why PageFixture sets the sort mode and StyledApplication restores the look.
// Layout work and engine calls finish on later turns of the event loop, so checks that depend on
// them use the QTRY macros or a short wait, while changes of state that act at once are checked
// directly.
class TestVaultPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Must come before any page or store is made: in test mode QStandardPaths gives separate
        // writable locations, so the run does not touch the user's own settings.
        QStandardPaths::setTestModeEnabled(true);
        qputenv("TAMREL_REDUCED_MOTION", "1");
    }

    void searchNarrowsAndTabsCount_data() { languageRows(); }
    // Walks one page through its filters in sequence, each step resting on the one before: first
    // the login tab, then a search on it, then the card tab with that search still set, then the
    // card tab alone.
    void searchNarrowsAndTabsCount()
    {
        QFETCH(QString, lang);
        PageFixture f(lang);
        ui::ItemList* list = f.page->list();
        QCOMPARE(f.page->layoutDirection(), lang == u"ar"_s ? Qt::RightToLeft : Qt::LeftToRight);
        // The order proves a comparison that ignores case and reads digits as numbers. Plain
        // character order would give "Bank 2", "Mail", "bank 10", and ignoring case alone would
        // put "bank 10" before "Bank 2". "Visa" is missing because the page starts on the login
        // tab.
        QCOMPARE(shownNames(*list), (QStringList{u"Bank 2"_s, u"bank 10"_s, u"Mail"_s}));
        QCOMPARE(child<QLabel>(*f.page, u"count-login"_s)->text(), u"3"_s);
        QCOMPARE(child<QLabel>(*f.page, u"count-card"_s)->text(), u"1"_s);

        // The table's name column stands at the start side.
        QVERIFY(list->isTable());
        // findChildren returns the labels in the order of the widget tree, not by position on
        // screen. The first is therefore the name column in both languages, and its x tells on
        // which side it stands. The same labels are read again below, after the kind has changed.
        const QList<QLabel*> headings = list->findChild<QWidget*>(u"listHeadings"_s)->findChildren<QLabel*>();
        QCOMPARE(headings.first()->text(), f.text(u"colName"_s));
        // x counts from the left in either direction, so in a right-to-left page the starting
        // column has the larger value.
        if (lang == u"ar"_s)
            QVERIFY(headings.first()->x() > headings.last()->x());
        else
            QVERIFY(headings.first()->x() < headings.last()->x());

        // Matches by username: "amal" for "bank 10" and "Amal.Haddad" for "Mail". The capitals
        // show that case is ignored.
        typeText(f.page->searchBox(), u"AMAL"_s);
        QCOMPARE(shownNames(*list), (QStringList{u"bank 10"_s, u"Mail"_s}));
        QCOMPARE(child<QLabel>(*f.page, u"count-login"_s)->text(), u"3"_s); // search does not narrow counts

        // The search text stays when the tab changes. "Visa" does not match "AMAL", so the list is
        // empty, and its note speaks of no results and not of a kind without items.
        child<QPushButton>(*f.page, u"kind-card"_s)->click();
        QCOMPARE(list->model()->rowCount(), 0);
        QCOMPARE(child<QLabel>(*list, u"emptyBox"_s)->text(), f.text(u"noResults"_s));

        // Clearing the search leaves the card tab chosen, so the card alone comes back and not the
        // logins.
        f.page->searchBox()->clear();
        QCOMPARE(shownNames(*list), QStringList{u"Visa"_s});
        QCOMPARE(list->model()->data(list->model()->index(0), ui::ItemListModel::ThirdValueRole).toString(),
                 u"•••• 1111"_s);
        // Card headings follow the first item's kind.
        QCOMPARE(headings.at(1)->text(), f.text(u"colHolder"_s));
    }

    void keyboardOpensAndTypesIntoSearch()
    {
        PageFixture f(u"en"_s);
        QSignalSpy opened(f.page.get(), &ui::VaultPage::openItem);
        ui::ItemListView* view = f.page->list()->view();
        view->setFocus();
        // Row 0 is "Bank 2", so one press of Down reaches "bank 10", and Return must report that
        // item's id.
        view->setCurrentIndex(view->model()->index(0, 0));
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().toString(), kBankTen);

        // All three keys are sent to the list, yet all three must land in the search box, the
        // first one included. A handler that moved the focus but dropped the key that caused it
        // would leave "ai".
        QTest::keyClicks(view, u"mai"_s);
        QCOMPARE(f.page->searchBox()->text(), u"mai"_s);
        // The page's own focusWidget() is asked, and not the application's, so the check holds
        // even when the window system has not made this window active.
        QCOMPARE(f.page->focusWidget(), f.page->searchBox());
        QCOMPARE(shownNames(*f.page->list()), QStringList{u"Mail"_s});
    }

    void addOpensTheEditorForTheKindAndSection()
    {
        PageFixture f(u"en"_s);
        QSignalSpy added(f.page.get(), &ui::VaultPage::addItem);
        // The vault has no bank account, so this tab is empty. The kind sent with addItem must
        // therefore come from the chosen tab and cannot come from a listed item.
        child<QPushButton>(*f.page, u"kind-bank"_s)->click();
        child<QPushButton>(*f.page, u"add"_s)->click();
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.first().at(0).value<engine::ItemKind>(), engine::ItemKind::Bank);
        // No section is chosen, and the signal says so with an empty string. A new item then
        // belongs to no section.
        QCOMPARE(added.first().at(1), QVariant(QString()));
        // With no search set, the note for an empty kind is used, which is a different text from
        // the one for a search without results.
        QCOMPARE(child<QLabel>(*f.page->list(), u"emptyBox"_s)->text(), f.text(u"empty"_s));
    }

    void sortSelectIsStored()
    {
        // The capital makes this an unknown mode name, and the state must fall back to newest
        // first instead of failing or guessing. The valid spelling appears further down, in lower
        // case.
        ui::PreferenceStore::setValue(u"tamrel.vaultSort"_s, u"Importance"_s);
        QCOMPARE(ui::VaultState().filters().sort, ui::SortMode::Date);

        PageFixture f(u"en"_s);
        auto* sort = child<QComboBox>(*f.page, u"sort"_s);
        QCOMPARE(sort->currentData().toString(), u"default"_s);
        sort->setFocus();
        // Two steps down from "default" reach "importance", so this also fixes the order of the
        // choices. Each step counts as a choice, and the last one is what stays stored.
        QTest::keyClick(sort, Qt::Key_Down);
        QTest::keyClick(sort, Qt::Key_Down);
        QCOMPARE(ui::PreferenceStore::value(u"tamrel.vaultSort"_s), u"importance"_s);
        // A fresh state reads the mode back, which shows that the stored text is one the reader
        // accepts.
        QCOMPARE(ui::VaultState().filters().sort, ui::SortMode::Importance);
    }

    // The item's name is drawn whole at every text size, in the wide table and the narrow cards: the dots
    // under an Arabic name's last letters stand inside its line.
    // The list shows every row at its own height, so a new text size must not leave the last rows cut.
    void listFollowsANewTextSize_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("ar") << u"ar"_s;
        QTest::newRow("en") << u"en"_s;
    }

    void listFollowsANewTextSize()
    {
        QFETCH(QString, lang);
        // Has to stand before the fixture: the page is then laid out at the default size, and the
        // larger size below arrives as a change to a page already on screen.
        const StyledApplication styled;
        PageFixture f(lang);
        ui::ItemListView* view = f.page->list()->view();
        QTRY_VERIFY(view->model()->rowCount() > 0);
        ui::Appearance(u"light"_s, u"larger"_s).apply();
        QApplication::processEvents();
        const QModelIndex last = view->model()->index(view->model()->rowCount() - 1, 0);
        const QRect row = view->visualRect(last);
        // visualRect is in viewport coordinates and bottom() is the last pixel inside the row.
        // With a viewport 200 px high, a bottom of 199 still fits and 200 means that one line of
        // pixels is cut.
        QVERIFY2(row.bottom() < view->viewport()->height(),
                 qPrintable(QStringLiteral("%1 of %2").arg(row.bottom()).arg(view->viewport()->height())));
    }

    void itemNameKeepsItsDotsBelow_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("textSize");
        QTest::addColumn<int>("width");
        // Two languages, four text sizes and two widths give sixteen rows. The width of 1100 gives
        // the table and 380 the cards, which lay out their text differently. The name under test
        // stays Arabic in the English rows too.
        for (const QString& lang : {u"ar"_s, u"en"_s}) {
            for (const QString& size : {u"small"_s, u"default"_s, u"large"_s, u"larger"_s}) {
                for (const int width : {1100, 380})
                    QTest::addRow("%s %s %d", qPrintable(lang), qPrintable(size), width) << lang << size << width;
            }
        }
    }

    void itemNameKeepsItsDotsBelow()
    {
        QFETCH(QString, lang);
        QFETCH(QString, textSize);
        QFETCH(int, width);
        const StyledApplication styled;
        // Replaces the default size the guard has just applied. The guard saved the look before
        // either call, so its destructor still restores the right one.
        ui::Appearance(u"light"_s, textSize).apply();
        PageFixture f(lang, {width, 560});
        engine::ItemSummary mail;
        mail.id = kMail;
        mail.name = u"البريد الإلكتروني"_s;
        mail.kind = engine::ItemKind::Login;
        f.state->setData({mail}, {}, {}, lang);
        ui::ItemListView* view = f.page->list()->view();
        QTRY_COMPARE(view->model()->rowCount(), 1);
        QApplication::processEvents();

        const QRect row = view->visualRect(view->model()->index(0, 0));
        // Grabs just the row's rectangle, so any part of a letter that falls outside the row is
        // missing from the picture and shortens the measured ink.
        const QImage image = view->viewport()->grab(row).toImage().convertToFormat(QImage::Format_ARGB32);
        // The name is the only text in the foreground colour (no second value is given); measured alike, it
        // must have as much ink as when drawn alone with room to spare.
        const QColor foreground = ui::paletteColor(ui::ColorRole::Foreground, false);
        const auto inkHeight = [&foreground](const QImage& picture) {
            int top = picture.height();
            int bottom = -1;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    const QRgb pixel = picture.pixel(x, y);
                    // Adds up the differences of the three channels. With up to 150 allowed, a
                    // pixel may be off by 50 in each, so softened edges of letters count while the
                    // white ground does not.
                    if (qAbs(qRed(pixel) - foreground.red()) + qAbs(qGreen(pixel) - foreground.green()) +
                            qAbs(qBlue(pixel) - foreground.blue()) <=
                        150) {
                        top = qMin(top, y);
                        bottom = qMax(bottom, y);
                    }
                }
            }
            return bottom - top + 1;
        };
        // The reference must be drawn with the same family, size and weight as the name in the
        // list, or the two heights could not be compared.
        QFont bold = view->font();
        bold.setWeight(QFont::DemiBold);
        // Four times the height of the row, with the text centred, leaves room above and below, so
        // no part of the reference can be cut off.
        QImage alone(image.width(), 4 * image.height(), QImage::Format_ARGB32);
        alone.fill(Qt::white);
        {
            QPainter painter(&alone);
            painter.setFont(bold);
            painter.setPen(foreground);
            painter.drawText(alone.rect(), Qt::AlignCenter, mail.name);
        }
        const int drawn = inkHeight(image);
        const int whole = inkHeight(alone);
        // One line less is accepted, since the same text can be smoothed differently at another
        // position. For a name 24 px high, 23 passes and 22 fails.
        QVERIFY2(drawn >= whole - 1,
                 qPrintable(u"%1 px of ink for a %2 px name in a %3 px row"_s.arg(drawn).arg(whole).arg(row.height())));
    }

    void narrowWindowShowsCards()
    {
        PageFixture f(u"ar"_s, {380, 560});
        QVERIFY(!f.page->list()->isTable());
        // The heading row still exists in the card layout and is merely hidden, so visibility is
        // checked and not absence.
        QVERIFY(!f.page->list()->findChild<QWidget*>(u"listHeadings"_s)->isVisible());
        QVERIFY(child<QPushButton>(*f.page, u"add"_s)->text().isEmpty());
        // The same page must change back to a table when it grows. The switch follows the new
        // layout, so it is waited for.
        f.page->resize(1100, 760);
        QTRY_VERIFY(f.page->list()->isTable());
    }

    void addRenameAndRemoveASection_data() { languageRows(); }
    // Runs the section form twice on one page: first a save that succeeds, then one refused
    // because the name is taken. The second part depends on the section that the first one
    // created.
    void addRenameAndRemoveASection()
    {
        QFETCH(QString, lang);
        PageFixture f(lang);
        QSignalSpy changed(f.page.get(), &ui::VaultPage::sectionsChanged);
        child<QPushButton>(*f.page, u"sectionAdd"_s)->click();
        auto* name = child<QLineEdit>(*f.page, u"section-name"_s);
        QVERIFY(name->isVisible());
        QCOMPARE(name->maxLength(), 40);
        QVERIFY(!child<QPushButton>(*f.page, u"sectionSave"_s)->isEnabled()); // blank

        const QString typed = lang == u"ar"_s ? u"مصارف"_s : u"Banks"_s;
        typeText(name, typed);
        // Saving makes two requests, a read of the stored list and then a write of the changed
        // one, and each takes one queued answer. The read here returns no sections, so the result
        // must hold the new one alone.
        f.engine.server.ok(foldersAnswer()).ok(foldersAnswer());
        child<QPushButton>(*f.page, u"sectionSave"_s)->click();
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(f.engine.paths(), (QStringList{u"GET /api/vault/folders"_s, u"PUT /api/vault/folders"_s}));
        // The signal carries the whole new list, and with it the id of the section to show next.
        // For an added section that is its own id, which is why its pill is checked below.
        const auto sections = changed.first().first().value<crypto::SectionList>();
        QCOMPARE(sections.size(), 1);
        QCOMPARE(sections.first().name, typed);
        QCOMPARE(changed.first().at(1).toString(), sections.first().id);
        QVERIFY(!name->isVisible());
        QVERIFY(pillNamed(*f.page, typed)->isChecked());
        QCOMPARE(child<QLabel>(*f.page->list(), u"emptyBox"_s)->text(), f.text(u"sectionEmpty"_s));

        // A duplicate name is refused with its text; the form keeps what was typed.
        child<QPushButton>(*f.page, u"sectionAdd"_s)->click();
        // The upper-case form of "Banks" is "BANKS", which must still count as the same name.
        // Arabic has no capitals, so in that row the name is repeated exactly. The form was
        // emptied when it was opened again, otherwise the text compared below would be longer.
        typeText(name, typed.toUpper());
        f.engine.server.ok(foldersAnswer(folderRecord(sections, 1))); // the stored list is read before the edit
        child<QPushButton>(*f.page, u"sectionSave"_s)->click();
        // One answer was queued, enough for the read alone: the duplicate is found in the list
        // just read, so no write may follow.
        auto* error = child<QLabel>(*f.page, u"sectionError"_s);
        QTRY_COMPARE(error->text(), f.text(u"sectionErrors.duplicate"_s));
        QCOMPARE(name->text(), typed.toUpper());
    }

    void removingASectionAsksFirst()
    {
        PageFixture f(u"en"_s);
        const crypto::SectionList one{{u"30000000-0000-4000-8000-000000000001"_s, u"Work"_s}};
        // Puts the section into the state directly, without the engine, so the server has seen no
        // request by the time the dialog opens.
        f.state->setSections(one);
        pillNamed(*f.page, u"Work"_s)->click();
        QVERIFY(child<QPushButton>(*f.page, u"sectionRemove"_s)->isVisible());
        child<QPushButton>(*f.page, u"sectionRemove"_s)->click();
        QVERIFY(child<QWidget>(*f.page, u"sectionRemoveDialog"_s)->isVisible());
        // Opening the dialog must not start the removal. Just the answer "yes" may lead to
        // requests.
        QCOMPARE(f.engine.server.requests().size(), 0);

        // The engine reads the stored list (holding the section) and writes it without it.
        f.engine.server.ok(foldersAnswer(folderRecord(one, 3))).ok(foldersAnswer());
        QSignalSpy changed(f.page.get(), &ui::VaultPage::sectionsChanged);
        child<QPushButton>(*f.page, u"sectionRemoveYes"_s)->click();
        QTRY_COMPARE(changed.size(), 1);
        // The chosen section no longer exists, so the filter has to move. It returns to "all", and
        // the matching pill becomes the checked one.
        QCOMPARE(changed.first().at(1).toString(), u"all"_s);
        QVERIFY(pillNamed(*f.page, f.text(u"sectionsAll"_s))->isChecked());
    }

    void offlineDisablesEditing()
    {
        PageFixture f(u"en"_s);
        // The buttons follow the state's signal within this call, so no wait is needed before the
        // checks.
        f.state->setOffline(true);
        QVERIFY(!child<QPushButton>(*f.page, u"add"_s)->isEnabled());
        QVERIFY(!child<QPushButton>(*f.page, u"sectionAdd"_s)->isEnabled());
    }

    // The plus of the primary Add button is drawn in the label's colour, in both themes, enabled or not; and
    // the section pill's "+" looks disabled while offline.
    void addButtonIconTakesTheLabelColour_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("offline");
        QTest::newRow("light") << false << false;
        QTest::newRow("light, offline") << false << true;
        QTest::newRow("dark") << true << false;
        QTest::newRow("dark, offline") << true << true;
    }

    void addButtonIconTakesTheLabelColour()
    {
        QFETCH(bool, dark);
        QFETCH(bool, offline);
        const StyledApplication styled;
        PageFixture f(u"en"_s);
        // Appearance changes the application's style, but the page takes its theme from the
        // context. Both must be switched and the signal sent, or the parts drawn by the page
        // itself would keep the colours of the old theme.
        ui::Appearance(dark ? u"dark"_s : u"light"_s, u"default"_s).apply();
        f.context->dark = dark;
        Q_EMIT f.context->themeChanged();
        const QRgb card = ui::paletteColor(ui::ColorRole::Card, dark).rgb();
        // Taken before the state changes, as the picture to compare with. The button is not kept,
        // because going offline rebuilds the pills and would leave the pointer dangling.
        const QImage onlinePill = grabbed(*child<QPushButton>(*f.page, u"sectionAdd"_s));
        f.state->setOffline(offline);
        // The pills are built again for the new state.
        auto* pill = child<QPushButton>(*f.page, u"sectionAdd"_s);
        auto* add = child<QPushButton>(*f.page, u"add"_s);
        QVERIFY(!add->text().isEmpty());
        const QImage image = grabbed(*add);
        // A point close to the left edge at half height, where neither icon nor text stands, gives
        // the button's real fill. Anything that differs from it is then ink, whether the button is
        // enabled or not.
        const QRgb fill = image.pixel(6, image.height() / 2);
        // The middle half of the button, 4 px in from each side, keeps borders and rounded corners
        // out of the measurement. A button of 100 by 36 px gives a band 92 px wide and 18 px high,
        // starting at (4, 9).
        const QRect band(4, image.height() / 4, image.width() - 8, image.height() / 2);
        // Each run is the first and last column of a connected stretch of ink, from left to right.
        // The page is English, so the first run is the plus and the others are the label. Fewer
        // than two would mean that one of them is missing.
        const QList<QPair<int, int>> runs = inkRuns(image, band, fill);
        QVERIFY(runs.size() >= 2);
        const QColor icon = strongestInk(
            image, QRect(runs.first().first, band.top(), runs.first().second - runs.first().first + 1, band.height()),
            fill);
        // Spans from the second run to the last, so the whole label is searched for its strongest
        // colour. The ends are inclusive, hence the added 1: columns 30 to 60 are 31 px wide.
        const QColor label = strongestInk(
            image, QRect(runs.at(1).first, band.top(), runs.last().second - runs.at(1).first + 1, band.height()), fill);
        const int difference =
            qAbs(icon.red() - label.red()) + qAbs(icon.green() - label.green()) + qAbs(icon.blue() - label.blue());
        // Anti-aliasing keeps a thin stroke's strongest pixel a little short of the label's.
        QVERIFY2(difference <= 64, qPrintable(u"icon %1, label %2"_s.arg(icon.name(), label.name())));

        // Trims the pill's border, 4 px at the sides and 8 px above and below, so what remains is
        // the "+" on the card colour.
        const auto pillInk = [card](const QImage& picture) {
            return strongestInk(picture, picture.rect().adjusted(4, 8, -4, -8), card);
        };
        // Checks both directions at once: offline the ink must differ from the online picture, and
        // online it must be the same.
        QCOMPARE(pillInk(grabbed(*pill)) == pillInk(onlinePill), !offline);
    }

    void reviewBlockListsAutoSavedItemsNewestFirst_data() { languageRows(); }
    // Checks the block's content and order, then its place beside the ordinary list, its action,
    // and how it gives way to a search.
    void reviewBlockListsAutoSavedItemsNewestFirst()
    {
        QFETCH(QString, lang);
        PageFixture f(lang);
        ui::ReviewBlock* block = f.page->reviewBlock();
        QVERIFY(!block->isVisible()); // nothing to review
        f.addAutoSavedItems();
        QVERIFY(block->isVisible());
        QCOMPARE(block->accessibleName(), f.text(u"reviewTitle"_s));
        QCOMPARE(child<QLabel>(*block, u"reviewCount"_s)->text(), u"3"_s);
        QCOMPARE(child<QWidget>(*block, u"reviewList"_s)->accessibleName(), f.text(u"reviewListLabel"_s));

        QStringList names, lines;
        const QList<QLabel*> nameLabels = block->findChildren<QLabel*>(u"reviewName"_s);
        const QList<QLabel*> lineLabels = block->findChildren<QLabel*>(u"reviewLine"_s);
        // Names and lines are paired by index, which works because both lists come in the order of
        // the entries and each entry has one of each.
        for (qsizetype row = 0; row < nameLabels.size(); ++row) {
            names.append(nameLabels.at(row)->accessibleName());
            lines.append(lineLabels.at(row)->text());
        }
        QCOMPARE(names, (QStringList{u"Visa from shop"_s, u"Rasheed"_s, u"shop.example.net"_s}));
        // The last digits read left to right; the other lines are isolated runs with their direction from their
        // content, so either script keeps its order.
        const auto isolated = [](const QString& text) {
            // U+2068 opens a run whose direction comes from its first strong letter, and U+2069
            // closes it. The Arabic bank name and the Latin username thus each keep their own
            // order in either page direction.
            return QChar(0x2068) + text + QChar(0x2069);
        };
        // Newest first, so the card comes before the bank account and the login. U+2066 forces
        // left to right, because dots and digits have no strong letter from which a direction
        // could be taken.
        QCOMPARE(lines, (QStringList{QChar(0x2066) + u"•••• 4242"_s + QChar(0x2069), isolated(u"مصرف الرشيد"_s),
                                     isolated(u"noor"_s)}));
        // The avatar stands at the start side.
        QFrame* first = block->findChildren<QFrame*>(u"reviewEntry"_s).first();
        const int avatarX = child<QWidget>(*first, u"reviewAvatar"_s)->x();
        QCOMPARE(avatarX > nameLabels.first()->x(), lang == u"ar"_s);

        // Only in the block: the ordinary list leaves them out until a search finds them.
        QCOMPARE(shownNames(*f.page->list()), (QStringList{u"Bank 2"_s, u"bank 10"_s, u"Mail"_s}));
        QSignalSpy review(f.page.get(), &ui::VaultPage::reviewItem);
        auto* action = child<QPushButton>(*first, u"reviewAction"_s);
        QCOMPARE(action->text(), f.text(u"reviewAction"_s));
        action->click();
        QCOMPARE(review.size(), 1);
        QCOMPARE(review.first().first().toString(), u"r3"_s);

        // Two of the three names contain "shop", but the card is not of the kind chosen by the
        // tab, so just the login appears. While a search is set the block hides, so an item is not
        // shown in two places.
        typeText(f.page->searchBox(), u"shop"_s);
        QVERIFY(!block->isVisible());
        QCOMPARE(shownNames(*f.page->list()), QStringList{u"shop.example.net"_s});
        f.page->searchBox()->clear();
        QVERIFY(block->isVisible());
    }

    void reviewActionsWaitForAConnection()
    {
        PageFixture f(u"en"_s);
        f.addAutoSavedItems();
        f.state->setOffline(true);
        // The same button pointers are used after the connection returns, so the block must enable
        // and disable its entries in place and not rebuild them.
        const QList<QPushButton*> actions = f.page->reviewBlock()->findChildren<QPushButton*>(u"reviewAction"_s);
        QCOMPARE(actions.size(), 3);
        for (QPushButton* action : actions)
            QVERIFY(!action->isEnabled());
        f.state->setOffline(false);
        for (QPushButton* action : actions)
            QVERIFY(action->isEnabled());
    }

    void teamsBlocks_data() { languageRows(); }
    void teamsBlocks()
    {
        QFETCH(QString, lang);
        PageFixture f(lang);
        f.addSharedItems();
        // Built over the same state as the vault page, so the search typed into that page below
        // filters this one as well.
        ui::TeamsPage teams(*f.state, *f.context);
        teams.resize(1100, 760);
        teams.show();

        // One list for each collection, in the order given to the state, and the collection
        // without items gets one too, to carry its note.
        QCOMPARE(teams.lists().size(), 3);
        QCOMPARE(shownNames(*teams.lists().at(0)), QStringList{u"Team wiki"_s});
        QCOMPARE(teams.findChild<QWidget*>(u"team-c1"_s)->findChild<QLabel*>(u"readOnly"_s)->text(),
                 f.text(u"readOnly"_s));
        // Looked up with findChild because the mark must not exist at all in a collection that can
        // be edited.
        QVERIFY(!teams.findChild<QWidget*>(u"team-c2"_s)->findChild<QLabel*>(u"readOnly"_s));
        QCOMPARE(child<QLabel>(*teams.lists().at(2), u"emptyBox"_s)->text(), f.text(u"teamsEmptyVault"_s));
        // The vault page lists own items only now, and its count excludes shared ones.
        QCOMPARE(shownNames(*f.page->list()), (QStringList{u"Bank 2"_s, u"bank 10"_s, u"Mail"_s}));

        // The vault page's search applies here too, collection names included.
        typeText(f.page->searchBox(), u"desi"_s);
        // "desi" is found in the collection's name, "Design", and not in the item's. The list of
        // "Ops" becomes empty, as neither its name nor its item matches.
        QCOMPARE(shownNames(*teams.lists().at(0)), QStringList{u"Team wiki"_s});
        QCOMPARE(teams.lists().at(1)->model()->rowCount(), 0);
    }

    // In the frame: the refresh feeds the pages, a row opens the item's view, "Add" the editor.
    void frameOpensPanesFromThePages()
    {
        HostFixture host(u"vaultpage"_s);
        // Declared before the root context and so destroyed after it. The engine is moved out of
        // this fixture further down, but the scripted server stays here and must outlive the
        // engine that talks to it.
        Fixture fixture;
        fixture.startUnlocked(vaultAnswer());
        ui::RootContext root(ui::DictionaryFiles::embedded());
        root.setLanguage(u"en"_s);
        root.setEngine(std::move(fixture.engine));
        ui::VaultShell shell(root, host.bridge);
        // The spy has to exist before the shell is shown, or an early refresh could be missed and
        // the wait below would fail.
        QSignalSpy refreshed(&shell, &ui::VaultShell::refreshed);
        shell.resize(1100, 760);
        shell.show();
        QTRY_COMPARE(refreshed.size(), 1);
        if (const QString dir = qEnvironmentVariable("TAMREL_SCREENSHOT_DIR"); !dir.isEmpty()) {
            QTest::qWait(50); // widgets added to shown layouts appear on a later turn
            shell.grab().save(dir + u"/frame-en-1100.png"_s);
        }

        auto* page = child<ui::VaultPage>(shell, u"vaultPage"_s);
        QCOMPARE(shownNames(*page->list()), (QStringList{u"Bank 2"_s, u"bank 10"_s, u"Mail"_s}));
        // Sends the list's signal directly, in place of a click or key, so this checks the way
        // from the page through the shell to the drawer and not the input handling.
        Q_EMIT page->list()->view()->openRequested(kMail);
        QCOMPARE(shell.drawer()->pane().kind, ui::Pane::Kind::View);
        QCOMPARE(shell.drawer()->pane().id, kMail);

        // Empties the drawer first, so the checks that follow cannot be met by what the previous
        // step left in it.
        shell.openPane(ui::Pane{});
        child<QPushButton>(*page, u"kind-card"_s)->click();
        child<QPushButton>(*page, u"add"_s)->click();
        QCOMPARE(shell.drawer()->pane().kind, ui::Pane::Kind::Edit);
        // Without a loaded item the editor starts a new one. Its kind comes from the chosen tab,
        // and its section is empty because none was chosen.
        QVERIFY(!shell.drawer()->pane().detail);
        QCOMPARE(shell.drawer()->pane().itemKind, engine::ItemKind::Card);
        QCOMPARE(shell.drawer()->pane().folderId, QString());

        // A review entry whose item cannot be read: the drawer stays closed, so the block says it.
        shell.openPane(ui::Pane{});
        // This id is not among the served items, so the read fails with the not-found error. The
        // block must then show that error's text itself.
        Q_EMIT page->reviewItem(u"10000000-0000-4000-8000-0000000000ff"_s);
        auto* error = child<QLabel>(*page->reviewBlock(), u"reviewError"_s);
        QTRY_VERIFY(!error->isHidden());
        QCOMPARE(error->text(), root.dictionary().text(u"errors.not_found"_s));
        QVERIFY(!shell.drawer()->isOpen());
    }

    // A screen reader activates a choice through its accessible action: it selects, and its group keeps one
    // member checked, also when the chosen one is activated again.
    void choicesFollowTheAccessibilityAction_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("role");
        for (const QString& lang : {u"ar"_s, u"en"_s}) {
            QTest::addRow("%s kind tab", qPrintable(lang)) << lang << u"kinds"_s << int(QAccessible::PageTab);
            QTest::addRow("%s section filter", qPrintable(lang))
                << lang << u"sections"_s << int(QAccessible::RadioButton);
        }
    }
    // The same steps serve both groups, which differ in the role they report and in the part of
    // the filters they change.
    void choicesFollowTheAccessibilityAction()
    {
        QFETCH(QString, lang);
        QFETCH(QString, group);
        QFETCH(int, role);
        PageFixture f(lang);
        const bool kinds = group == u"kinds"_s;
        // The kind tabs are listed by hand so that index 1 is the card tab. The pills are taken in
        // the order of the tree, where "Favourites" follows "All".
        const QList<QPushButton*> choices = kinds ? QList<QPushButton*>{child<QPushButton>(*f.page, u"kind-login"_s),
                                                                        child<QPushButton>(*f.page, u"kind-card"_s),
                                                                        child<QPushButton>(*f.page, u"kind-bank"_s)}
                                                  : f.page->findChildren<QPushButton*>(u"sectionPill"_s);
        QPushButton* target = choices.at(1); // "Cards"; "Favourites"
        for (QPushButton* choice : choices)
            QCOMPARE(accessibleRole(choice), QAccessible::Role(role));
        // The second round activates a choice that is already checked. A plain toggle would clear
        // it then and leave the group with nothing chosen.
        for (int round = 0; round < 2; ++round) {
            QVERIFY(activateAccessibly(target));
            QTRY_VERIFY(accessiblyChecked(target));
            // Goes through the whole group, so a second member that stayed checked is found as
            // well as a target that did not take.
            for (QPushButton* choice : choices)
                QCOMPARE(accessiblyChecked(choice), choice == target);
            // Beyond the checked mark, the filter itself must have changed. For the kinds the list
            // is read too, and shows the one card.
            if (kinds) {
                QCOMPARE(f.state->filters().kind, engine::ItemKind::Card);
                QCOMPARE(shownNames(*f.page->list()), QStringList{u"Visa"_s});
            } else {
                QCOMPARE(f.state->filters().sectionFilter, u"favorites"_s);
            }
        }
    }

    // The buttons inside the search field say what they are, in both languages.
    void searchFieldButtonsAreNamed_data() { languageRows(); }
    void searchFieldButtonsAreNamed()
    {
        QFETCH(QString, lang);
        PageFixture f(lang);
        QLineEdit* search = f.page->searchBox();
        typeText(search, u"b"_s); // shows the clear button
        QStringList names;
        QToolButton* magnifier = nullptr;
        // Collects each button inside the field, so a button without a name, or an extra one,
        // makes the comparison below fail.
        for (QToolButton* button : search->findChildren<QToolButton*>()) {
            names.append(accessibleName(button));
            if (names.last() == f.text(u"search"_s))
                magnifier = button;
        }
        // Both lists are sorted, because the order of the buttons inside the field is no part of
        // this check and the translated names sort differently in each language.
        names.sort();
        QStringList expected{f.text(u"search"_s), f.text(u"clearSearch"_s)};
        expected.sort();
        QCOMPARE(names, expected);
        // Activating the magnifier leads into the field rather than doing nothing.
        f.page->list()->view()->setFocus();
        // The magnifier is known to be set here: the comparison above has already found its name
        // among the buttons, and a failed comparison would have left the test.
        QVERIFY(activateAccessibly(magnifier));
        QTRY_COMPARE(f.page->focusWidget(), search);
        QCOMPARE(search->text(), u"b"_s);
    }

    // Rows of choices wider than the page scroll sideways and show it at the side where more waits; the
    // vertical wheel scrolls them too.
    void narrowChoiceRowsShowThatTheyScroll_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("overflows");
        // The page's narrowest is wider than its three kind tabs; the section pills, one per section, overflow.
        for (const QString& lang : {u"ar"_s, u"en"_s}) {
            QTest::addRow("%s sections narrow", qPrintable(lang)) << lang << u"sectionPillsRow"_s << 300 << true;
            QTest::addRow("%s sections wide", qPrintable(lang)) << lang << u"sectionPillsRow"_s << 1100 << false;
            QTest::addRow("%s kinds wide", qPrintable(lang)) << lang << u"kindTabsRow"_s << 1100 << false;
        }
    }
    // First checks which cue shows before any scrolling, then, for a row that overflows, scrolls
    // to the end by wheel and expects the cues to change places.
    void narrowChoiceRowsShowThatTheyScroll()
    {
        QFETCH(QString, lang);
        QFETCH(QString, row);
        QFETCH(int, width);
        QFETCH(bool, overflows);
        const StyledApplication styled;
        PageFixture f(lang, {width, 560});
        f.state->setSections({{u"30000000-0000-4000-8000-000000000001"_s, u"Banks and savings"_s},
                              {u"30000000-0000-4000-8000-000000000002"_s, u"Travel"_s},
                              {u"30000000-0000-4000-8000-000000000003"_s, u"Family"_s}});
        auto* scroller = f.page->findChild<QAbstractScrollArea*>(row);
        QVERIFY(scroller);
        auto* startCue = scroller->findChild<QWidget*>(u"scrollCueStart"_s);
        auto* endCue = scroller->findChild<QWidget*>(u"scrollCueEnd"_s);
        QVERIFY(startCue && endCue);
        const bool rightToLeft = lang == u"ar"_s;
        // Whether the row overflows is known only once it has been laid out, so this is waited
        // for. At the start position nothing is hidden before the first choice, so the start cue
        // must be off in all rows of data.
        QTRY_COMPARE(endCue->isVisible(), overflows);
        QVERIFY(!startCue->isVisible());
        if (!overflows)
            return;
        // The cue stands at the reading end of the row, over the choices.
        const QRect end = endCue->geometry();
        // right() is the last pixel inside the rectangle, so for a row 300 px wide the far edge is
        // 299. In a right-to-left page the reading end is the left edge, 0.
        QVERIFY2(rightToLeft ? end.left() == 0 : end.right() == scroller->width() - 1, "end cue off the end edge");
        QCOMPARE(end.height(), scroller->height());

        QScrollBar* bar = scroller->horizontalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // The limit of 20 turns keeps a row that ignores the wheel from looping for ever; the
        // comparison after the loop then reports it.
        for (int turn = 0; turn < 20 && bar->value() != bar->maximum(); ++turn) {
            const QPointF at = scroller->viewport()->rect().center();
            // A delta of -120 on the vertical axis is one notch of an ordinary wheel turned down.
            // No horizontal delta is sent, so the row has to turn it into sideways movement
            // itself.
            QWheelEvent wheel(at, scroller->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(scroller->viewport(), &wheel);
        }
        QCOMPARE(bar->value(), bar->maximum());
        QTRY_VERIFY(startCue->isVisible());
        QVERIFY(!endCue->isVisible());
        const QRect start = startCue->geometry();
        QVERIFY2(rightToLeft ? start.right() == scroller->width() - 1 : start.left() == 0,
                 "start cue off the start edge");
    }

    // The cue stands on the page colour: nothing of the choices under it shows at the row's edge, where its
    // chevron is, in either direction and theme.
    void scrollCueHidesWhatItCovers_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("dark");
        for (const QString& lang : {u"ar"_s, u"en"_s}) {
            QTest::addRow("%s light", qPrintable(lang)) << lang << false;
            QTest::addRow("%s dark", qPrintable(lang)) << lang << true;
        }
    }

    void scrollCueHidesWhatItCovers()
    {
        QFETCH(QString, lang);
        QFETCH(bool, dark);
        const StyledApplication styled;
        ui::Appearance(dark ? u"dark"_s : u"light"_s, u"default"_s).apply();
        PageFixture f(lang, {300, 560});
        f.state->setSections({{u"30000000-0000-4000-8000-000000000001"_s, u"Banks and savings"_s},
                              {u"30000000-0000-4000-8000-000000000002"_s, u"Travel"_s},
                              {u"30000000-0000-4000-8000-000000000003"_s, u"Family"_s}});
        auto* scroller = f.page->findChild<QAbstractScrollArea*>(u"sectionPillsRow"_s);
        auto* endCue = scroller->findChild<QWidget*>(u"scrollCueEnd"_s);
        QTRY_VERIFY(endCue->isVisible());
        QApplication::processEvents();
        // Grabbing the scroller and not its viewport includes the cues, which are its children and
        // lie over the choices.
        const QImage image = scroller->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QRect cue = endCue->geometry();
        const QColor page = ui::paletteColor(ui::ColorRole::Background, dark);
        // The chevron (16 px, 2 px from the edge) stands on a solid backing that reaches 8 px past it; the
        // fade begins only after that.
        constexpr int kBacking = 26;
        const bool onLeft = lang == u"ar"_s;
        // Leftmost column of the solid part, which lies at the outer edge. In a left-to-right page
        // with the cue ending at 299, the columns checked are 274 to 299; in the other direction
        // they start at the cue's left edge.
        const int outerStart = onLeft ? cue.left() : cue.right() - kBacking + 1;
        int foreign = 0;
        for (int x = outerStart; x < outerStart + kBacking; ++x) {
            for (int y = 0; y < image.height(); ++y) {
                const QColor pixel(image.pixel(x, y));
                // Leaves out the chevron's own box: 8 px above and below the middle, and from the
                // edge inwards 2 px of margin plus 16 px of width, which gives 18.
                const bool chevron =
                    qAbs(y - image.height() / 2) <= 8 && (onLeft ? x <= cue.left() + 18 : x >= cue.right() - 18);
                // The colour must match exactly. Even a faint trace of a pill showing through the
                // backing counts as foreign.
                if (!chevron && pixel != page)
                    ++foreign;
            }
        }
        QCOMPARE(foreign, 0);
    }

    // The sort select stands inside the page, and a name longer than its field ends in an ellipsis short of
    // the field's end rather than cut at the edge mid-letter.
    void sortSelectShowsItsTextWhole_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("mode");
        for (const QString& lang : {u"ar"_s, u"en"_s}) {
            for (const int width : {380, 1100}) {
                QTest::addRow("%s %d px, alphabetical", qPrintable(lang), width)
                    << lang << width << int(ui::SortMode::Default);
                QTest::addRow("%s %d px, newest first", qPrintable(lang), width)
                    << lang << width << int(ui::SortMode::Date);
            }
        }
    }
    // Measures the drawn text in a picture of the select, because the widget's properties give the
    // full text whether or not it was shortened on screen.
    void sortSelectShowsItsTextWhole()
    {
        QFETCH(QString, lang);
        QFETCH(int, width);
        QFETCH(int, mode);
        const StyledApplication styled;
        PageFixture f(lang, {width, 560});
        f.state->setSortMode(ui::SortMode(mode));
        auto* sort = child<QComboBox>(*f.page, u"sort"_s);
        QTRY_COMPARE(sort->currentData().toString(), ui::sortModeName(ui::SortMode(mode)));
        QTest::qWait(20);
        // Brings the select's rectangle into page coordinates, so one test finds an overhang on
        // any side.
        const QRect placed(sort->mapTo(f.page.get(), QPoint(0, 0)), sort->size());
        QVERIFY2(f.page->rect().contains(placed), "select outside the page");

        QStyleOptionComboBox option;
        option.initFrom(sort);
        // Asks the style for the part of the select that holds text. initFrom copies the widget's
        // direction and state into the option, so the field is mirrored in a right-to-left page as
        // it is on screen.
        const QRect field =
            sort->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, sort);
        const QImage image = grabbed(*sort);
        const QRgb card = ui::paletteColor(ui::ColorRole::Card, false).rgb();
        QList<QPair<int, int>> runs = inkRuns(image, field, card);
        QVERIFY(!runs.isEmpty());
        const bool rightToLeft = lang == u"ar"_s;
        // Runs come from left to right. After the reversal the last entry is the end of the text
        // in both languages, while each pair still holds its left column first.
        if (rightToLeft)
            std::reverse(runs.begin(), runs.end()); // reading order
        const int textEnd = rightToLeft ? runs.last().first : runs.last().second;
        // Counts the free columns between the last ink and the field's end. With the field ending
        // at column 119 and ink at 117 the gap is 2, and 0 means that the text touches the edge,
        // as cut text would.
        const int gap = rightToLeft ? textEnd - field.left() : field.right() - textEnd;
        QVERIFY2(gap >= 1, qPrintable(u"text ends %1 px from its field's end"_s.arg(gap)));

        // An ellipsis is the text's last three marks: dots, each a few pixels wide and high.
        const auto isDot = [&](QPair<int, int> run) {
            int top = image.height();
            int bottom = -1;
            for (int x = run.first; x <= run.second; ++x) {
                for (int y = field.top(); y <= field.bottom(); ++y) {
                    if (isInk(image.pixel(x, y), card, 96)) {
                        top = qMin(top, y);
                        bottom = qMax(bottom, y);
                    }
                }
            }
            return run.second - run.first < 4 && bottom - top < 4;
        };
        // More than three runs are required, so the three dots must follow some text. The size
        // test also keeps the step back from the end within the list.
        const bool elided = runs.size() > 3 && std::all_of(runs.end() - 3, runs.end(), isDot);
        const bool fits = sort->fontMetrics().horizontalAdvance(sort->currentText()) <= field.width();
        // Exactly one of the two must hold. Both true means that a text with enough room was
        // shortened, and both false means that a long one was cut without dots.
        QVERIFY2(elided != fits, fits ? "a text that fits is shortened" : "a long text is cut without an ellipsis");
    }

    // The current kind tab's count is a small badge standing clear of the tab's edges, not a slab.
    void kindCountIsASmallBadge_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        for (const QString& lang : {u"ar"_s, u"en"_s}) {
            QTest::addRow("%s 1100 px", qPrintable(lang)) << lang << 1100;
            QTest::addRow("%s 380 px", qPrintable(lang)) << lang << 380;
        }
    }
    void kindCountIsASmallBadge()
    {
        QFETCH(QString, lang);
        QFETCH(int, width);
        const StyledApplication styled;
        PageFixture f(lang, {width, 560});
        auto* tab = child<QPushButton>(*f.page, u"kind-login"_s);
        auto* count = child<QLabel>(*f.page, u"count-login"_s);
        QTRY_VERIFY(count->isVisible());
        // The label may sit several levels below the tab, so its position is taken in the tab's
        // own coordinates before it is compared with the tab's edges.
        const QRect badge(count->mapTo(tab, QPoint(0, 0)), count->size());
        QVERIFY2(badge.height() <= 22, qPrintable(u"badge %1 px high"_s.arg(badge.height())));
        QVERIFY2(qAbs(badge.center().y() - tab->rect().center().y()) <= 1, "badge not centred");
        QVERIFY(badge.top() >= 6 && badge.bottom() <= tab->height() - 7);
        // Measured at the reading end of the tab, which is its left edge in a right-to-left page.
        const int endGap = lang == u"ar"_s ? badge.left() : tab->width() - 1 - badge.right();
        QVERIFY2(endGap >= 6, qPrintable(u"badge %1 px from the tab's end"_s.arg(endGap)));
    }

    void listIsAsTallAsItsContent_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        for (const QString& lang : {u"ar"_s, u"en"_s}) {
            for (const int width : {380, 1100})
                QTest::addRow("%s %d px", qPrintable(lang), width) << lang << width;
        }
    }

    // An empty section's note stands at the top of a box no taller than the note, and a teams table is as
    // tall as its heading row and rows, with a heading row as tall as its text.
    void listIsAsTallAsItsContent()
    {
        QFETCH(QString, lang);
        QFETCH(int, width);
        const StyledApplication styled;
        PageFixture f(lang, {width, 760});
        const QString travel = u"30000000-0000-4000-8000-000000000002"_s;
        f.state->setSections({{travel, u"Travel"_s}});
        // The section has no items, so choosing it replaces the rows with the note whose box is
        // measured next.
        f.state->setSectionFilter(travel);
        ui::ItemList* list = f.page->list();
        auto* empty = child<QLabel>(*list, u"emptyBox"_s);
        QTRY_VERIFY(empty->isVisible());
        QTest::qWait(20);
        // The height the note needs when its text is wrapped at its present width. The narrow page
        // may need more lines, so a fixed number would not do for both widths.
        const int note = empty->heightForWidth(empty->width());
        QVERIFY2(empty->height() <= note, qPrintable(u"note box %1 px for %2"_s.arg(empty->height()).arg(note)));
        QVERIFY2(list->height() <= note + 2, qPrintable(u"list %1 px for %2"_s.arg(list->height()).arg(note)));

        // The section filter is cleared first, because addSharedItems drops the sections and the
        // filter would otherwise point to one that is gone.
        f.state->setSectionFilter(u"all"_s);
        f.addSharedItems();
        ui::TeamsPage teams(*f.state, *f.context);
        teams.resize(width, 760);
        teams.show();
        QVERIFY(QTest::qWaitForWindowExposed(&teams));
        QTest::qWait(20);
        ui::ItemList* table = teams.lists().at(0);
        const auto* view = child<QListView>(*table, u"itemList"_s);
        const QWidget* headings = child(*table, u"listHeadings"_s);
        // The card layout hides the headings. A hidden widget can still report a height, so it
        // counts as 0 here.
        const int headingRow = headings->isVisible() ? headings->height() : 0;
        if (headings->isVisible()) {
            const int wanted = headings->fontMetrics().height() + 24;
            QVERIFY2(headingRow <= wanted, qPrintable(u"heading row %1 px for %2"_s.arg(headingRow).arg(wanted)));
        }
        // Multiplies the height of the first row, which is enough because this collection holds a
        // single item.
        const int rows = view->model()->rowCount() * view->sizeHintForRow(0);
        QVERIFY2(table->height() <= headingRow + rows + 8,
                 qPrintable(u"table %1 px for %2 px of rows"_s.arg(table->height()).arg(headingRow + rows)));
    }

    void chosenChoiceIsScrolledIntoView_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("row");
        for (const QString& lang : {u"ar"_s, u"en"_s}) {
            QTest::addRow("%s sections", qPrintable(lang)) << lang << u"sectionPillsRow"_s;
        }
    }

    // The current choice of a row that scrolls stands whole in view: when chosen, when the page is first
    // shown with it, and after the window is resized.
    void chosenChoiceIsScrolledIntoView()
    {
        QFETCH(QString, lang);
        QFETCH(QString, row);
        // The larger text and the 300 px width together make the pills wider than the page.
        // Without overflow there would be nothing to scroll and inView would not succeed.
        const StyledApplication styled(u"larger"_s);
        PageFixture f(lang, {300, 560});
        // The last of the three sections, so its pill starts outside the visible part and has to
        // be scrolled to.
        const QString family = u"30000000-0000-4000-8000-000000000003"_s;
        f.state->setSections({{u"30000000-0000-4000-8000-000000000001"_s, u"Banks and savings"_s},
                              {u"30000000-0000-4000-8000-000000000002"_s, u"Travel"_s},
                              {family, u"Family"_s}});
        const bool sections = row == u"sectionPillsRow"_s;
        const auto choose = [&] {
            if (sections)
                f.state->setSectionFilter(family);
            else
                f.state->setKind(engine::ItemKind::Bank);
        };
        // Answers false when nothing is checked or when the row cannot scroll, so the test cannot
        // pass merely because everything fits. Otherwise the chosen button must lie wholly within
        // the viewport.
        const auto inView = [&](const ui::VaultPage& page) {
            auto* scroller = page.findChild<QAbstractScrollArea*>(row);
            QAbstractButton* chosen = nullptr;
            for (QAbstractButton* button : scroller->findChildren<QAbstractButton*>()) {
                if (button->isChecked())
                    chosen = button;
            }
            if (!chosen || scroller->horizontalScrollBar()->maximum() == 0)
                return false;
            const QRect placed(chosen->mapTo(scroller->viewport(), QPoint(0, 0)), chosen->size());
            return scroller->viewport()->rect().contains(placed);
        };
        choose();
        QTRY_VERIFY(inView(*f.page));

        // A second page over the same state, where the choice was made before the page existed. It
        // must scroll when first shown, without a change of filter to prompt it. The editor is
        // empty because no section is edited here.
        ui::VaultPage again(*f.state, *f.context, ui::SectionEditor{});
        again.resize(300, 560);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QTRY_VERIFY(inView(again));

        // At 1100 px the row fits and loses its scroll position. The wait lets that layout take
        // effect, since two resizes in one turn could merge and the return to 300 px would then
        // test nothing.
        again.resize(1100, 560);
        QTest::qWait(20);
        again.resize(300, 560);
        QTRY_VERIFY(inView(again));
    }

    // Pictures to look at, written only when TAMREL_SCREENSHOT_DIR names a folder.
    void pictures()
    {
        const QString dir = qEnvironmentVariable("TAMREL_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("TAMREL_SCREENSHOT_DIR is not set");
        ui::registerEmbeddedFonts();
        ui::Appearance appearance(u"light"_s, u"default"_s);
        appearance.apply();
        for (const QString& lang : {u"ar"_s, u"en"_s}) {
            for (const QSize size : {QSize(1100, 760), QSize(380, 560)}) {
                PageFixture f(lang, size);
                f.addAutoSavedItems();
                // Set after the auto-saved items, because adding those clears the sections.
                f.state->setSections(
                    {{u"30000000-0000-4000-8000-000000000001"_s, lang == u"ar"_s ? u"مصارف"_s : u"Banks"_s}});
                QTest::qWait(50);
                // The header leaves its wide layout only once it is narrower: settle, then size again.
                f.page->resize(size);
                QTest::qWait(20);
                const QString name = u"%1/vault-%2-%3.png"_s.arg(dir, lang).arg(size.width());
                QVERIFY(f.page->grab().save(name));

                // Added once the vault page's picture is saved, since this call clears the
                // sections that picture shows.
                f.addSharedItems();
                ui::TeamsPage teams(*f.state, *f.context);
                teams.resize(size);
                teams.show();
                QTest::qWait(50);
                // Sized a second time after the wait for the same reason as the vault page above:
                // the first layout can still be the wide one.
                teams.resize(size);
                QVERIFY(teams.grab().save(u"%1/teams-%2-%3.png"_s.arg(dir, lang).arg(size.width())));
            }
        }
    }
};

// Provides a main function with a QApplication, which the widgets and the qApp calls in
// StyledApplication need, and runs the private slots in the order of their declaration.
QTEST_MAIN(TestVaultPage)
#include "TestVaultPage.moc"
