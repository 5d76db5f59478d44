#pragma once

#include "host/TransportFailure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace tamrel::host {

// Reads one HTTP/1.x answer from the bytes of a connection that carries nothing else: skips interim
// (1xx) answers, then takes the body by Content-Length, by chunks, or up to the end of the connection.
// Counts the bytes of the answer against `limit`, and refuses a declared length over it before the body
// arrives. Every line has a cap; the verdict does not depend on how the bytes were split, and the work is
// linear in them. Not thread-safe; no I/O.
class HttpAnswerParser
{
public:
    enum class State { Incomplete, Complete, Failed };

    explicit HttpAnswerParser(qint64 limit);

    // Adds the next bytes; the state after them. Bytes after a complete answer are ignored (and noted).
    State feed(QByteArrayView bytes);
    // The connection ended: an answer whose body runs to the end of the connection is complete now,
    // anything else still incomplete failed as Dropped.
    State finish();

    State state() const { return m_state; }
    int status() const { return m_status; }
    // The body, once Complete (chunks joined).
    const QByteArray& body() const { return m_body; }
    // Whether the connection may carry another request: the answer is Complete, HTTP/1.1, framed by its
    // length or chunks (not by the end of the connection), does not ask to close, and nothing followed it.
    bool connectionReusable() const;
    // Bytes of the answer taken so far (not those after it).
    qint64 received() const { return m_received; }
    // Why it Failed: Malformed, TooLarge or Dropped, with a detail for diagnostics.
    TransportFailure failure() const { return m_failure; }
    const QString& error() const { return m_error; }

private:
    enum class Phase { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done };

    State fail(TransportFailure failure, QString error);
    // Takes what it can of `bytes` in the current phase; how many it took.
    qsizetype consume(QByteArrayView bytes);
    // Adds to the line being read, up to its '\n'; sets m_lineComplete and `line` (without CR LF) once it
    // ends. Fails with m_lineTooLong as soon as the line has more than `cap` bytes. The bytes taken.
    qsizetype takeLine(QByteArrayView bytes, qsizetype cap, QByteArray* line);
    // Up to `wanted` bytes (all when negative) into the body; the bytes taken.
    qsizetype takeBody(QByteArrayView bytes, qint64 wanted);
    void complete();
    State readStatusLine(const QByteArray& line);
    State readHeader(const QByteArray& line);
    State endOfHeaders();
    State readChunkSize(const QByteArray& line);

    qint64 m_limit;
    qint64 m_received = 0;
    State m_state = State::Incomplete;
    Phase m_phase = Phase::StatusLine;
    QByteArray m_line;
    bool m_lineComplete = false;
    QString m_lineTooLong;
    qsizetype m_sectionBytes = 0; // of the header or trailer section so far
    int m_status = 0;
    qint64 m_contentLength = -1;
    bool m_chunked = false;
    bool m_http11 = false;
    bool m_asksToClose = false;
    bool m_endedByClose = false;
    bool m_bytesAfterAnswer = false;
    qint64 m_chunkLeft = 0;
    QByteArray m_body;
    TransportFailure m_failure = TransportFailure::None;
    QString m_error;
};

} // namespace tamrel::host
