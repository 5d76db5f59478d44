// Single-instance start over a real local socket.

#include "host/SingleInstance.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using tamrel::host::SingleInstance;

// All instances of a test live in this one process and thread, so an instance can react to a
// client only while the test runs the event loop.
class TestSingleInstance : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // A path inside a folder that goes away with the test object. Each test has its own tag, so
    // their claims never meet.
    QString name(const QString& tag) const { return m_dir.filePath(tag); }

private Q_SLOTS:
    void secondLaunchHandsOver()
    {
        SingleInstance first(name(QStringLiteral("hand-over")));
        QCOMPARE(first.claim(), SingleInstance::Claim::Running);
        QSignalSpy activated(&first, &SingleInstance::activated);

        SingleInstance second(name(QStringLiteral("hand-over")));
        QCOMPARE(second.claim(), SingleInstance::Claim::HandedOver);
        // wait() sees only signals emitted after it starts, so this relies on the first instance
        // noticing the launch in the event loop, not inside second.claim().
        QVERIFY(activated.wait());
        QCOMPARE(activated.count(), 1);

        // The running instance keeps serving later launches.
        SingleInstance third(name(QStringLiteral("hand-over")));
        QCOMPARE(third.claim(), SingleInstance::Claim::HandedOver);
        QTRY_COMPARE(activated.count(), 2);
    }

    void socketIsFreedWithTheInstance()
    {
        {
            // The inner block ends the first instance; a socket still held would turn the next
            // claim into HandedOver.
            SingleInstance first(name(QStringLiteral("freed")));
            QCOMPARE(first.claim(), SingleInstance::Claim::Running);
        }
        SingleInstance next(name(QStringLiteral("freed")));
        QCOMPARE(next.claim(), SingleInstance::Claim::Running);
    }

    void leftoverOfACrashIsReplaced()
    {
        // A socket file nobody listens on, as a killed instance leaves it.
        QFile leftover(name(QStringLiteral("crashed")));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        SingleInstance instance(name(QStringLiteral("crashed")));
        QCOMPARE(instance.claim(), SingleInstance::Claim::Running);
    }

    void strayClientDoesNotActivate()
    {
        SingleInstance instance(name(QStringLiteral("stray")));
        QCOMPARE(instance.claim(), SingleInstance::Claim::Running);
        QSignalSpy activated(&instance, &SingleInstance::activated);
        QLocalSocket stray;
        stray.connectToServer(name(QStringLiteral("stray")));
        QVERIFY(stray.waitForConnected(2000));
        stray.write("hello there\n");
        QVERIFY(stray.waitForBytesWritten(2000));
        // The test never disconnects, so this state shows that the instance dropped the client.
        // Waiting for it first gives a wrong activation time to show up in the count.
        QTRY_COMPARE(stray.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(activated.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
