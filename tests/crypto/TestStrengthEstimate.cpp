#include "crypto/StrengthEstimate.h"

#include <QObject>
#include <QString>
#include <QTest>

using namespace tamrel::crypto;

class TestStrengthEstimate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void estimates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("level");
        QTest::addColumn<int>("entropy");

        QTest::newRow("empty") << QString() << 0 << QStringLiteral("empty") << 0;
        QTest::newRow("common, capitalised") << QStringLiteral("Password") << 1 << QStringLiteral("weak") << 1;
        QTest::newRow("common, capitals") << QStringLiteral("PASSWORD") << 1 << QStringLiteral("weak") << 1;
        QTest::newRow("common, product name") << QStringLiteral("Tamrel") << 1 << QStringLiteral("weak") << 1;
        // Pool 26, 7 pairs: 4.5 x log2 26 = 21.2, times (1/8 + 0.25).
        QTest::newRow("repeated letter") << QStringLiteral("aaaaaaaa") << 1 << QStringLiteral("weak") << 8;
        // Uniqueness exactly 0.5 is not penalised: 2.5 x log2 26.
        QTest::newRow("half unique") << QStringLiteral("aabb") << 1 << QStringLiteral("weak") << 12;
        // Pool 26 + 1 (space), "rr" and "rs" are pairs: 12 x log2 27.
        QTest::newRow("words and a space") << QStringLiteral("correct horse") << 2 << QStringLiteral("medium") << 57;
        QTest::newRow("four classes, 11 long") << QStringLiteral("Tr0ub4dor&3") << 3 << QStringLiteral("strong") << 72;
        QTest::newRow("four classes, 20 long, no pairs")
            << QStringLiteral("Xq7!Mz3#Rb9$Kv5%Tn2&") << 4 << QStringLiteral("veryStrong") << 131;
        // A no-break space is white space (pool 1), not another character (33): 5 x log2 63.
        QTest::newRow("no-break space") << QStringLiteral("k9\u00A0Zq") << 1 << QStringLiteral("weak") << 30;
        // The Arabic block is its own pool of 36: 4 x log2 36.
        QTest::newRow("Arabic") << QStringLiteral("\u0633\u0644\u0627\u0645") << 1 << QStringLiteral("weak") << 21;
        // Length and uniqueness count code points: 4 x log2 33 x (1/4 + 0.25).
        QTest::newRow("repeated emoji") << QStringLiteral("\U0001F600\U0001F600\U0001F600\U0001F600") << 1
                                        << QStringLiteral("weak") << 10;
        // Neighbouring code points, but their code units are not neighbours: no pair, 2 x log2 33.
        QTest::newRow("neighbouring emoji")
            << QStringLiteral("\U0001F600\U0001F601") << 1 << QStringLiteral("weak") << 10;
        // U+10FC00 is the surrogate pair DBFF DC00, which is itself a pair: 3 - 1 = 2, 2 x log2 59.
        QTest::newRow("pair inside a surrogate pair")
            << QStringLiteral("ab\U0010FC00") << 1 << QStringLiteral("weak") << 12;
    }
    void estimates()
    {
        QFETCH(QString, text);
        QFETCH(int, score);
        QFETCH(QString, level);
        QFETCH(int, entropy);
        QCOMPARE(estimateStrength(text), (StrengthResult{score, level, entropy}));
    }
};

QTEST_GUILESS_MAIN(TestStrengthEstimate)
#include "TestStrengthEstimate.moc"
