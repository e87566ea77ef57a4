#pragma once

#include <QByteArray>

// Reads an HTTP/1.x reply as its bytes arrive, with fixed bounds on what a
// server (or anyone on the way to it) can make the station hold: the status
// line and headers together, and the body. The body itself is not kept: the
// station only needs the status and the end of the reply.
class HttpReplyReader
{
public:
    static constexpr int kDefaultHeaderLimit = 16 * 1024;
    static constexpr int kDefaultBodyLimit = 64 * 1024;

    enum class State { Reading, Complete, Failed };

    explicit HttpReplyReader(int headerLimit = kDefaultHeaderLimit, int bodyLimit = kDefaultBodyLimit);

    // Takes the next bytes of the reply. Bytes after a complete reply are
    // ignored.
    State feed(const char *data, int size);
    State feed(const QByteArray &bytes) { return feed(bytes.constData(), bytes.size()); }
    // The server closed the connection: a reply whose body runs to the close
    // is complete; anything else cut short has failed.
    State closed();

    State state() const { return m_state; }
    // The final status code (informational 1xx replies are skipped); 0 until
    // the status line is read.
    int status() const { return m_status; }
    // Why the reply failed, for the journal.
    QByteArray error() const { return m_error; }
    // Body bytes as they came on the wire (chunk framing included).
    qint64 bodyBytes() const { return m_bodyBytes; }

private:
    enum class Phase { Head, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailers, Done };
    enum class Framing { Length, Chunked, UntilClose, None };

    State fail(const QByteArray &why);
    bool takeLine(const char *&p, const char *end, QByteArray &line, int limit, bool &tooLong);
    bool parseHead();
    void startBody();

    int m_headerLimit;
    int m_bodyLimit;
    State m_state = State::Reading;
    Phase m_phase = Phase::Head;
    Framing m_framing = Framing::UntilClose;
    QByteArray m_head;    // the status line and headers read so far
    QByteArray m_line;    // a chunk-size or trailer line being read
    int m_headBytes = 0;  // counted over every reply, 1xx ones too
    int m_status = 0;
    qint64 m_remaining = 0; // of the body (Length) or of the chunk (ChunkData)
    qint64 m_bodyBytes = 0;
    QByteArray m_error;
};
