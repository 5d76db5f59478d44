/*
 * Turns each seed file into one test row and feeds it to the matching entry function. A seed
 * passes if the call returns; what the reader made of it isn't checked.
 */
#include "tests/fuzz/KdbxFuzzEntries.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Replays every committed seed through its fuzz entry, so that an input that once crashed stays fixed.
class TestFuzzCorpus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replaysSeeds_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("target");
        // The target name is both the corpus folder and the value replaysSeeds picks the entry
        // function by.
        for (const QString& target : {u"kdbx_file"_s, u"kdbx_xml"_s}) {
            const QDir folder(QStringLiteral(TAMREL_FUZZ_CORPUS_DIR) + u'/' + target);
            const QStringList files = folder.entryList(QDir::Files, QDir::Name);
            // An empty or missing folder fails here, where it would otherwise pass unnoticed with
            // nothing replayed.
            QVERIFY2(!files.isEmpty(), qPrintable(folder.path()));
            for (const QString& name : files)
                QTest::newRow(qPrintable(target + u'/' + name)) << folder.filePath(name) << target;
        }
    }
    void replaysSeeds()
    {
        QFETCH(QString, file);
        QFETCH(QString, target);
        QFile input(file);
        QVERIFY(input.open(QIODevice::ReadOnly));
        if (target == u"kdbx_file")
            tamrel::fuzz::readKdbxFile(input.readAll());
        else
            tamrel::fuzz::readKdbxXml(input.readAll());
    }
};

QTEST_GUILESS_MAIN(TestFuzzCorpus)
#include "TestFuzzCorpus.moc"
