// The hello commands of a platform without a device-bound key.

#include "host/HelloCommands.h"
#include "host/HostCommands.h"
#include "tests/host/CommandCall.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using tamrel::host::CommandResult;
using tamrel::host::HelloCommands;
using tamrel::host::HostCommands;

namespace {

// Builds a challenge with the values 0, 1, 2 and so on, starting again at 0 after 255. bytes(3)
// gives [0, 1, 2], so the length is the one thing that can be wrong with it.
QJsonArray bytes(qsizetype count)
{
    QJsonArray array;
    for (qsizetype index = 0; index < count; ++index)
        array.append(static_cast<int>(index % 256));
    return array;
}

} // namespace

class TestHelloCommands : public QObject
{
    Q_OBJECT

    HostCommands m_commands;

private Q_SLOTS:
    // Runs once before the first test; both tests share this registry.
    void initTestCase() { HelloCommands::registerCommands(m_commands); }

    void availabilityIsAlwaysFalse()
    {
        // Both commands must succeed with the value false: having no key is an answer here, not an
        // error.
        for (const QString& command : {QStringLiteral("hello_create"), QStringLiteral("hello_available")}) {
            const CommandResult result = tamrel::test::invokeAndWait(m_commands, command);
            QVERIFY2(result.ok, qPrintable(command));
            QCOMPARE(result.value, QJsonValue(false));
        }
    }

    void sign_data()
    {
        QTest::addColumn<QJsonValue>("challenge");
        QTest::addColumn<QString>("error"); // empty: answers null

        // The accepted lengths run from 1 to 128, so the rows sit on both edges and just outside
        // them.
        QTest::newRow("1 byte") << QJsonValue(bytes(1)) << QString();
        QTest::newRow("128 bytes") << QJsonValue(bytes(128)) << QString();
        QTest::newRow("empty") << QJsonValue(bytes(0)) << QStringLiteral("bad challenge");
        QTest::newRow("129 bytes") << QJsonValue(bytes(129)) << QStringLiteral("bad challenge");
        // An element that is no whole number from 0 to 255 fails as a wrong type, which names the
        // argument. A list of proper bytes with a bad length gives "bad challenge" instead.
        const QString wrongType = QStringLiteral("invalid args `challenge` for command `hello_sign`: wrong type");
        QTest::newRow("value over 255") << QJsonValue(QJsonArray{1, 256}) << wrongType;
        QTest::newRow("negative value") << QJsonValue(QJsonArray{-1}) << wrongType;
        QTest::newRow("fraction") << QJsonValue(QJsonArray{1.5}) << wrongType;
        QTest::newRow("text") << QJsonValue(QStringLiteral("abc")) << wrongType;
    }

    void sign()
    {
        QFETCH(QJsonValue, challenge);
        QFETCH(QString, error);
        const CommandResult result = tamrel::test::invokeAndWait(m_commands, QStringLiteral("hello_sign"),
                                                                 {{QStringLiteral("challenge"), challenge}});
        // An empty error column means success is expected. The value is null in both outcomes, so
        // callers have to look at ok to tell them apart.
        QCOMPARE(result.ok, error.isEmpty());
        QCOMPARE(result.error, error);
        QVERIFY(result.value.isNull());
    }
};

QTEST_GUILESS_MAIN(TestHelloCommands)
#include "TestHelloCommands.moc"
