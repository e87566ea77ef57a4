#include "flight/http_reply.h"

#include <QList>

#include <cstring>

namespace {

constexpr int kChunkLineLimit = 1024;

bool headerIs(const QByteArray &line, const char *name, QByteArray &value)
{
    const int colon = line.indexOf(':');
    if (colon <= 0)
        return false;
    if (line.left(colon).trimmed().toLower() != name)
        return false;
    value = line.mid(colon + 1).trimmed();
    return true;
}

} // namespace

HttpReplyReader::HttpReplyReader(int headerLimit, int bodyLimit)
    : m_headerLimit(headerLimit)
    , m_bodyLimit(bodyLimit)
{
}

HttpReplyReader::State HttpReplyReader::fail(const QByteArray &why)
{
    m_state = State::Failed;
    m_phase = Phase::Done;
    m_error = why;
    m_line.clear();
    m_head.clear();
    return m_state;
}

// Collects one line ending in LF (an optional CR before it is dropped).
// Returns true with the line when its end is reached.
bool HttpReplyReader::takeLine(const char *&p, const char *end, QByteArray &line, int limit, bool &tooLong)
{
    tooLong = false;
    const char *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
    const char *stop = lf ? lf : end;
    if (line.size() + (stop - p) > limit) {
        tooLong = true;
        return false;
    }
    line.append(p, int(stop - p));
    p = lf ? lf + 1 : end;
    if (!lf)
        return false;
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}

bool HttpReplyReader::parseHead()
{
    const QList<QByteArray> lines = m_head.split('\n');
    const QByteArray statusLine = lines.first().trimmed();
    // "HTTP/1.1 200 OK"
    if (!statusLine.startsWith("HTTP/"))
        return false;
    const int space = statusLine.indexOf(' ');
    if (space < 0)
        return false;
    const QByteArray code = statusLine.mid(space + 1, 3);
    bool ok = false;
    const int status = code.toInt(&ok);
    if (!ok || code.size() != 3 || status < 100 || status > 999)
        return false;
    m_status = status;
    m_framing = Framing::UntilClose;
    qint64 length = -1;
    bool chunked = false;
    for (int i = 1; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        QByteArray value;
        if (headerIs(line, "content-length", value)) {
            bool lengthOk = false;
            const qint64 v = value.toLongLong(&lengthOk);
            if (!lengthOk || v < 0 || (length >= 0 && v != length))
                return false;
            length = v;
        } else if (headerIs(line, "transfer-encoding", value)) {
            chunked = value.toLower().split(',').last().trimmed() == "chunked";
        }
    }
    if (status < 200 || status == 204 || status == 304)
        m_framing = Framing::None;
    else if (chunked)
        m_framing = Framing::Chunked;
    else if (length >= 0) {
        m_framing = Framing::Length;
        m_remaining = length;
    }
    return true;
}

void HttpReplyReader::startBody()
{
    switch (m_framing) {
    case Framing::None:
        m_phase = Phase::Done;
        m_state = State::Complete;
        break;
    case Framing::Length:
        m_phase = Phase::Body;
        if (m_remaining == 0) {
            m_phase = Phase::Done;
            m_state = State::Complete;
        }
        break;
    case Framing::UntilClose:
        m_phase = Phase::Body;
        break;
    case Framing::Chunked:
        m_phase = Phase::ChunkSize;
        break;
    }
}

HttpReplyReader::State HttpReplyReader::feed(const char *data, int size)
{
    const char *p = data;
    const char *end = data + (size > 0 ? size : 0);
    while (p < end && m_state == State::Reading) {
        switch (m_phase) {
        case Phase::Head: {
            // One line at a time up to the empty line; the limit counts every
            // byte of every head, so endless 1xx replies are bounded too.
            const char *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            const char *stop = lf ? lf + 1 : end;
            if (m_headBytes + (stop - p) > m_headerLimit)
                return fail("reply header larger than " + QByteArray::number(m_headerLimit) + " bytes");
            m_headBytes += int(stop - p);
            const int lineStart = m_head.lastIndexOf('\n') + 1;
            m_head.append(p, int(stop - p));
            p = stop;
            if (!lf)
                break;
            QByteArray line = m_head.mid(lineStart);
            line.chop(1);
            if (line.endsWith('\r'))
                line.chop(1);
            if (!line.isEmpty())
                break;
            if (m_head.size() <= 2) { // a stray empty line before the status line
                m_head.clear();
                break;
            }
            m_head.chop(m_head.endsWith("\r\n") ? 2 : 1);
            if (!parseHead())
                return fail("malformed reply header");
            m_head.clear();
            if (m_status < 200) { // informational: the real reply follows
                m_status = 0;
                break;
            }
            startBody();
            break;
        }
        case Phase::Body: {
            qint64 take = end - p;
            if (m_framing == Framing::Length)
                take = qMin(take, m_remaining);
            if (m_bodyBytes + take > m_bodyLimit)
                return fail("reply larger than " + QByteArray::number(m_bodyLimit) + " bytes");
            m_bodyBytes += take;
            p += take;
            if (m_framing == Framing::Length) {
                m_remaining -= take;
                if (m_remaining == 0) {
                    m_phase = Phase::Done;
                    m_state = State::Complete;
                }
            }
            break;
        }
        case Phase::ChunkSize:
        case Phase::ChunkDataEnd:
        case Phase::Trailers: {
            // A framing line counts against the body limit once it is whole,
            // so the verdict does not depend on how the bytes were cut.
            bool tooLong = false;
            const bool whole = takeLine(p, end, m_line, kChunkLineLimit, tooLong);
            if (tooLong)
                return fail("malformed chunked reply");
            if (!whole)
                break;
            const qint64 lineBytes = m_line.size() + 1;
            if (m_bodyBytes + lineBytes > m_bodyLimit)
                return fail("reply larger than " + QByteArray::number(m_bodyLimit) + " bytes");
            m_bodyBytes += lineBytes;
            const QByteArray line = m_line;
            m_line.clear();
            if (m_phase == Phase::ChunkDataEnd) {
                if (!line.isEmpty())
                    return fail("malformed chunked reply");
                m_phase = Phase::ChunkSize;
            } else if (m_phase == Phase::Trailers) {
                if (line.isEmpty()) {
                    m_phase = Phase::Done;
                    m_state = State::Complete;
                }
            } else {
                QByteArray digits = line;
                const int semicolon = digits.indexOf(';');
                if (semicolon >= 0)
                    digits.truncate(semicolon);
                digits = digits.trimmed();
                bool ok = false;
                const qint64 chunk = digits.toLongLong(&ok, 16);
                if (!ok || digits.isEmpty() || digits.size() > 15 || chunk < 0)
                    return fail("malformed chunked reply");
                if (chunk == 0) {
                    m_phase = Phase::Trailers;
                } else {
                    m_remaining = chunk;
                    m_phase = Phase::ChunkData;
                }
            }
            break;
        }
        case Phase::ChunkData: {
            const qint64 take = qMin<qint64>(end - p, m_remaining);
            if (m_bodyBytes + take > m_bodyLimit)
                return fail("reply larger than " + QByteArray::number(m_bodyLimit) + " bytes");
            m_bodyBytes += take;
            m_remaining -= take;
            p += take;
            if (m_remaining == 0)
                m_phase = Phase::ChunkDataEnd;
            break;
        }
        case Phase::Done:
            p = end;
            break;
        }
    }
    return m_state;
}

HttpReplyReader::State HttpReplyReader::closed()
{
    if (m_state != State::Reading)
        return m_state;
    if (m_phase == Phase::Body && m_framing == Framing::UntilClose) {
        m_phase = Phase::Done;
        m_state = State::Complete;
        return m_state;
    }
    return fail(m_phase == Phase::Head && m_headBytes == 0 ? QByteArray("connection closed without a reply")
                                                           : QByteArray("reply cut short"));
}
