/*
 * Runs one socket as a loop: arriving bytes are buffered, one frame becomes a call, and its answer
 * lets the next frame be read. m_waiting holds the loop while a call runs and marks whose answer
 * is still wanted. When the engine leaves the unlocked state, a waiting call that needs it is
 * answered at once with the state's word.
 */
#include "browserlink/BrowserConnection.h"

#include "browserlink/BrowserCalls.h"
#include "browserlink/EnginePort.h"
#include "crypto/SecretBytes.h"

#include <QLocalSocket>

#include <qcoro/qcorotask.h>

namespace tamrel::browserlink {

BrowserConnection::BrowserConnection(QLocalSocket* socket, BrowserCalls& calls, EnginePort& engine, QObject* parent)
    : QObject(parent), m_socket(socket), m_calls(calls), m_engine(engine)
{
    m_socket->setParent(this);
    connect(m_socket, &QLocalSocket::readyRead, this, &BrowserConnection::readFrames);
    connect(m_socket, &QLocalSocket::disconnected, this, &QObject::deleteLater);
    connect(&m_engine, &EnginePort::leftUnlocked, this, &BrowserConnection::answerState);
    // Bytes that arrived before the connections above were made raise no new signal, so they are
    // read now.
    readFrames();
}

void BrowserConnection::readFrames()
{
    if (m_socket->bytesAvailable() > 0) {
        QByteArray bytes = m_socket->readAll();
        m_reader.append(bytes.constData(), bytes.size());
        crypto::wipeBytes(bytes);
    }
    // Bytes are buffered even during a call, but no frame is taken, so answers leave in the order
    // of the messages.
    if (m_waiting != 0)
        return;
    QByteArray frame;
    switch (m_reader.next(frame)) {
    case FrameReader::Next::NeedMore:
        return;
    case FrameReader::Next::TooLarge:
        finish(errorAnswer(QJsonValue::Null, QStringLiteral("too_large")));
        return;
    case FrameReader::Next::Frame:
        break;
    }
    std::variant<MessageHead, MessageRefusal> read = readMessage(frame);
    crypto::wipeBytes(frame);
    if (const auto* refusal = std::get_if<MessageRefusal>(&read)) {
        finish(errorAnswer(refusal->id, refusal->error));
        return;
    }
    process(std::get<MessageHead>(std::move(read)));
}

void BrowserConnection::process(MessageHead message)
{
    const quint64 number = ++m_started;
    // The id and call name are copied before the message is moved away.
    m_waiting = number;
    m_waitingId = message.id;
    m_waitingCall = message.call;
    QCoro::Task<CallAnswer> answering = m_calls.answer(std::move(message));
    QCoro::connect(std::move(answering), this, [this, number](CallAnswer answer) {
        // If call 3 was answered early and call 4 now waits, the late answer to 3 finds 4 here and
        // is dropped.
        if (m_waiting != number)
            return;
        // Must be cleared before readFrames, which otherwise stops at once.
        m_waiting = 0;
        if (auto* result = std::get_if<QJsonObject>(&answer))
            write(resultAnswer(m_waitingId, *result));
        else
            write(errorAnswer(double(m_waitingId), std::get<QString>(answer)));
        readFrames();
    });
}

void BrowserConnection::answerState()
{
    if (m_waiting == 0 || !BrowserCalls::needsUnlocked(m_waitingCall))
        return;
    m_waiting = 0;
    write(errorAnswer(double(m_waitingId), m_engine.stateWord()));
    readFrames();
}

void BrowserConnection::write(QByteArray answer)
{
    std::optional<QByteArray> frame = encodeFrame(answer);
    crypto::wipeBytes(answer);
    // The caller still gets an answer under its id when the real one exceeds the cap.
    if (!frame)
        frame = encodeFrame(errorAnswer(double(m_waitingId), QStringLiteral("too_large")));
    m_socket->write(*frame);
    crypto::wipeBytes(*frame);
}

void BrowserConnection::finish(QByteArray answer)
{
    write(std::move(answer));
    m_reader.wipe();
    m_socket->disconnectFromServer();
}

} // namespace tamrel::browserlink
