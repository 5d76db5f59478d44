#pragma once

#include "browserlink/BrowserCalls.h"

#include <QObject>
#include <QString>

#include <sys/types.h>

#include <memory>
#include <optional>

class QLocalServer;

namespace tamrel::browserlink {

class BrowserConnection;

// Serves the browser calls to the native-messaging host on the socket
// $XDG_RUNTIME_DIR/com.tamrel.desktop/browser.sock: the folder private to the user, and only peers running as
// `user` answered (others are dropped unanswered). One message at a time per connection, in frames of
// BrowserFrames. When the engine leaves "unlocked", calls waiting on it are answered with the state at once.
// Main thread only; `calls` and `engine` must outlive it.
class BrowserLinkServer : public QObject
{
    Q_OBJECT

public:
    static QString folderName();
    static QString socketName();

    BrowserLinkServer(BrowserCalls& calls, EnginePort& engine, uid_t user, QObject* parent = nullptr);
    ~BrowserLinkServer() override;

    // Listens in `runtimeDir`; an error text when the place is not private or already served.
    std::optional<QString> start(const QString& runtimeDir);
    QString socketPath() const { return m_path; }

private:
    void accept();

    BrowserCalls& m_calls;
    EnginePort& m_engine;
    uid_t m_user;
    QLocalServer* m_server = nullptr;
    QString m_path;
};

} // namespace tamrel::browserlink
