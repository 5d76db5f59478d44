/*
 * Turns the bytes of one HTTP/1.x answer, fed in pieces of whatever size, into a status and a
 * body. feed buffers them in m_pending and calls step, which moves through status line and headers
 * to a plain body or to the chunk cycle (size, data, end) and its trailers. A negative
 * m_contentLength means that no length is known. Complete and Failed are final. When the
 * connection ends, finish must be called, as only the close can complete a body without a length;
 * connectionReusable has its answer after that.
 */
#include "host/HttpAnswerParser.h"

#include <QList>

#include <cctype>

namespace tamrel::host {
namespace {

// A header section this long is no answer from our server; stop before it grows further.
constexpr qsizetype kHeaderSectionLimit = 64 * 1024;

// Needed before toInt and toLongLong, which would also accept a sign or surrounding spaces.
bool allDigits(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

HttpAnswerParser::HttpAnswerParser(qint64 limit) : m_limit(limit) {}

// Drops the partial body too, so a failed answer never passes for a short one. Returns the state
// so that callers can fail and return in one statement.
HttpAnswerParser::State HttpAnswerParser::fail(TransportFailure failure, QString error)
{
    m_state = State::Failed;
    m_failure = failure;
    m_error = std::move(error);
    m_pending.clear();
    m_body.clear();
    return m_state;
}

HttpAnswerParser::State HttpAnswerParser::feed(QByteArrayView bytes)
{
    if (m_state != State::Incomplete) {
        // Later bytes change nothing in the result, but they rule out reusing the connection.
        m_bytesAfterAnswer = m_bytesAfterAnswer || !bytes.isEmpty();
        return m_state;
    }
    // Counts everything received, including headers and chunk framing, so the body has to stay
    // somewhat below the limit.
    m_received += bytes.size();
    if (m_received > m_limit)
        return fail(TransportFailure::TooLarge, QStringLiteral("the answer is larger than %1 bytes").arg(m_limit));
    // Body bytes of a known length go straight to the body, which was sized for them; only the framing
    // passes through m_pending. A large answer is then copied once, not three times.
    if (m_phase == Phase::Body && m_contentLength >= 0 && m_pending.isEmpty()) {
        // With a length of 10 and 7 bytes held, a piece of 5 gives 3 to the body; the other 2 only
        // set m_bytesAfterAnswer.
        const qsizetype take = qsizetype(qMin<qint64>(m_contentLength - m_body.size(), bytes.size()));
        m_body.append(bytes.first(take));
        if (m_body.size() == m_contentLength) {
            m_phase = Phase::Done;
            m_state = State::Complete;
            m_bytesAfterAnswer = take < bytes.size();
        }
        return m_state;
    }
    m_pending.append(bytes);
    // One piece may hold several lines or chunks, so this goes on until a step neither consumes a
    // byte nor changes the phase.
    while (m_state == State::Incomplete) {
        const qsizetype before = m_pending.size();
        const Phase phase = m_phase;
        step();
        if (m_pending.size() == before && m_phase == phase)
            break; // waiting for more bytes
    }
    if (m_state == State::Complete) {
        m_bytesAfterAnswer = !m_pending.isEmpty();
        m_pending.clear();
    }
    return m_state;
}

// An HTTP/1.0 answer is never reusable here. Surplus bytes forbid reuse because they would be read
// as the start of the next answer.
bool HttpAnswerParser::connectionReusable() const
{
    return m_state == State::Complete && m_http11 && !m_asksToClose && !m_endedByClose && !m_bytesAfterAnswer;
}

HttpAnswerParser::State HttpAnswerParser::finish()
{
    if (m_state != State::Incomplete)
        return m_state;
    // Without a length the close is the regular end, even of an empty body. With 7 of 10 bytes, or
    // before the last chunk's trailers end, it is a failure.
    if (m_phase == Phase::Body && m_contentLength < 0 && !m_chunked) {
        m_body.append(m_pending);
        m_pending.clear();
        m_phase = Phase::Done;
        m_state = State::Complete;
        m_endedByClose = true;
        return m_state;
    }
    return fail(TransportFailure::Dropped, QStringLiteral("the connection closed before the whole answer arrived"));
}

// Leaves m_pending alone until a line feed has arrived, so a line split over several pieces is
// read whole. A bare line feed ends a line as well as CR LF does.
bool HttpAnswerParser::takeLine(QByteArray* line)
{
    const qsizetype end = m_pending.indexOf('\n');
    if (end < 0)
        return false;
    *line = m_pending.left(end);
    if (line->endsWith('\r'))
        line->chop(1);
    m_pending.remove(0, end + 1);
    return true;
}

HttpAnswerParser::State HttpAnswerParser::step()
{
    QByteArray line;
    switch (m_phase) {
    case Phase::StatusLine:
    case Phase::Headers:
        if (!takeLine(&line)) {
            // The unfinished line counts too; otherwise a line that never ends would escape this
            // limit. m_headerBytes runs on through interim answers, so a long series of them also
            // ends here.
            if (m_headerBytes + m_pending.size() > kHeaderSectionLimit)
                return fail(TransportFailure::Malformed, QStringLiteral("the answer's header section is too long"));
            return m_state;
        }
        m_headerBytes += line.size() + 1;
        if (m_headerBytes > kHeaderSectionLimit)
            return fail(TransportFailure::Malformed, QStringLiteral("the answer's header section is too long"));
        return m_phase == Phase::StatusLine ? readStatusLine(line) : readHeader(line);
    case Phase::Body: {
        if (m_contentLength < 0) { // runs to the end of the connection
            m_body.append(m_pending);
            m_pending.clear();
            return m_state;
        }
        // Reached when body bytes came in the same piece as the end of the headers.
        const qsizetype take = qsizetype(qMin<qint64>(m_contentLength - m_body.size(), m_pending.size()));
        m_body.append(QByteArrayView(m_pending).first(take));
        m_pending.remove(0, take);
        if (m_body.size() == m_contentLength) {
            m_phase = Phase::Done;
            m_state = State::Complete;
        }
        return m_state;
    }
    case Phase::ChunkSize:
        if (!takeLine(&line)) {
            if (m_pending.size() > 1024)
                return fail(TransportFailure::Malformed, QStringLiteral("unreadable chunk size"));
            return m_state;
        }
        return readChunkSize(line);
    case Phase::ChunkData: {
        // A chunk of 5 with 3 bytes at hand leaves m_chunkLeft at 2 and stays in this phase.
        const qsizetype take = qsizetype(qMin<qint64>(m_chunkLeft, m_pending.size()));
        m_body.append(QByteArrayView(m_pending).first(take));
        m_pending.remove(0, take);
        m_chunkLeft -= take;
        if (m_chunkLeft == 0)
            m_phase = Phase::ChunkEnd;
        return m_state;
    }
    case Phase::ChunkEnd:
        if (!takeLine(&line))
            return m_state;
        // The data must be followed directly by a line end; anything else means the announced size
        // was wrong.
        if (!line.isEmpty())
            return fail(TransportFailure::Malformed, QStringLiteral("a chunk is longer than its size"));
        m_phase = Phase::ChunkSize;
        return m_state;
    case Phase::Trailers:
        // Trailer lines are consumed and dropped; the blank one ends the answer.
        if (!takeLine(&line))
            return m_state;
        if (line.isEmpty()) {
            m_phase = Phase::Done;
            m_state = State::Complete;
        }
        return m_state;
    case Phase::Done:
        break;
    }
    return m_state;
}

HttpAnswerParser::State HttpAnswerParser::readStatusLine(const QByteArray& line)
{
    // "HTTP/1.1 200 OK"; the reason phrase is optional and ignored.
    const QList<QByteArray> parts = line.split(' ');
    // A doubled space makes the second part empty, so such a line is refused.
    if (parts.size() < 2 || !(parts[0] == "HTTP/1.1" || parts[0] == "HTTP/1.0") || parts[1].size() != 3 ||
        !allDigits(parts[1]))
        return fail(TransportFailure::Malformed, QStringLiteral("not an HTTP answer"));
    m_status = parts[1].toInt();
    m_http11 = parts[0] == "HTTP/1.1";
    if (m_status < 100)
        return fail(TransportFailure::Malformed, QStringLiteral("not an HTTP status"));
    if (m_status == 101)
        return fail(TransportFailure::Malformed, QStringLiteral("protocol switch refused"));
    // Forgets the framing headers of an interim answer, which must not apply to the one that
    // follows.
    m_contentLength = -1;
    m_chunked = false;
    m_phase = Phase::Headers;
    return m_state;
}

HttpAnswerParser::State HttpAnswerParser::readHeader(const QByteArray& line)
{
    if (line.isEmpty())
        return endOfHeaders();
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return fail(TransportFailure::Malformed, QStringLiteral("unreadable header line"));
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-length") {
        // 18 digits always fit a qint64, so the conversion cannot overflow.
        if (!allDigits(value) || value.size() > 18)
            return fail(TransportFailure::Malformed, QStringLiteral("unreadable Content-Length"));
        const qint64 length = value.toLongLong();
        // Two different lengths leave the end of the answer open to interpretation.
        if (m_contentLength >= 0 && m_contentLength != length)
            return fail(TransportFailure::Malformed, QStringLiteral("conflicting Content-Length headers"));
        m_contentLength = length;
        // Refuses before any of the body is stored or reserved.
        if (length > m_limit)
            return fail(TransportFailure::TooLarge,
                        QStringLiteral("the answer announces %1 bytes, more than %2").arg(length).arg(m_limit));
    } else if (name == "transfer-encoding") {
        // Only chunked framing is ever asked of a server that gets no Accept-Encoding.
        if (value.toLower() != "chunked")
            return fail(TransportFailure::Malformed,
                        QStringLiteral("unsupported transfer coding %1").arg(QString::fromLatin1(value)));
        m_chunked = true;
    } else if (name == "connection") {
        // The value is a list: "keep-alive, Close" asks to close.
        for (const QByteArray& option : value.split(','))
            m_asksToClose = m_asksToClose || option.trimmed().toLower() == "close";
    }
    return m_state;
}

HttpAnswerParser::State HttpAnswerParser::endOfHeaders()
{
    if (m_status < 200) {
        // An interim answer ("100 Continue"); the real one follows.
        m_phase = Phase::StatusLine;
        return m_state;
    }
    // 204 and 304 have no body, whatever length their headers give.
    if (m_status == 204 || m_status == 304 || (!m_chunked && m_contentLength == 0)) {
        m_phase = Phase::Done;
        m_state = State::Complete;
        return m_state;
    }
    if (m_chunked) {
        // Chunked framing takes precedence over a Content-Length sent beside it.
        m_contentLength = -1;
        m_phase = Phase::ChunkSize;
        return m_state;
    }
    m_phase = Phase::Body;
    // The length is within the limit (readHeader); pages the body never fills are never touched.
    if (m_contentLength > 0)
        m_body.reserve(qsizetype(m_contentLength));
    return m_state;
}

HttpAnswerParser::State HttpAnswerParser::readChunkSize(const QByteArray& line)
{
    // "1a;name=x" is cut to "1a", a chunk of 26 bytes.
    QByteArray size = line;
    const qsizetype extension = size.indexOf(';');
    if (extension >= 0)
        size.truncate(extension);
    size = size.trimmed();
    // 15 hex digits stay below 2^60, so neither the conversion nor the sum with the body size can
    // overflow. The digit check also refuses a sign or "0x", which toLongLong would accept.
    bool ok = !size.isEmpty() && size.size() <= 15;
    for (const char c : std::as_const(size))
        ok = ok && std::isxdigit(static_cast<unsigned char>(c));
    const qint64 length = ok ? size.toLongLong(&ok, 16) : -1;
    if (!ok || length < 0)
        return fail(TransportFailure::Malformed, QStringLiteral("unreadable chunk size"));
    if (length == 0) {
        m_phase = Phase::Trailers;
        return m_state;
    }
    // Judges the announced size before its data arrives: with a limit of 100 and 90 bytes held, a
    // chunk of 20 fails here.
    if (m_body.size() + length > m_limit)
        return fail(TransportFailure::TooLarge, QStringLiteral("the answer is larger than %1 bytes").arg(m_limit));
    m_chunkLeft = length;
    m_phase = Phase::ChunkData;
    return m_state;
}

} // namespace tamrel::host
