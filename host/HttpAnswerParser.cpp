/*
 * Turns the bytes of a connection into one HTTP answer with a state machine that keeps its place
 * between calls. feed hands the allowed bytes to consume, which takes one step in the current
 * phase and reports how many it used, until the answer is complete, failed or out of input. Lines
 * gather in m_line until their end arrives, then go to the reader for that phase, which picks the
 * next one. The headers decide how the body is framed; a body with no declared framing can only be
 * completed by finish.
 */
#include "host/HttpAnswerParser.h"

#include <QList>

#include <cctype>

namespace tamrel::host {
namespace {

// A header section this long is no answer from our server; stop before it grows further.
constexpr qsizetype kHeaderSectionLimit = 64 * 1024;
// A chunk-size line (with its extensions) or the line end after a chunk.
constexpr qsizetype kChunkLineLimit = 1024;

bool allDigits(QByteArrayView text)
{
    // Without this an empty Content-Length value would pass as a number.
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

HttpAnswerParser::HttpAnswerParser(qint64 limit) : m_limit(limit) {}

// Drops what was gathered, so body() is empty after a failure. The state alone stops the parser:
// feed takes nothing more once it is Failed, whatever the phase.
HttpAnswerParser::State HttpAnswerParser::fail(TransportFailure failure, QString error)
{
    m_state = State::Failed;
    m_failure = failure;
    m_error = std::move(error);
    m_line.clear();
    m_body.clear();
    return m_state;
}

HttpAnswerParser::State HttpAnswerParser::feed(QByteArrayView bytes)
{
    // Each byte is looked at once and only the bytes of the answer count against the limit, so the verdict
    // and the work do not depend on how the connection split them.
    while (m_state == State::Incomplete && !bytes.isEmpty()) {
        // Reached only with bytes left and the answer unfinished, so an answer of exactly m_limit
        // bytes still completes. Status line, headers and chunk framing count too, as do interim
        // answers.
        if (m_received >= m_limit)
            return fail(TransportFailure::TooLarge, QStringLiteral("the answer is larger than %1 bytes").arg(m_limit));
        const QByteArrayView allowed = bytes.first(qsizetype(qMin<qint64>(bytes.size(), m_limit - m_received)));
        // Each pass takes at least one byte or ends the Incomplete state, which is what makes this
        // loop end.
        const qsizetype used = consume(allowed);
        m_received += used;
        bytes = bytes.sliced(used);
    }
    // Also reached when a later call brings bytes after completion, as the loop is then skipped.
    if (m_state == State::Complete && !bytes.isEmpty())
        m_bytesAfterAnswer = true;
    return m_state;
}

bool HttpAnswerParser::connectionReusable() const
{
    return m_state == State::Complete && m_http11 && !m_asksToClose && !m_endedByClose && !m_bytesAfterAnswer;
}

HttpAnswerParser::State HttpAnswerParser::finish()
{
    if (m_state != State::Incomplete)
        return m_state;
    // Only here does the end of the connection mark the end of the body. With a Content-Length or
    // chunks, closing early means bytes are lacking.
    if (m_phase == Phase::Body && m_contentLength < 0 && !m_chunked) {
        complete();
        m_endedByClose = true;
        return m_state;
    }
    return fail(TransportFailure::Dropped, QStringLiteral("the connection closed before the whole answer arrived"));
}

qsizetype HttpAnswerParser::takeLine(QByteArrayView bytes, qsizetype cap, QByteArray* line)
{
    const qsizetype end = bytes.indexOf('\n');
    const qsizetype length = end < 0 ? bytes.size() : end;
    // Judged on the bytes so far, so a line over its cap fails at the same byte whole or split.
    if (m_line.size() + length > cap) {
        fail(TransportFailure::Malformed, m_lineTooLong);
        return 0;
    }
    m_line.append(bytes.first(length));
    // The unfinished line stays in m_line for the next call. A '\r' that arrives ahead of its '\n'
    // waits there too and is chopped when the line ends.
    if (end < 0)
        return bytes.size();
    *line = std::exchange(m_line, QByteArray());
    if (line->endsWith('\r'))
        line->chop(1);
    m_lineComplete = true;
    return end + 1;
}

qsizetype HttpAnswerParser::takeBody(QByteArrayView bytes, qint64 wanted)
{
    const qsizetype take = wanted < 0 ? bytes.size() : qsizetype(qMin<qint64>(wanted, bytes.size()));
    m_body.append(bytes.first(take));
    return take;
}

qsizetype HttpAnswerParser::consume(QByteArrayView bytes)
{
    QByteArray line;
    m_lineComplete = false;
    switch (m_phase) {
    case Phase::StatusLine:
    case Phase::Headers:
    case Phase::Trailers: {
        m_lineTooLong = m_phase == Phase::Trailers ? QStringLiteral("the answer's trailer section is too long")
                                                   : QStringLiteral("the answer's header section is too long");
        // Must be read before takeLine, which empties m_line when the line ends. If the 17 bytes
        // of "HTTP/1.1 200 OK" with CR LF arrive as 10 and 7, the first call counts nothing and
        // the second adds 10 + 7.
        const qsizetype before = m_line.size();
        const qsizetype used = takeLine(bytes, kHeaderSectionLimit - m_sectionBytes, &line);
        if (!m_lineComplete)
            return used;
        m_sectionBytes += before + used;
        if (m_phase == Phase::StatusLine)
            readStatusLine(line);
        else if (m_phase == Phase::Headers)
            readHeader(line);
        else if (line.isEmpty())
            complete();
        return used;
    }
    case Phase::Body: {
        // With a length of 10 and 4 bytes held, this asks for 6 and leaves the rest to feed. A
        // length of -1 takes everything and never equals the body size, so that body stays open
        // until finish.
        const qsizetype used = takeBody(bytes, m_contentLength < 0 ? -1 : m_contentLength - m_body.size());
        if (m_body.size() == m_contentLength)
            complete();
        return used;
    }
    case Phase::ChunkSize: {
        m_lineTooLong = QStringLiteral("unreadable chunk size");
        const qsizetype used = takeLine(bytes, kChunkLineLimit, &line);
        if (m_lineComplete)
            readChunkSize(line);
        return used;
    }
    case Phase::ChunkData: {
        const qsizetype used = takeBody(bytes, m_chunkLeft);
        m_chunkLeft -= used;
        if (m_chunkLeft == 0)
            m_phase = Phase::ChunkEnd;
        return used;
    }
    // After a chunk's data only an empty line may follow; any other text before the '\n' means the
    // size was wrong.
    case Phase::ChunkEnd: {
        m_lineTooLong = QStringLiteral("a chunk is longer than its size");
        const qsizetype used = takeLine(bytes, kChunkLineLimit, &line);
        if (!m_lineComplete)
            return used;
        if (!line.isEmpty())
            fail(TransportFailure::Malformed, m_lineTooLong);
        else
            m_phase = Phase::ChunkSize;
        return used;
    }
    case Phase::Done:
        break;
    }
    return 0;
}

void HttpAnswerParser::complete()
{
    m_phase = Phase::Done;
    m_state = State::Complete;
}

HttpAnswerParser::State HttpAnswerParser::readStatusLine(const QByteArray& line)
{
    // "HTTP/1.1 200 OK"; the reason phrase is optional and ignored.
    const QList<QByteArray> parts = line.split(' ');
    // Splitting at single spaces means a doubled space after the version gives an empty status and
    // is refused.
    if (parts.size() < 2 || !(parts[0] == "HTTP/1.1" || parts[0] == "HTTP/1.0") || parts[1].size() != 3 ||
        !allDigits(parts[1]))
        return fail(TransportFailure::Malformed, QStringLiteral("not an HTTP answer"));
    m_status = parts[1].toInt();
    m_http11 = parts[0] == "HTTP/1.1";
    if (m_status < 100)
        return fail(TransportFailure::Malformed, QStringLiteral("not an HTTP status"));
    // Would otherwise count as an interim answer, though no further HTTP answer need follow it on
    // this connection.
    if (m_status == 101)
        return fail(TransportFailure::Malformed, QStringLiteral("protocol switch refused"));
    // Forgets the framing an interim answer's headers may have set, so that it cannot apply to the
    // real answer.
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
    // Covers both a line with no colon (-1) and one with an empty name (0).
    if (colon <= 0)
        return fail(TransportFailure::Malformed, QStringLiteral("unreadable header line"));
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-length") {
        // Eighteen digits stay below the qint64 maximum of about 9.2e18, so the conversion cannot
        // overflow; a sign is refused as a non-digit.
        if (!allDigits(value) || value.size() > 18)
            return fail(TransportFailure::Malformed, QStringLiteral("unreadable Content-Length"));
        const qint64 length = value.toLongLong();
        // Two different lengths leave the end of the answer open to interpretation.
        if (m_contentLength >= 0 && m_contentLength != length)
            return fail(TransportFailure::Malformed, QStringLiteral("conflicting Content-Length headers"));
        m_contentLength = length;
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
        // The header is a list, so "keep-alive, Close" counts as asking to close. Once set, the
        // flag stays set.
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
    // 204 and 304 have no body whatever their headers say. A zero length must complete here,
    // because the Body phase is only checked when more bytes arrive.
    if (m_status == 204 || m_status == 304 || (!m_chunked && m_contentLength == 0)) {
        m_phase = Phase::Done;
        m_state = State::Complete;
        return m_state;
    }
    if (m_chunked) {
        // Chunked framing wins over a Content-Length given beside it.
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
    QByteArray size = line;
    const qsizetype extension = size.indexOf(';');
    if (extension >= 0)
        size.truncate(extension);
    size = size.trimmed();
    // Fifteen hex digits are at most 60 bits, so the value fits a qint64. Checking each character
    // keeps out signs and a "0x" prefix; "1a;x=y" is cut to "1a" and gives 26.
    bool ok = !size.isEmpty() && size.size() <= 15;
    for (const char c : std::as_const(size))
        ok = ok && std::isxdigit(static_cast<unsigned char>(c));
    const qint64 length = ok ? size.toLongLong(&ok, 16) : -1;
    if (!ok || length < 0)
        return fail(TransportFailure::Malformed, QStringLiteral("unreadable chunk size"));
    if (length == 0) {
        // The last chunk still needs an empty line after it, with or without trailers. Resetting
        // the count gives the trailers their own section cap.
        m_phase = Phase::Trailers;
        m_sectionBytes = 0;
        return m_state;
    }
    // Refuses before the data arrives: with a limit of 1000 and 900 bytes held, a chunk of "65"
    // (101 bytes) fails here.
    if (m_body.size() + length > m_limit)
        return fail(TransportFailure::TooLarge, QStringLiteral("the answer is larger than %1 bytes").arg(m_limit));
    m_chunkLeft = length;
    m_phase = Phase::ChunkData;
    return m_state;
}

} // namespace tamrel::host
