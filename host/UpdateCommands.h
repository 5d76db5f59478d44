#pragma once

#include "host/HostCommands.h"
#include "host/Updater.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkReply;
class QNetworkRequest;

namespace tamrel::host {

class HostEvents;

// The commands "update_check" and "update_install". Every call fetches the release manifest afresh over
// https; an install locks the vault ("tamrel://lock" with "update") before it downloads, verifies and
// installs off the main thread, then restarts through the settings' restart function. Network work runs on
// the main thread's event loop without blocking it. Main thread only.
class UpdateCommands : public QObject
{
    Q_OBJECT

public:
    // `events` must outlive this object.
    UpdateCommands(HostEvents& events, Updater::Settings settings, QObject* parent = nullptr);

    // "update_check" → null or {version, notes}; "update_install" → false, or no answer at all because the
    // application restarts; both fail with the updater's message (and the download's status text).
    void registerCommands(HostCommands& commands);

private:
    using CheckDone = std::function<void(Updater::ManifestResult)>;
    using Fetched = std::function<void(QString error, int status, QByteArray body)>;

    void check(CheckDone done);
    void install(const Updater::Release& release, const HostCommands::Reply& reply);
    void fetch(const QUrl& url, const QByteArray& accept, qint64 maximumSize, Fetched done);

    HostEvents& m_events;
    // Shared with the worker that verifies and installs, which may outlive this object at shutdown.
    std::shared_ptr<const Updater> m_updater;
    QNetworkAccessManager m_network;
};

} // namespace tamrel::host
