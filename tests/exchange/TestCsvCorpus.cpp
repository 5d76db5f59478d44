// Every file of the CSV fuzz target's corpus through its entry point: what once crashed stays fixed.

#include <QDir>
#include <QFile>
#include <QTest>

#include <cstddef>
#include <cstdint>

// Feeds each file in the corpus directory to the fuzz entry point as raw bytes and expects 0 back.
// A crash ends the test program, so the file being replayed fails the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

class TestCsvCorpus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replaysTheCorpus()
    {
        const QFileInfoList files = QDir(QStringLiteral(TAMREL_CSV_CORPUS)).entryInfoList(QDir::Files);
        // A wrong or missing directory also lists no files, and the loop would then pass without
        // testing anything.
        QVERIFY(!files.isEmpty());
        for (const QFileInfo& info : files) {
            QFile file(info.filePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                            std::size_t(bytes.size())),
                     0);
        }
    }
};

QTEST_GUILESS_MAIN(TestCsvCorpus)
#include "TestCsvCorpus.moc"
