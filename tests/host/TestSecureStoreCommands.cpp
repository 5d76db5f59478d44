// The credential-store commands against the real Secret Service of the test session.

#include "host/HostCommands.h"
#include "host/SecureStoreCommands.h"
#include "tests/host/CommandCall.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QJsonObject>
#include <QTest>

using tamrel::host::CommandResult;
using tamrel::host::HostCommands;
using tamrel::host::SecureStoreCommands;
using tamrel::test::invokeAndWait;

namespace {

// Builds the arguments of store_get and store_delete, which take nothing but the key. The key goes
// in unchecked, so the refusal tests can pass bad ones through the same helper.
QJsonObject keyArgument(const QString& key)
{
    return {{QStringLiteral("key"), key}};
}

// Arguments of store_set. Both fields are always texts here, so the wrong-type row in
// refusals_data has to build its object by hand.
QJsonObject setArguments(const QString& key, const QString& value)
{
    return {{QStringLiteral("key"), key}, {QStringLiteral("value"), value}};
}

// The Secret Service's secret structure (oayays), to unlock the test keyring with its password.
struct Secret
{
    // The four fields follow the order of the wire signature: o for the session path, ay for the
    // parameters, ay for the value and s for the content type.
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

// The order of the writes, inside one beginStructure and endStructure pair, is what makes the
// D-Bus signature (oayays). Reordering them or leaving out the pair would change the type the
// service receives.
QDBusArgument& operator<<(QDBusArgument& argument, const Secret& secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

// Must read the fields in the order operator<< writes them. Secret is only ever sent here, but
// qDBusRegisterMetaType needs both operators to compile.
const QDBusArgument& operator>>(const QDBusArgument& argument, Secret& secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

// Blocks until the service answers or 5000 ms have passed. Errors and timeouts throw nothing: they
// come back as a message whose type is not ReplyMessage, so callers have to test the type before
// they use the arguments.
QDBusMessage secretsCall(const QString& interface, const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"), interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
}

// An alias path rather than a collection's own, so the helpers need not know what the test
// session's default collection is called.
const QDBusObjectPath kDefaultCollection(QStringLiteral("/org/freedesktop/secrets/aliases/default"));

bool lockDefaultCollection()
{
    // Lock takes an array of object paths (ao), hence a list even for a single collection.
    const QDBusMessage reply = secretsCall(QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"),
                                           {QVariant::fromValue(QList<QDBusObjectPath>{kDefaultCollection})});
    return reply.type() == QDBusMessage::ReplyMessage;
}

// gnome-keyring's own interface unlocks without a prompt, given the password test-session.sh piped in (line end
// included: the daemon keeps it).
bool unlockDefaultCollection()
{
    // The "plain" algorithm agrees on no encryption, so the secret can be sent as bare bytes. The
    // service still expects an input argument of variant type, which is why the string is wrapped
    // in a QDBusVariant.
    const QDBusMessage session =
        secretsCall(QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"),
                    {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    // OpenSession returns two values, the algorithm's output and then the session path. The size
    // check guards the at(1) below.
    if (session.type() != QDBusMessage::ReplyMessage || session.arguments().size() < 2)
        return false;
    // The parameters stay empty because a plain session has no cipher settings to pass on.
    const Secret password{session.arguments().at(1).value<QDBusObjectPath>(),
                          {},
                          QByteArray("tamrel-test\n"),
                          QStringLiteral("text/plain")};
    // Sending a Secret inside a QVariant works only once its D-Bus type is registered, which
    // initTestCase does before any test runs.
    const QDBusMessage reply = secretsCall(QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                                           QStringLiteral("UnlockWithMasterPassword"),
                                           {QVariant::fromValue(kDefaultCollection), QVariant::fromValue(password)});
    // The caller only sees false, so the service's own error text is logged here to explain a
    // failed unlock.
    if (reply.type() != QDBusMessage::ReplyMessage)
        qWarning("unlock: %s", qPrintable(reply.errorMessage()));
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

// Has to stand at global scope, outside the unnamed namespace that holds Secret, because the macro
// specialises a Qt template.
Q_DECLARE_METATYPE(Secret)

class TestSecureStoreCommands : public QObject
{
    Q_OBJECT

    // A service of its own, so parallel tests and the user's real entries never meet.
    const QString m_service = QStringLiteral("com.tamrel.desktop.test-%1").arg(QCoreApplication::applicationPid());
    HostCommands m_commands;
    // Initialised from m_service, so it must stay declared after it: members are constructed in
    // declaration order.
    SecureStoreCommands m_store{m_service};

    CommandResult run(const QString& name, const QJsonObject& arguments)
    {
        return invokeAndWait(m_commands, name, arguments);
    }

    // Works on an empty store too, since deleting an absent key counts as success. A failing
    // QVERIFY returns from this helper only, but still marks the running test as failed.
    void removeAll()
    {
        for (const QString& key :
             {QStringLiteral("session"), QStringLiteral("pin"), QStringLiteral("hello"), QStringLiteral("browsers")})
            QVERIFY(run(QStringLiteral("store_delete"), keyArgument(key)).ok);
    }

private Q_SLOTS:
    // Runs once, before the first init, whose removeAll already needs the commands registered.
    void initTestCase()
    {
        qDBusRegisterMetaType<Secret>();
        m_store.registerCommands(m_commands);
    }
    // Runs before every test and every data row, so each starts with no entries whatever the one
    // before left behind.
    void init() { removeAll(); }
    void cleanupTestCase() { removeAll(); }

    void refusals_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<QString>("error");

        const QString unknown = QStringLiteral("unknown key");
        const QString tooLarge = QStringLiteral("value too large");
        // Keys must match exactly: this row and the next show that neither case nor a trailing
        // space is forgiven.
        QTest::newRow("get with a capital") << "store_get" << keyArgument(QStringLiteral("Session")) << unknown;
        QTest::newRow("get with a space") << "store_get" << keyArgument(QStringLiteral("pin ")) << unknown;
        QTest::newRow("get of an empty key") << "store_get" << keyArgument(QString()) << unknown;
        QTest::newRow("set of another key")
            << "store_set" << setArguments(QStringLiteral("token"), QStringLiteral("x")) << unknown;
        QTest::newRow("delete of another key") << "store_delete" << keyArgument(QStringLiteral("HELLO")) << unknown;
        // Both the key and the size are wrong here, so the error that comes back shows which check
        // runs first.
        QTest::newRow("size tested before the key")
            << "store_set" << setArguments(QStringLiteral("bogus"), QString(2001, u'a')) << tooLarge;
        // 1000 two-byte characters and one more byte: the limit counts UTF-8 bytes, not characters.
        QTest::newRow("2001 bytes in 1001 characters")
            << "store_set" << setArguments(QStringLiteral("session"), QString(1000, u'é') + u'a') << tooLarge;
        QTest::newRow("missing key") << "store_get" << QJsonObject()
                                     << "invalid args `key` for command `store_get`: missing";
        // The key is a valid one, so only the number in place of a text can cause the refusal.
        QTest::newRow("value not a text")
            << "store_set" << QJsonObject{{QStringLiteral("key"), QStringLiteral("pin")}, {QStringLiteral("value"), 7}}
            << "invalid args `value` for command `store_set`: wrong type";
    }

    void refusals()
    {
        QFETCH(QString, command);
        QFETCH(QJsonObject, arguments);
        QFETCH(QString, error);

        const CommandResult result = run(command, arguments);
        QVERIFY(!result.ok);
        QCOMPARE(result.error, error);
    }

    void neverWrittenReadsNull_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("session") << "session";
        QTest::newRow("pin") << "pin";
        QTest::newRow("hello") << "hello";
    }

    void neverWrittenReadsNull()
    {
        QFETCH(QString, key);
        const CommandResult read = run(QStringLiteral("store_get"), keyArgument(key));
        QVERIFY2(read.ok, qPrintable(read.error));
        // Absence is a success with a null value, which lets a caller tell it from a failed read.
        QVERIFY(read.value.isNull());
        // Deleting what is not there succeeds too.
        const CommandResult removed = run(QStringLiteral("store_delete"), keyArgument(key));
        QVERIFY2(removed.ok, qPrintable(removed.error));
        QVERIFY(removed.value.isNull());
    }

    void writeReplaceAndDelete()
    {
        // Exactly 2000 bytes, with characters of one to four bytes.
        const QString value = QString(1000, u'é');
        // 1000 characters of two bytes each make 2000, the largest size accepted. Together with
        // the 2001-byte rows of refusals_data this pins the limit from both sides.
        QCOMPARE(value.toUtf8().size(), SecureStoreCommands::maxValueBytes);
        const CommandResult written = run(QStringLiteral("store_set"), setArguments(QStringLiteral("pin"), value));
        QVERIFY2(written.ok, qPrintable(written.error));
        QVERIFY(written.value.isNull());
        QCOMPARE(run(QStringLiteral("store_get"), keyArgument(QStringLiteral("pin"))).value.toString(), value);

        const QString replacement = QStringLiteral("{\"deviceId\":\"ü 🔑\"}");
        // Writing to a key that already has a value replaces it. The text mixes quotes, a two-byte
        // and a four-byte character, which must all come back unchanged.
        QVERIFY(run(QStringLiteral("store_set"), setArguments(QStringLiteral("pin"), replacement)).ok);
        QCOMPARE(run(QStringLiteral("store_get"), keyArgument(QStringLiteral("pin"))).value.toString(), replacement);

        // An oversized write leaves the entry as it was.
        QVERIFY(!run(QStringLiteral("store_set"), setArguments(QStringLiteral("pin"), QString(2001, u'x'))).ok);
        QCOMPARE(run(QStringLiteral("store_get"), keyArgument(QStringLiteral("pin"))).value.toString(), replacement);

        QVERIFY(run(QStringLiteral("store_delete"), keyArgument(QStringLiteral("pin"))).ok);
        QVERIFY(run(QStringLiteral("store_get"), keyArgument(QStringLiteral("pin"))).value.isNull());
    }

    void entriesAreSeparateAndOutliveTheService()
    {
        QVERIFY(run(QStringLiteral("store_set"), setArguments(QStringLiteral("session"), QStringLiteral("s"))).ok);
        QVERIFY(run(QStringLiteral("store_set"), setArguments(QStringLiteral("hello"), QStringLiteral("h"))).ok);
        // Only one of the two entries goes; the read of "hello" further down shows that the other
        // survived.
        QVERIFY(run(QStringLiteral("store_delete"), keyArgument(QStringLiteral("session"))).ok);
        QVERIFY(run(QStringLiteral("store_get"), keyArgument(QStringLiteral("session"))).value.isNull());

        // A fresh instance finds the entry in the keyring; another service does not.
        HostCommands commands;
        SecureStoreCommands same(m_service);
        same.registerCommands(commands);
        QCOMPARE(invokeAndWait(commands, QStringLiteral("store_get"), keyArgument(QStringLiteral("hello"))).value,
                 QJsonValue(QStringLiteral("h")));
        HostCommands otherCommands;
        // Same key, different service name: the name alone keeps the two sets of entries apart.
        SecureStoreCommands other(m_service + QStringLiteral(".other"));
        other.registerCommands(otherCommands);
        QVERIFY(invokeAndWait(otherCommands, QStringLiteral("store_get"), keyArgument(QStringLiteral("hello")))
                    .value.isNull());
    }

    void lockedKeyringIsAFailureNotAbsence()
    {
        QVERIFY(run(QStringLiteral("store_set"), setArguments(QStringLiteral("session"), QStringLiteral("kept"))).ok);
        QVERIFY(lockDefaultCollection());
        // The results are only collected while the keyring is locked and compared after the
        // unlock. A failing check returns at once, and would otherwise leave the keyring locked
        // for the following tests and the cleanup.
        const CommandResult read = run(QStringLiteral("store_get"), keyArgument(QStringLiteral("session")));
        const CommandResult removed = run(QStringLiteral("store_delete"), keyArgument(QStringLiteral("session")));
        const CommandResult written =
            run(QStringLiteral("store_set"), setArguments(QStringLiteral("pin"), QStringLiteral("x")));
        // An entry that never existed is still just absent.
        const CommandResult missing = run(QStringLiteral("store_get"), keyArgument(QStringLiteral("hello")));
        QVERIFY(unlockDefaultCollection());

        QVERIFY(!read.ok);
        QCOMPARE(read.error, QStringLiteral("the keyring is locked"));
        QVERIFY(!removed.ok);
        QCOMPARE(removed.error, QStringLiteral("the keyring is locked"));
        QVERIFY(!written.ok);
        // Only some error text is required here, whereas the refused read and delete must give an
        // exact message.
        QVERIFY(!written.error.isEmpty());
        QVERIFY2(missing.ok, qPrintable(missing.error));
        QVERIFY(missing.value.isNull());
        // The value is still there after unlocking, so the refused delete removed nothing.
        QCOMPARE(run(QStringLiteral("store_get"), keyArgument(QStringLiteral("session"))).value,
                 QJsonValue(QStringLiteral("kept")));
    }

    void destroyedWhileAJobRuns_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QJsonObject>("arguments");
        QTest::newRow("get") << "store_get" << keyArgument(QStringLiteral("session"));
        QTest::newRow("set") << "store_set" << setArguments(QStringLiteral("session"), QStringLiteral("s"));
        QTest::newRow("delete") << "store_delete" << keyArgument(QStringLiteral("session"));
    }

    // A program that ends right after starting a command frees the commands while the Secret Service is
    // still answering; the answer must find nothing freed, and the orphaned command never replies.
    void destroyedWhileAJobRuns()
    {
        QFETCH(QString, command);
        QFETCH(QJsonObject, arguments);

        // Declared outside the block, so that even a wrongly late callback would write to a live
        // variable and be caught by the last check.
        bool replied = false;
        {
            HostCommands commands;
            // Destroyed before commands at the end of the block, in reverse order of declaration.
            SecureStoreCommands store(m_service);
            store.registerCommands(commands);
            commands.invoke(command, arguments, [&replied](const CommandResult&) { replied = true; });
            // Lets the job start, so the Secret Service has the request when the commands go away.
            QCoreApplication::sendPostedEvents();
        }
        // Jobs run one at a time, so a later command's reply comes after the orphaned job has started; the
        // short wait lets the rest of its answer arrive.
        QVERIFY(run(QStringLiteral("store_get"), keyArgument(QStringLiteral("pin"))).ok);
        QTest::qWait(300);
        // Checked only after the later command and the wait, when a stray reply would have had
        // time to arrive. An entry the "set" row may have written is deleted by the next
        // removeAll.
        QVERIFY(!replied);
    }
};

// Provides a QCoreApplication, which posted events and waiting need, without requiring a display.
QTEST_GUILESS_MAIN(TestSecureStoreCommands)
#include "TestSecureStoreCommands.moc"
