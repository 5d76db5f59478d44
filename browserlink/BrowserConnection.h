#pragma once

#include "browserlink/BrowserFrames.h"

#include <QObject>

class QLocalSocket;

namespace tamrel::browserlink {

class BrowserCalls;
class EnginePort;

// One connection of the native-messaging host: frames in, one call at a time, answers out. A frame that
// cannot be read ends the connection after its error answer. Deletes itself when the connection closes.
// Main thread only.
class BrowserConnection : public QObject
{
    Q_OBJECT

public:
    BrowserConnection(QLocalSocket* socket, BrowserCalls& calls, EnginePort& engine, QObject* parent = nullptr);

private:
    void readFrames();
    void process(MessageHead message);
    void write(QByteArray answer);
    void finish(QByteArray answer);
    void answerState();

    QLocalSocket* m_socket;
    BrowserCalls& m_calls;
    EnginePort& m_engine;
    FrameReader m_reader;
    // The call waiting for its answer, by its number among this connection's calls (0: none). A call
    // answered early (the vault locked meanwhile) is no longer waited for, and its late answer is dropped.
    quint64 m_waiting = 0;
    qint64 m_waitingId = 0;
    QString m_waitingCall;
    quint64 m_started = 0;
};

} // namespace tamrel::browserlink
