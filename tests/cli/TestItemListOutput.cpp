/*
 * Compares the two item list writers, JSON and plain lines, with independent references. The
 * builders make summaries of a login and a shared card, and written() captures what a writer
 * streams for them as one string. The JSON must equal Qt's own indented document built from the
 * same summaries, down to spacing and final newline. The lines must equal a literal text, and for
 * a long list the joined output of one call per item.
 */
#include "cli/ItemListOutput.h"
#include "cli/commands/ItemWords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tamrel;
using namespace tamrel::cli;
using namespace Qt::StringLiterals;

namespace {

engine::ItemSummary login(const QString& name)
{
    engine::ItemSummary item;
    item.id = u"0b1f7c4e-2a9d-4c61-9e0a-5d3b8f2e7a10"_s;
    item.name = name;
    item.subtitle = u"amal@mail.example"_s;
    item.url = u"https://mail.example/"_s;
    item.importance = u"normal"_s;
    item.folderId = u"work"_s;
    item.version = 3;
    item.updatedAt = u"2026-11-02T08:15:00.000Z"_s;
    return item;
}

// Starts from login(), so the id, version and time are those of a login; items in a list differ by
// name or collection, not by id.
engine::ItemSummary sharedCard(const QString& collection)
{
    engine::ItemSummary item = login(u"Card"_s);
    item.kind = engine::ItemKind::Card;
    item.subtitle = u"Bank"_s;
    item.last4 = u"1111"_s;
    item.url.clear();
    item.folderId.clear();
    item.vault = collection;
    item.editable = false;
    item.favorite = true;
    item.needsReview = true;
    item.importance = u"high"_s;
    item.icon = u"card"_s;
    return item;
}

// Indexes divisible by 3 become cards, so many(600) gives 200 cards and 400 logins. The index in
// the text makes a lost, doubled or swapped item visible.
QList<engine::ItemSummary> many(int count)
{
    QList<engine::ItemSummary> items;
    for (int i = 0; i < count; ++i)
        items.append(i % 3 == 0 ? sharedCard(u"Family %1"_s.arg(i)) : login(u"Site %1"_s.arg(i)));
    return items;
}

template <typename Write> QString written(Write write, const QList<engine::ItemSummary>& items)
{
    QString text;
    QTextStream out(&text);
    write(out, items);
    out.flush();
    return text;
}

} // namespace

Q_DECLARE_METATYPE(QList<engine::ItemSummary>)

// `list` writes its output from the summaries itself; scripts read it, so it must stay exactly what the
// JSON library and the line format gave.
class TestItemListOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void jsonIsWhatTheDocumentGives_data()
    {
        QTest::addColumn<QList<engine::ItemSummary>>("items");
        QTest::newRow("empty") << QList<engine::ItemSummary>();
        QTest::newRow("own login and shared read-only card")
            << QList<engine::ItemSummary>{login(u"Mail"_s), sharedCard(u"Family"_s)};
        QTest::newRow("Arabic, quotes, backslash and control characters") << QList<engine::ItemSummary>{
            login(u"بريد \"العمل\" \\ سطر\nثان\t\x01\x1f\x7f"_s), sharedCard(u"\b\f\r\"\\"_s)};
        // U+D83D lacks its low half and U+DC11 its high half. UTF-8 cannot encode either alone, so
        // the expected text is whatever the document's own conversion gives.
        QTest::newRow("surrogate pair and lone surrogates") << QList<engine::ItemSummary>{
            login(u"key 🔑"_s), login(QString(QChar(0xd83d)) + u"x"_s), login(u"x"_s + QChar(0xdc11))};
        engine::ItemSummary extremes = login(QString());
        extremes.version = (qint64(1) << 53) - 1;
        engine::ItemSummary negative = login(u"n"_s);
        negative.version = -7;
        QTest::newRow("empty name and extreme versions") << QList<engine::ItemSummary>{extremes, negative};
        QTest::newRow("longer than one chunk") << many(600);
    }

    void jsonIsWhatTheDocumentGives()
    {
        QFETCH(QList<engine::ItemSummary>, items);
        QJsonArray array;
        for (const engine::ItemSummary& item : std::as_const(items))
            array.append(withSectionWord(item.toJson()));
        QCOMPARE(written(writeItemsJson, items),
                 QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)));
    }

    void linesShowEachItemOnce()
    {
        // Control characters must come out as visible \x0a, \x1b and \x07: a raw newline would
        // start a second line, and a raw ESC would reach the terminal. The kind is padded to five
        // characters, hence three spaces after "card".
        engine::ItemSummary hostile = sharedCard(u"Team\x1b]0;x\x07"_s);
        hostile.name = u"Card\nforged line"_s;
        QCOMPARE(written(writeItemLines, {login(u"Mail"_s), hostile}),
                 u"0b1f7c4e-2a9d-4c61-9e0a-5d3b8f2e7a10  login  Mail  (amal@mail.example)\n"
                 "0b1f7c4e-2a9d-4c61-9e0a-5d3b8f2e7a10  card   Card\\x0aforged line  (Bank)  •••• 1111  "
                 "[Team\\x1b]0;x\\x07, read-only]\n"_s);
        // Written in chunks: a long list is every item's line in order, nothing lost or doubled at the seams.
        const QList<engine::ItemSummary> items = many(3000);
        // One call per item puts no seam between items, which makes this the reference for the
        // chunked output.
        QString oneByOne;
        for (const engine::ItemSummary& item : items)
            oneByOne += written(writeItemLines, {item});
        QCOMPARE(written(writeItemLines, items), oneByOne);
    }
};

QTEST_GUILESS_MAIN(TestItemListOutput)
#include "TestItemListOutput.moc"
