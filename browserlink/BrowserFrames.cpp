/*
 * Builds and splits length-prefixed frames and checks the JSON messages inside them. A stream goes
 * through FrameReader, whose whole frames go to readMessage; answers are built as JSON first and
 * framed by encodeFrame. Message bytes are wiped wherever the buffer moves, shrinks or goes away.
 */
#include "browserlink/BrowserFrames.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <cstring>

namespace tamrel::browserlink {
namespace {

// Beyond this a double skips integers: 2^53 + 1 would read as 2^53, and an answer would carry the
// wrong id.
constexpr double kMaxSafeInteger = 9007199254740991.0;

// data() detaches a shared array, so the old bytes are wiped only if no other QByteArray shares
// them.
void wipeArray(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        ::explicit_bzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

// The buffer must hold at least four bytes. Unsigned bytes keep values from 0x80 up from being
// sign-extended; 2C 01 00 00 gives 300.
quint32 readLength(const QByteArray& buffer)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.constData());
    return quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 | quint32(bytes[3]) << 24;
}

} // namespace

std::optional<QByteArray> encodeFrame(const QByteArray& json)
{
    if (json.size() > kMaxFrameBytes)
        return std::nullopt;
    const auto length = quint32(json.size());
    QByteArray frame;
    frame.reserve(kFrameHeaderBytes + json.size());
    for (int shift = 0; shift < 32; shift += 8)
        frame.append(char((length >> shift) & 0xff));
    frame.append(json);
    return frame;
}

FrameReader::~FrameReader()
{
    wipe();
}

void FrameReader::append(const char* bytes, qsizetype size)
{
    // Growing would leave a copy of the old contents behind, unwiped: make room by hand.
    if (m_buffer.capacity() < m_buffer.size() + size) {
        QByteArray larger;
        // At least doubles, so many small appends cause few moves: with capacity 100, 90 bytes
        // held and 50 coming, it reserves 200.
        larger.reserve(std::max(m_buffer.size() + size, 2 * m_buffer.capacity()));
        larger.append(m_buffer);
        wipeArray(m_buffer);
        m_buffer = std::move(larger);
    }
    m_buffer.append(bytes, size);
}

// Hands out at most one frame per call; further whole frames stay buffered for the next one.
FrameReader::Next FrameReader::next(QByteArray& frame)
{
    if (m_buffer.size() < kFrameHeaderBytes)
        return Next::NeedMore;
    const quint32 length = readLength(m_buffer);
    // Judged from the header alone, so an oversized message is refused before its body is
    // collected.
    if (length > quint32(kMaxFrameBytes)) {
        wipe();
        return Next::TooLarge;
    }
    const qsizetype end = kFrameHeaderBytes + qsizetype(length);
    if (m_buffer.size() < end)
        return Next::NeedMore;
    frame = m_buffer.mid(kFrameHeaderBytes, length);
    // The rest moves to the front and the freed tail is wiped.
    const qsizetype rest = m_buffer.size() - end;
    // The ranges may overlap, hence memmove. With 25 bytes held and a length of 6, end is 10: the
    // last 15 bytes move to the front and the 10 after them are zeroed.
    std::memmove(m_buffer.data(), m_buffer.constData() + end, size_t(rest));
    ::explicit_bzero(m_buffer.data() + rest, size_t(end));
    m_buffer.truncate(rest);
    return Next::Frame;
}

void FrameReader::wipe()
{
    wipeArray(m_buffer);
}

std::variant<MessageHead, MessageRefusal> readMessage(const QByteArray& frame)
{
    const QString bad = QStringLiteral("bad_request");
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(frame, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return MessageRefusal{QJsonValue::Null, bad};
    MessageHead head;
    head.object = document.object();
    const QJsonValue id = head.object.value(QStringLiteral("id"));
    const double number = id.toDouble(std::nan(""));
    // An id of "7" or 1.5 is refused under null, as it cannot be echoed as an integer.
    if (!id.isDouble() || !std::isfinite(number) || std::trunc(number) != number || std::abs(number) > kMaxSafeInteger)
        return MessageRefusal{QJsonValue::Null, bad};
    head.id = qint64(number);
    const QJsonValue call = head.object.value(QStringLiteral("call"));
    const QJsonValue args = head.object.value(QStringLiteral("args"));
    const QJsonValue pairing = head.object.value(QStringLiteral("pairing"));
    // The id is known to be good by now, so the refusal carries it.
    if (!call.isString() || call.toString().isEmpty() || (!args.isUndefined() && !args.isObject()) ||
        (!pairing.isUndefined() && !pairing.isObject()))
        return MessageRefusal{double(head.id), bad};
    head.call = call.toString();
    return head;
}

QByteArray errorAnswer(const QJsonValue& id, const QString& error)
{
    const QJsonObject answer{
        {QStringLiteral("id"), id}, {QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

QByteArray resultAnswer(qint64 id, const QJsonObject& result)
{
    const QJsonObject answer{
        {QStringLiteral("id"), double(id)}, {QStringLiteral("ok"), true}, {QStringLiteral("result"), result}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

} // namespace tamrel::browserlink
