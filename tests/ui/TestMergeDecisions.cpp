// How a version conflict resolves: which fields merge by themselves, which are asked, and the record saved.

#include "engine/Item.h"
#include "engine/ItemRecord.h"
#include "ui/item/MergeDecisions.h"

#include <QTest>

using tamrel::ui::MergeSide;

namespace {

// Builds the login record from which the merge tests derive their versions. Called without changes
// it is the common base that both sides started from; with changes it is one side's edited
// version, so a row shows just what that side changed.
QJsonObject login(const QJsonObject& changes = {})
{
    QJsonObject item = tamrel::engine::blankItem(tamrel::engine::ItemKind::Login).toRecord();
    item.insert(QStringLiteral("name"), QStringLiteral("Bank"));
    item.insert(QStringLiteral("username"), QStringLiteral("amal"));
    item.insert(QStringLiteral("password"), QStringLiteral("old-secret"));
    // The changes go in last and replace the values above: {"password": "mine-secret"} gives name
    // "Bank", username "amal" and password "mine-secret".
    for (auto it = changes.begin(); it != changes.end(); ++it)
        item.insert(it.key(), it.value());
    return item;
}

// Tests describe versions as JSON, while the merge functions take items, so every version passes
// through here first.
tamrel::engine::Item itemOf(const QJsonObject& record)
{
    return tamrel::engine::Item::fromRecord(record);
}

using Sides = QHash<QString, MergeSide>;

} // namespace

// Lets QVariant carry the optional record, which a test column needs. It stands outside the
// unnamed namespace because the macro specialises a Qt template. An empty optional is how a row
// says that there is no other version.
Q_DECLARE_METATYPE(std::optional<QJsonObject>)

class TestMergeDecisions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row is compared with the unchanged login() as base. "asked" lists the fields that the
    // user must choose, "decided" those settled without a question, and a field in neither list
    // needs no action.
    void plansEachField_data()
    {
        QTest::addColumn<QJsonObject>("mine");
        QTest::addColumn<std::optional<QJsonObject>>("theirs");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<Sides>("decided");

        const QJsonObject newPassword{{QStringLiteral("password"), QStringLiteral("mine-secret")}};
        const QJsonObject newNotes{{QStringLiteral("notes"), QStringLiteral("door code 4711")}};
        QTest::newRow("mine only") << login(newPassword) << std::optional(login()) << false << QStringList()
                                   << Sides{{QStringLiteral("password"), MergeSide::Mine}};
        QTest::newRow("theirs only") << login() << std::optional(login(newNotes)) << false << QStringList()
                                     << Sides{{QStringLiteral("notes"), MergeSide::Theirs}};
        QTest::newRow("different fields")
            << login(newPassword) << std::optional(login(newNotes)) << false << QStringList()
            << Sides{{QStringLiteral("password"), MergeSide::Mine}, {QStringLiteral("notes"), MergeSide::Theirs}};
        // The password was changed on both sides to different values, so it is asked. The notes
        // changed only on the other side, so they are taken from there without a question.
        QTest::newRow("both changed, asked")
            << login(newPassword)
            << std::optional(login({{QStringLiteral("password"), QStringLiteral("their-secret")},
                                    {QStringLiteral("notes"), QStringLiteral("door code 4711")}}))
            << false << QStringList{QStringLiteral("password")} << Sides{{QStringLiteral("notes"), MergeSide::Theirs}};
        // Both sides arrived at the same password, so there is nothing to choose or to take over.
        QTest::newRow("same change on both sides")
            << login(newPassword) << std::optional(login(newPassword)) << false << QStringList() << Sides();
        // Only importance is asked, since the sides set it to different values. The other side's
        // favourite is false, which counts as unchanged, so the true set here wins; the name
        // changed only there, so theirs wins.
        QTest::newRow("favourite and importance asked in table order")
            << login({{QStringLiteral("importance"), QStringLiteral("sensitive")}, {QStringLiteral("favorite"), true}})
            << std::optional(login({{QStringLiteral("importance"), QStringLiteral("important")},
                                    {QStringLiteral("favorite"), false},
                                    {QStringLiteral("name"), QStringLiteral("Bank (old)")}}))
            << false << QStringList{QStringLiteral("importance")}
            << Sides{{QStringLiteral("name"), MergeSide::Theirs}, {QStringLiteral("favorite"), MergeSide::Mine}};
        // Both fields differ between the versions, yet neither is asked or decided.
        QTest::newRow("kind and review flag never compared")
            << login({{QStringLiteral("needsReview"), true}})
            << std::optional(login({{QStringLiteral("kind"), QStringLiteral("card")}})) << false << QStringList()
            << Sides();
        // Without another version there is nothing to compare, so even the changed password
        // appears in neither list.
        QTest::newRow("deleted elsewhere")
            << login(newPassword) << std::optional<QJsonObject>() << true << QStringList() << Sides();
        // There is a record here, but its name is a number instead of text. The plan treats it
        // just like a deletion.
        QTest::newRow("other version unreadable")
            << login(newPassword) << std::optional(QJsonObject{{QStringLiteral("name"), 7}}) << true << QStringList()
            << Sides();
    }

    void plansEachField()
    {
        QFETCH(QJsonObject, mine);
        QFETCH(std::optional<QJsonObject>, theirs);
        QFETCH(bool, deleted);
        QFETCH(QStringList, asked);
        QFETCH(Sides, decided);

        // The order is base, mine, theirs. Swapping the last two would turn every Mine into
        // Theirs.
        const tamrel::ui::MergePlan plan = tamrel::ui::planMerge(
            itemOf(login()), itemOf(mine), theirs ? std::optional(itemOf(*theirs)) : std::nullopt);
        QCOMPARE(plan.deletedElsewhere, deleted);
        // This is a list, so the order of the questions is checked too; "decided" is a hash and
        // has no order.
        QCOMPARE(plan.asked, asked);
        QCOMPARE(plan.decided, decided);
    }

    void mergedRecordKeepsBothSidesChanges_data()
    {
        QTest::addColumn<Sides>("answers");
        QTest::addColumn<QString>("password");

        // The password is the one field in conflict. With no answer for it, the merge falls back
        // to this side's value.
        QTest::newRow("unanswered keeps mine") << Sides() << QStringLiteral("mine-secret");
        QTest::newRow("answered theirs") << Sides{{QStringLiteral("password"), MergeSide::Theirs}}
                                         << QStringLiteral("their-secret");
    }

    void mergedRecordKeepsBothSidesChanges()
    {
        QFETCH(Sides, answers);
        QFETCH(QString, password);

        // Both sides change the password, and each also changes one field alone: the username
        // here, the notes there. The merged record must carry both of those whatever the answer
        // is.
        const QJsonObject mine = login({{QStringLiteral("password"), QStringLiteral("mine-secret")},
                                        {QStringLiteral("username"), QStringLiteral("amal.k")}});
        QJsonObject theirs = login({{QStringLiteral("password"), QStringLiteral("their-secret")},
                                    {QStringLiteral("notes"), QStringLiteral("door code 4711")}});
        theirs.insert(QStringLiteral("futureField"), QStringLiteral("kept")); // unknown to this client
        const tamrel::ui::MergePlan plan = tamrel::ui::planMerge(itemOf(login()), itemOf(mine), itemOf(theirs));
        // The plan brings the fields already decided and the answers bring the rest. The result is
        // turned back into a record because the unknown field can be looked up there by name.
        const QJsonObject merged = tamrel::ui::mergeRecord(itemOf(mine), itemOf(theirs), plan, answers).toRecord();

        QCOMPARE(merged.value(QStringLiteral("password")).toString(), password);
        QCOMPARE(merged.value(QStringLiteral("username")).toString(), QStringLiteral("amal.k"));
        QCOMPARE(merged.value(QStringLiteral("notes")).toString(), QStringLiteral("door code 4711"));
        // This side's version never had the field, so the merge must take it from the other
        // version; otherwise saving would erase data written by another client.
        QCOMPARE(merged.value(QStringLiteral("futureField")).toString(), QStringLiteral("kept"));
    }
};

QTEST_GUILESS_MAIN(TestMergeDecisions)
#include "TestMergeDecisions.moc"
