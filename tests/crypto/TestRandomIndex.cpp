/*
 * Checks how a random 32-bit value becomes an index below a bound without favouring small results.
 * Scripted draws fix both the result and the number of values consumed, including the ones thrown
 * away; one last test runs on the secure source.
 */
#include "crypto/RandomIndex.h"
#include "tests/crypto/ScriptedRandom.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTest>

#include <stdexcept>

using namespace tamrel::crypto;
using tamrel::crypto::testing::ScriptedRandom;

namespace {
// 2^32 does not fit in 32 bits, and shifting a plain int that far is undefined, so the 1 is
// widened before the shift.
constexpr qint64 kTwoTo32 = qint64(1) << 32;
}

class TestRandomIndex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rejectsOutOfRangeBounds_data()
    {
        QTest::addColumn<qint64>("bound");
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("negative") << qint64(-1);
        QTest::newRow("2^32 + 1") << kTwoTo32 + 1;
    }
    void rejectsOutOfRangeBounds()
    {
        QFETCH(qint64, bound);
        // One value is on offer, so a draw made before the bound is checked would show up in the
        // count at the end.
        const ScriptedRandom random({0});
        try {
            randomIndex(bound, random.source());
            QFAIL("no range error");
        } catch (const std::range_error& error) {
            QCOMPARE(QByteArray(error.what()), QByteArray("max must be an integer in (0, 2^32]"));
        }
        QCOMPARE(random.drawn(), 0);
    }

    // Values at or above the largest multiple of the bound below 2^32 are thrown away, not folded in.
    void rejectionSampling_data()
    {
        QTest::addColumn<qint64>("bound");
        QTest::addColumn<QList<quint32>>("draws");
        QTest::addColumn<quint32>("expected");
        QTest::addColumn<qsizetype>("used");

        // Both extreme bounds divide 2^32 evenly, so nothing is rejected: the highest draw gives 0
        // for bound 1 and itself for bound 2^32.
        QTest::newRow("bound 1 accepts everything") << qint64(1) << QList<quint32>{0xFFFFFFFF} << 0u << qsizetype(1);
        QTest::newRow("bound 2^32 accepts everything")
            << kTwoTo32 << QList<quint32>{0xFFFFFFFF} << 0xFFFFFFFFu << qsizetype(1);
        // The largest multiple of 3 below 2^32 is 4294967295, so that draw is rejected, and 7 mod
        // 3 gives 1.
        QTest::newRow("bound 3: 2^32-1 rejected") << qint64(3) << QList<quint32>{0xFFFFFFFF, 7} << 1u << qsizetype(2);
        // limit = 4294967290: the six values from it up are rejected; the one below is the last accepted.
        QTest::newRow("bound 10: limit itself rejected")
            << qint64(10) << QList<quint32>{4294967290u, 4294967295u, 4294967289u} << 9u << qsizetype(3);
        // Nearly half of all values are rejected for a bound just above 2^31.
        QTest::newRow("bound 2^31 + 1") << qint64(2147483649) << QList<quint32>{2147483649u, 4000000000u, 2147483648u}
                                        << 2147483648u << qsizetype(3);
    }
    void rejectionSampling()
    {
        QFETCH(qint64, bound);
        QFETCH(QList<quint32>, draws);
        QFETCH(quint32, expected);
        QFETCH(qsizetype, used);

        const ScriptedRandom random(draws);
        QCOMPARE(randomIndex(bound, random.source()), expected);
        QCOMPARE(random.drawn(), used);
    }

    // Six values in 600 draws: the chance that one never turns up is below 10^-46, so the test
    // does not fail by luck in practice.
    void secureSourceStaysInRangeAndReachesEveryValue()
    {
        const RandomSource source = secureRandomSource();
        QSet<quint32> seen;
        for (int i = 0; i < 600; ++i) {
            const quint32 value = randomIndex(6, source);
            QVERIFY(value < 6);
            seen.insert(value);
        }
        QCOMPARE(seen.size(), 6);
    }
};

QTEST_GUILESS_MAIN(TestRandomIndex)
#include "TestRandomIndex.moc"
