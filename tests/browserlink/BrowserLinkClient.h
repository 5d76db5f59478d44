#pragma once

#include "browserlink/BrowserFrames.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTest>

#include <optional>

namespace tamrel::test {

// The native-messaging host's side of the application's socket, driven from a test's event loop.
class BrowserLinkClient
{
public:
    explicit BrowserLinkClient(const QString& path)
    {
        QObject::connect(&m_socket, &QLocalSocket::readyRead, [this] {
            const QByteArray bytes = m_socket.readAll();
            m_reader.append(bytes.constData(), bytes.size());
        });
        m_socket.connectToServer(path);
        m_connected = m_socket.waitForConnected(2000);
    }

    bool connected() const { return m_connected; }

    void sendBytes(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    void send(const QJsonObject& message)
    {
        sendBytes(*browserlink::encodeFrame(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    }

    // The next answer, or nothing when the connection closed (or nothing came in `ms`).
    std::optional<QJsonObject> answer(int ms = 5000)
    {
        QByteArray frame;
        const bool got = QTest::qWaitFor(
            [&] {
                return m_reader.next(frame) == browserlink::FrameReader::Next::Frame ||
                       m_socket.state() != QLocalSocket::ConnectedState;
            },
            ms);
        // Bytes that came with the close are still in the socket.
        if (frame.isNull() && m_socket.bytesAvailable() > 0) {
            const QByteArray bytes = m_socket.readAll();
            m_reader.append(bytes.constData(), bytes.size());
            m_reader.next(frame);
        }
        if (!got || frame.isNull())
            return std::nullopt;
        return QJsonDocument::fromJson(frame).object();
    }

    // Whether the application closed the connection within `ms`.
    bool closes(int ms = 5000)
    {
        return QTest::qWaitFor([&] { return m_socket.state() == QLocalSocket::UnconnectedState; }, ms);
    }

private:
    QLocalSocket m_socket;
    browserlink::FrameReader m_reader;
    bool m_connected = false;
};

} // namespace tamrel::test
