/*
 * Checks the sign of Updater::compareVersions and its refusal of malformed versions, one table row
 * at a time. versionOrder_data fills the table, and Qt Test then runs versionOrder once for each
 * row. A row holds two versions and the expected order, where 2 stands for an empty result because
 * it lies outside -1 to 1.
 */
#include "host/Updater.h"

#include <QString>
#include <QStringList>
#include <QTest>

#include <optional>

using tamrel::host::Updater;

// Whether a manifest offers a newer release rests on this order alone.
class TestUpdaterVersions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The chain is semver.org's precedence example; the rest are the faults a text comparison would make.
    void versionOrder_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("order"); // 2: not comparable

        // Must stay in ascending order, since each row is built from two neighbours. By number
        // beta.2 comes before beta.11, while as text "11" would sort before "2".
        const QStringList chain{QStringLiteral("1.0.0-alpha"),      QStringLiteral("1.0.0-alpha.1"),
                                QStringLiteral("1.0.0-alpha.beta"), QStringLiteral("1.0.0-beta"),
                                QStringLiteral("1.0.0-beta.2"),     QStringLiteral("1.0.0-beta.11"),
                                QStringLiteral("1.0.0-rc.1"),       QStringLiteral("1.0.0")};
        // Eight entries give seven rows; the i + 1 bound keeps the last pair inside the list.
        for (qsizetype i = 0; i + 1 < chain.size(); ++i)
            QTest::addRow("%s < %s", qPrintable(chain.at(i)), qPrintable(chain.at(i + 1)))
                << chain.at(i) << chain.at(i + 1) << -1;
        QTest::newRow("numeric minor") << QStringLiteral("0.10.5") << QStringLiteral("0.9.12") << 1;
        QTest::newRow("next patch") << QStringLiteral("0.10.6") << QStringLiteral("0.10.5") << 1;
        QTest::newRow("equal") << QStringLiteral("0.10.5") << QStringLiteral("0.10.5") << 0;
        QTest::newRow("build metadata ignored") << QStringLiteral("0.10.5+build.7") << QStringLiteral("0.10.5") << 0;
        QTest::newRow("leading v") << QStringLiteral("v0.10.6") << QStringLiteral("0.10.5") << 1;
        // Twenty nines exceed the unsigned 64-bit maximum of 18446744073709551615, yet the version
        // must still compare as greater, not be refused.
        QTest::newRow("beyond 64 bits") << QStringLiteral("99999999999999999999.0.0") << QStringLiteral("9.0.0") << 1;
        // From here on the right side is well formed, so an empty result must come from the left.
        QTest::newRow("two parts") << QStringLiteral("1.0") << QStringLiteral("0.10.5") << 2;
        QTest::newRow("four parts") << QStringLiteral("1.0.0.0") << QStringLiteral("0.10.5") << 2;
        QTest::newRow("leading zero") << QStringLiteral("01.0.0") << QStringLiteral("0.10.5") << 2;
        QTest::newRow("leading zero in pre-release") << QStringLiteral("1.0.0-01") << QStringLiteral("0.10.5") << 2;
        QTest::newRow("empty pre-release") << QStringLiteral("1.0.0-") << QStringLiteral("0.10.5") << 2;
        QTest::newRow("empty build") << QStringLiteral("1.0.0+") << QStringLiteral("0.10.5") << 2;
        QTest::newRow("space") << QStringLiteral(" 1.0.0") << QStringLiteral("0.10.5") << 2;
        QTest::newRow("empty") << QString() << QStringLiteral("0.10.5") << 2;
    }

    void versionOrder()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, order);
        const std::optional<int> forward = Updater::compareVersions(left, right);
        const std::optional<int> backward = Updater::compareVersions(right, left);
        // QCOMPARE leaves the function on a mismatch, so forward holds a value when it is
        // dereferenced below.
        QCOMPARE(forward.has_value(), order != 2);
        if (order != 2) {
            // Only the sign counts: a result of 5 is clamped to 1 and passes.
            QCOMPARE(qBound(-1, *forward, 1), order);
            QCOMPARE(qBound(-1, *backward, 1), -order);
        }
    }
};

QTEST_GUILESS_MAIN(TestUpdaterVersions)
#include "TestUpdaterVersions.moc"
