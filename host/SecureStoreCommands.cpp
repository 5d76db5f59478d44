#include "host/SecureStoreCommands.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QStringDecoder>

#include <qt6keychain/keychain.h>

namespace tamrel::host {
namespace {

Q_LOGGING_CATEGORY(lcHost, "tamrel.host")

const QString kKey = QStringLiteral("key");
const QString kValue = QStringLiteral("value");

// Exact comparison: "Session" or "session " are refused like any other name.
bool isKnownKey(const QString& key)
{
    return key == QStringLiteral("session") || key == QStringLiteral("pin") || key == QStringLiteral("hello") ||
           key == QStringLiteral("browsers");
}

CommandResult unknownKey()
{
    return CommandResult::failure(QStringLiteral("unknown key"));
}

CommandResult jobFailure(const QKeychain::Job& job)
{
    QString message = job.errorString();
    if (message.isEmpty())
        message = QStringLiteral("the credential store failed (error %1)").arg(static_cast<int>(job.error()));
    qCWarning(lcHost) << "the credential store job for" << job.key() << "failed:" << message;
    return CommandResult::failure(message);
}

// The credential store calls its job back when it answers, which may be after these commands are gone (a
// program ending, a Secret Service that takes its time). So a job belongs to no one here: it deletes itself
// once it has finished, and its `finished` reaches these commands only while they exist.
template <typename Job> Job* orphanSafe(Job* job)
{
    job->setAutoDelete(true);
    return job;
}

CommandResult lockedKeyring()
{
    return CommandResult::failure(QStringLiteral("the keyring is locked"));
}

// A locked Secret Service collection hides its items: a read answers "not found" and a delete answers
// success without deleting. Asking the service which matching items are locked tells the two apart, so a
// locked keyring is reported as a failure instead of as an absent entry. Any failure of the question (no
// Secret Service, a backend without it) leaves the credential store's own answer standing.
void whenLocked(QObject* context, const QString& service, const QString& key, std::function<void(bool)> then)
{
    QDBusMessage search = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    static const QMetaType registered = qDBusRegisterMetaType<QMap<QString, QString>>();
    Q_UNUSED(registered)
    // The attributes under which QtKeychain files its items.
    QMap<QString, QString> attributes{{QStringLiteral("user"), key}, {QStringLiteral("server"), service}};
    search << QVariant::fromValue(attributes);
    constexpr int timeoutMs = 3000; // a service that never answers must not hold the command for 25 s
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(search, timeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [then = std::move(then)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> reply = *finished;
                         if (reply.isError())
                             qCWarning(lcHost) << "asking the Secret Service whether the entry is locked failed:"
                                               << reply.error().message();
                         then(!reply.isError() && !reply.argumentAt<1>().isEmpty());
                     });
}

} // namespace

SecureStoreCommands::SecureStoreCommands(QString service, QObject* parent)
    : QObject(parent), m_service(std::move(service))
{}

void SecureStoreCommands::registerCommands(HostCommands& commands)
{
    using Type = HostCommands::ArgumentType;
    commands.addDeferred(QStringLiteral("store_get"), {{kKey, Type::Text}},
                         [this](const QJsonObject& arguments, HostCommands::Reply reply) {
                             get(arguments.value(kKey).toString(), std::move(reply));
                         });
    commands.addDeferred(QStringLiteral("store_set"), {{kKey, Type::Text}, {kValue, Type::Text}},
                         [this](const QJsonObject& arguments, HostCommands::Reply reply) {
                             set(arguments.value(kKey).toString(), arguments.value(kValue).toString(),
                                 std::move(reply));
                         });
    commands.addDeferred(QStringLiteral("store_delete"), {{kKey, Type::Text}},
                         [this](const QJsonObject& arguments, HostCommands::Reply reply) {
                             remove(arguments.value(kKey).toString(), std::move(reply));
                         });
}

void SecureStoreCommands::get(const QString& key, HostCommands::Reply reply)
{
    if (!isKnownKey(key)) {
        reply(unknownKey());
        return;
    }
    auto* job = orphanSafe(new QKeychain::ReadPasswordJob(m_service));
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [this, job, key, reply = std::move(reply)] {
        if (job->error() == QKeychain::EntryNotFound) {
            whenLocked(this, m_service, key,
                       [reply](bool locked) { reply(locked ? lockedKeyring() : CommandResult::success()); });
            return;
        }
        if (job->error() != QKeychain::NoError) {
            reply(jobFailure(*job));
            return;
        }
        // The raw bytes, decoded strictly: a lossy decoding would hand the page a different value.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(job->binaryData());
        if (decoder.hasError())
            reply(CommandResult::failure(QStringLiteral("the stored value is not valid UTF-8")));
        else
            reply(CommandResult::success(text));
    });
    job->start();
}

void SecureStoreCommands::set(const QString& key, const QString& value, HostCommands::Reply reply)
{
    // The size comes before the key, so an oversized value is reported as such whatever its key.
    if (value.toUtf8().size() > maxValueBytes) {
        reply(CommandResult::failure(QStringLiteral("value too large")));
        return;
    }
    if (!isKnownKey(key)) {
        reply(unknownKey());
        return;
    }
    auto* job = orphanSafe(new QKeychain::WritePasswordJob(m_service));
    job->setKey(key);
    job->setTextData(value);
    connect(job, &QKeychain::Job::finished, this, [job, reply = std::move(reply)] {
        reply(job->error() == QKeychain::NoError ? CommandResult::success() : jobFailure(*job));
    });
    job->start();
}

void SecureStoreCommands::remove(const QString& key, HostCommands::Reply reply)
{
    if (!isKnownKey(key)) {
        reply(unknownKey());
        return;
    }
    auto* job = orphanSafe(new QKeychain::DeletePasswordJob(m_service));
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [this, job, key, reply = std::move(reply)] {
        // Deleting what is not there is success: the entry is gone either way, unless it is only hidden.
        if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
            reply(jobFailure(*job));
            return;
        }
        whenLocked(this, m_service, key,
                   [reply](bool locked) { reply(locked ? lockedKeyring() : CommandResult::success()); });
    });
    job->start();
}

} // namespace tamrel::host

#include "moc_SecureStoreCommands.cpp"
