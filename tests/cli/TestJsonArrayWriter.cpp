/*
 * Feeds arrays of JSON objects one element at a time to the streaming writer and compares the
 * collected text with what QJsonDocument prints, indented, for the same array. The data slot
 * supplies the arrays and Qt Test runs the comparing slot once per row, so a new case needs only a
 * new row.
 */
#include "cli/JsonArrayWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tamrel::cli;
using namespace Qt::StringLiterals;

// Scripts read `--json` output: written an element at a time, it must be the text the whole document gives.
class TestJsonArrayWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesWhatTheWholeDocumentWould_data()
    {
        QTest::addColumn<QJsonArray>("array");
        // No append happens for this row, so finish alone must produce the text of an empty array.
        QTest::newRow("empty") << QJsonArray();
        QTest::newRow("one empty object") << QJsonArray{QJsonObject()};
        QTest::newRow("one item") << QJsonArray{QJsonObject{{u"name"_s, u"Bank"_s}, {u"vault"_s, QJsonValue()}}};
        QTest::newRow("nested, escaped and Arabic") << QJsonArray{
            QJsonObject{{u"name"_s, u"بنك \"الأمل\"\n\t\\"_s},
                        {u"version"_s, 12},
                        {u"favorite"_s, true},
                        {u"tags"_s, QJsonArray{u"a"_s, 1.5, QJsonObject{{u"k"_s, u"v"_s}}}},
                        {u"inner"_s, QJsonObject{{u"empty"_s, QJsonObject()}, {u"list"_s, QJsonArray()}}}},
            QJsonObject{{u"name"_s, u"second"_s}}, QJsonObject()};
    }

    void writesWhatTheWholeDocumentWould()
    {
        QFETCH(QJsonArray, array);
        QString written;
        {
            QTextStream out(&written);
            JsonArrayWriter writer(out);
            // toObject turns anything but an object into an empty one, so the top-level elements
            // in the rows must be objects.
            for (const QJsonValue& element : std::as_const(array))
                writer.append(element.toObject());
            writer.finish();
        }
        QCOMPARE(written, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)));
    }
};

QTEST_GUILESS_MAIN(TestJsonArrayWriter)
#include "TestJsonArrayWriter.moc"
