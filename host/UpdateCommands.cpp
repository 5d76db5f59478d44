/*
 * Answers the update commands by chaining asynchronous HTTP requests to the Updater, which does
 * the work that needs no network. Both commands start with check, which fetches the manifest and
 * has it read; update_install goes on to fetch the archive and passes it to a pool thread. fetch
 * reduces every transfer to an error text, a status and a body, so its callers test them in that
 * order. The Updater is shared and const, which lets the pool thread use it while the main thread
 * carries on.
 */
#include "host/UpdateCommands.h"

#include "host/CommandResult.h"
#include "host/HostEvents.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QThreadPool>
#include <QVariant>

namespace tamrel::host {
namespace {

// 1 MiB, that is 1,048,576 bytes. fetch gives up only above the limit, so a manifest of exactly
// this size still passes.
constexpr qint64 kManifestLimit = 1 << 20;
// The whole download is held in memory for the signature check; a release tree is far smaller.
constexpr qint64 kDownloadLimit = qint64(512) << 20;
// Without progress for this long a transfer is given up (the timer restarts with every byte received).
constexpr int kStallTimeoutMs = 60'000;

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// Only at shutdown: the commands outlived their updater.
QString goneText()
{
    return QStringLiteral("the updater is no longer available");
}

} // namespace

UpdateCommands::UpdateCommands(HostEvents& events, Updater::Settings settings, QObject* parent)
    : QObject(parent), m_events(events), m_updater(std::make_shared<const Updater>(std::move(settings)))
{}

void UpdateCommands::registerCommands(HostCommands& commands)
{
    const QPointer<UpdateCommands> self(this);
    // The handler captures a QPointer because the registered command can be called after this
    // object is gone; the pointer is then null and the caller still gets an answer.
    commands.addDeferred(QStringLiteral("update_check"), {}, [self](const QJsonObject&, HostCommands::Reply reply) {
        if (!self) {
            reply(CommandResult::failure(goneText()));
            return;
        }
        self->check([reply](Updater::ManifestResult result) {
            if (!result.error.isEmpty()) {
                reply(CommandResult::failure(result.error));
            } else if (!result.release) {
                reply(CommandResult::success());
            } else {
                // A null text means the manifest had no notes and becomes JSON null, while an
                // empty but non-null text stays a string.
                const QString& notes = result.release->notes;
                reply(CommandResult::success(QJsonObject{
                    {QStringLiteral("version"), result.release->version},
                    {QStringLiteral("notes"), notes.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(notes)}}));
            }
        });
    });
    commands.addDeferred(QStringLiteral("update_install"), {}, [self](const QJsonObject&, HostCommands::Reply reply) {
        if (!self) {
            reply(CommandResult::failure(goneText()));
            return;
        }
        // `self` is not tested again here: check calls back either at once or from fetch's
        // finished handler, and that connection ends with this object.
        self->check([self, reply](Updater::ManifestResult result) {
            if (!result.error.isEmpty())
                reply(CommandResult::failure(result.error));
            else if (!result.release)
                reply(CommandResult::success(false));
            else
                self->install(*result.release, reply); // answers only on failure
        });
    });
}

// Calls `done` once the outcome is known, which is before check returns when the configuration is
// unusable. A 204 gives a result with neither error nor release, so update_check answers null and
// update_install answers false.
void UpdateCommands::check(CheckDone done)
{
    if (const QString error = m_updater->configurationError(); !error.isEmpty()) {
        done({error, std::nullopt});
        return;
    }
    fetch(m_updater->manifestUrl(), QByteArrayLiteral("application/json"), kManifestLimit,
          [updater = m_updater, done](const QString& error, int status, const QByteArray& body) {
              if (!error.isEmpty())
                  done({error, std::nullopt});
              else if (status == 204)
                  done({});
              else if (!isSuccess(status))
                  done({QStringLiteral("Update check request failed with status: %1").arg(status), std::nullopt});
              else
                  done(updater->readManifest(body));
          });
}

// `release` is only valid during this call, so the signature is copied into the callback that runs
// after the download.
void UpdateCommands::install(const Updater::Release& release, const HostCommands::Reply& reply)
{
    // The vault locks before anything is downloaded and stays locked if a later step fails.
    m_events.emitLock(QStringLiteral("update"));
    fetch(release.url, QByteArrayLiteral("application/octet-stream"), kDownloadLimit,
          [updater = m_updater, signature = release.signature, reply](const QString& error, int status,
                                                                      const QByteArray& body) {
              if (!error.isEmpty()) {
                  reply(CommandResult::failure(error));
                  return;
              }
              if (!isSuccess(status)) {
                  reply(CommandResult::failure(QStringLiteral("Download request failed with status: %1").arg(status)));
                  return;
              }
              // Hashing, verifying and unpacking a release takes long enough to freeze the window.
              QThreadPool::globalInstance()->start([updater, signature, reply, body] {
                  const QString failure = updater->install(body, signature);
                  // Brings the outcome back to the main thread, where `reply` and the restart
                  // function belong. The application object is the target, not this one, because
                  // this object may be destroyed while the pool thread is still installing.
                  QMetaObject::invokeMethod(
                      QCoreApplication::instance(),
                      [updater, failure, reply] {
                          if (!failure.isEmpty())
                              reply(CommandResult::failure(failure));
                          else if (updater->settings().restart)
                              updater->settings().restart(); // the page gets no answer: the process restarts
                      },
                      Qt::QueuedConnection);
              });
          });
}

// Calls `done` with one of three outcomes: an error text; no error and a non-2xx status with an
// empty body; or no error, a 2xx status and the whole body. The status is 0 when no HTTP answer
// came or the size limit was passed.
void UpdateCommands::fetch(const QUrl& url, const QByteArray& accept, qint64 maximumSize, Fetched done)
{
    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("Accept"), accept);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(kStallTimeoutMs);
    // Works on a copy of the default configuration, so the extra certificates count for this
    // request only and add to the default ones.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(m_updater->settings().extraCaCertificates);
    request.setSslConfiguration(tls);

    QNetworkReply* reply = m_network.get(request);
    // Shared by the two handlers below, so that finished can tell an abort over the size limit
    // from other failures.
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [reply, maximumSize, tooLarge](qint64 received, qint64 total) {
                // `total` is -1 while the length is unknown, so the received count has to enforce
                // the limit then. A declared length over the limit stops the transfer early. The
                // flag is set before abort(), because abort() emits finished before it returns.
                if (received > maximumSize || total > maximumSize) {
                    *tooLarge = true;
                    reply->abort();
                }
            });
    connect(reply, &QNetworkReply::finished, this, [reply, tooLarge, done = std::move(done)] {
        reply->deleteLater();
        if (*tooLarge) {
            done(QStringLiteral("the update server's answer is too large"), 0, {});
            return;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            done(reply->errorString(), 0, {});
            return;
        }
        // Must come before the error test: Qt also reports a status such as 404 as a reply error,
        // and the callers word their own message from the status.
        if (!isSuccess(status.toInt())) {
            done({}, status.toInt(), {});
            return;
        }
        // A 2xx status arrives with the headers, so the transfer can still have failed while the
        // body was being received.
        if (reply->error() != QNetworkReply::NoError) {
            done(reply->errorString(), status.toInt(), {});
            return;
        }
        const QByteArray body = reply->readAll();
        // The length header counts the encoded bytes when the body arrived compressed.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // For example, a declared length of 1000 with a body of 900 bytes is refused as
        // incomplete.
        if (length.isValid() && !reply->hasRawHeader(QByteArrayLiteral("Content-Encoding")) &&
            length.toLongLong() != body.size()) {
            done(QStringLiteral("the update server's answer is incomplete"), status.toInt(), {});
            return;
        }
        done({}, status.toInt(), body);
    });
}

} // namespace tamrel::host

#include "moc_UpdateCommands.cpp"
