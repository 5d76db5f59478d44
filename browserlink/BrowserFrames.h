#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <variant>

namespace tamrel::browserlink {

// Both hops (browser to host, host to application) carry 4-byte little-endian lengths and a JSON object.
// The browsers accept at most 1 MiB towards them; we accept no more in the other direction either.
inline constexpr qsizetype kMaxFrameBytes = 1024 * 1024;
inline constexpr qsizetype kFrameHeaderBytes = 4;

// `json` behind its length, or nothing when it is longer than kMaxFrameBytes. Pure.
std::optional<QByteArray> encodeFrame(const QByteArray& json);

// Collects bytes as they arrive and hands out whole frames. What it has handed out or dropped is wiped
// from its buffer, so a secret in a message stays in memory no longer than its holder keeps it.
class FrameReader
{
public:
    enum class Next {
        NeedMore, // no whole frame yet
        Frame,    // one frame handed out
        TooLarge, // a length over the cap was announced: the stream cannot be read further
    };

    ~FrameReader();

    void append(const char* bytes, qsizetype size);
    Next next(QByteArray& frame);
    // Bytes held that belong to no whole frame yet.
    qsizetype pending() const { return m_buffer.size(); }
    void wipe();

private:
    QByteArray m_buffer;
};

// The parts of a message every hop checks before passing it on.
struct MessageHead
{
    qint64 id = 0;
    QString call;
    QJsonObject object; // the whole message
};

// Why a message was refused, with the id to answer it under (null when it had none usable).
struct MessageRefusal
{
    QJsonValue id;
    QString error; // "bad_request"
};

// `frame` read as a message: a JSON object with an integer "id" (within ±(2^53−1)), a non-empty "call" text,
// "args" an object when present and "pairing" an object when present. Pure.
std::variant<MessageHead, MessageRefusal> readMessage(const QByteArray& frame);

// {"id": id, "ok": false, "error": error} as compact JSON.
QByteArray errorAnswer(const QJsonValue& id, const QString& error);
// {"id": id, "ok": true, "result": result} as compact JSON.
QByteArray resultAnswer(qint64 id, const QJsonObject& result);

} // namespace tamrel::browserlink
