#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace tamrel::host {

// Keeps one running instance per user: the first process listens on a local socket, a later one hands
// over to it and ends. Only the same user can connect. Main thread only.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // `name`: the socket's name; serverName() gives the application's own.
    explicit SingleInstance(QString name = serverName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Claim {
        Running,    // this process is now the running instance (listening)
        HandedOver, // another instance took the request to show itself; this process should end
        Failed,     // neither: no instance answered and the socket cannot be created
    };
    // Blocks for at most about a second; call before the event loop runs. Again after Running: Running.
    Claim claim();

    // The application's socket: the identifier and the user id, in $XDG_RUNTIME_DIR when there is one.
    static QString serverName();

Q_SIGNALS:
    // On the running instance: a later launch asked for the window.
    void activated();

private:
    void accept();

    QString m_name;
    QLocalServer* m_server = nullptr;
};

} // namespace tamrel::host
