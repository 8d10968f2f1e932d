/*
 * Cuts the bytes into lines at LF, CR or CRLF and gathers their fields into events. A line that
 * lies whole in one read is parsed in place; one spread over several reads is joined in m_line
 * first. An empty line makes dispatch emit the event and reset its state for the next. A last line
 * without a line end stays in m_line until finish is called.
 */
#include "platform/SseParser.h"

#include <algorithm>

QList<SseParser::Event> SseParser::feed(QByteArrayView bytes)
{
    QList<Event> events;
    const char *position = bytes.data();
    const char *const end = position + bytes.size();
    // An empty read leaves the flag set for the next one.
    if (m_skipLeadingLf && position != end) {
        // The LF of a CRLF pair whose CR ended the previous read.
        if (*position == '\n')
            ++position;
        m_skipLeadingLf = false;
    }
    while (position != end) {
        const char *lineEnd =
            std::find_if(position, end, [](char c) { return c == '\n' || c == '\r'; });
        const QByteArrayView piece(position, lineEnd - position);
        if (lineEnd == end) {
            keepUnfinished(piece);
            break;
        }
        if (m_discardingLine) {
            m_discardingLine = false; // the end of a line already counted as too large
        } else if (m_line.isEmpty()) {
            lineEnded(piece, events);
        } else if (m_line.size() + piece.size() > m_maxEventBytes) {
            // With a limit of 10, 6 bytes kept and 5 new ones make 11, so the line is dropped
            // before it is joined.
            lineTooLong(m_line.front());
            m_line = QByteArray();
        } else {
            m_line.append(piece);
            lineEnded(m_line, events);
            m_line.clear();
        }
        // The LF of a CRLF must not count as a second line end: it would read as an empty line and
        // dispatch the event early.
        if (*lineEnd == '\r') {
            if (lineEnd + 1 == end)
                m_skipLeadingLf = true;
            else if (lineEnd[1] == '\n')
                ++lineEnd;
        }
        position = lineEnd + 1;
    }
    return events;
}

QList<SseParser::Event> SseParser::finish()
{
    QList<Event> events;
    if (!m_discardingLine && !m_line.isEmpty())
        lineEnded(m_line, events);
    m_line = QByteArray();
    m_discardingLine = false;
    m_skipLeadingLf = false;
    dispatch(events);
    return events;
}

void SseParser::keepUnfinished(QByteArrayView piece)
{
    if (m_discardingLine)
        return;
    // m_line never exceeds the limit, so going past it here means `piece` is not empty and its
    // front can be read.
    if (m_line.size() + piece.size() > m_maxEventBytes) {
        // Whatever else the line holds, it cannot be used: stop keeping it.
        lineTooLong(m_line.isEmpty() ? piece.front() : m_line.front());
        m_line = QByteArray();
        m_discardingLine = true;
        return;
    }
    m_line.append(piece);
}

void SseParser::lineEnded(QByteArrayView line, QList<Event> &out)
{
    if (line.size() > m_maxEventBytes)
        lineTooLong(line.front());
    else
        processLine(line, out);
}

void SseParser::lineTooLong(char first)
{
    // A comment is ignored whatever its length; any other line belongs to the event.
    if (first != ':')
        markTooLarge();
}

void SseParser::processLine(QByteArrayView line, QList<Event> &out)
{
    if (line.isEmpty()) {
        dispatch(out);
        return;
    }
    if (line.front() == ':')
        return; // comment
    const qsizetype colon = line.indexOf(':');
    QByteArrayView field = colon < 0 ? line : line.first(colon);
    // "data: x" gives "data" and "x": just one space is dropped. A line without a colon is a field
    // with an empty value.
    QByteArrayView value = colon < 0 ? QByteArrayView() : line.sliced(colon + 1);
    if (!value.isEmpty() && value.front() == ' ')
        value = value.sliced(1);

    if (field == "data") {
        if (m_tooLarge)
            return;
        // The 1 is the newline that joins two data lines.
        if (m_data.size() + (m_hasData ? 1 : 0) + value.size() > m_maxEventBytes) {
            markTooLarge();
            return;
        }
        if (m_hasData)
            m_data.append('\n');
        m_data.append(value.data(), value.size());
        // Kept apart from m_data being empty: a lone "data:" still makes an event, with empty
        // data.
        m_hasData = true;
    } else if (field == "event") {
        m_eventType = value.toByteArray();
    }
    // "id" and "retry" mean nothing to a one-shot request; unknown fields are ignored.
}

void SseParser::markTooLarge()
{
    m_tooLarge = true;
    m_data = QByteArray(); // let its memory go now
    m_hasData = false;
}

void SseParser::dispatch(QList<Event> &out)
{
    if (m_tooLarge)
        out.append({QString::fromUtf8(m_eventType), QString(), true});
    else if (m_hasData)
        out.append({QString::fromUtf8(m_eventType), QString::fromUtf8(m_data), false});
    // Cleared even when nothing was emitted, so a type without data does not pass to the next
    // event.
    m_eventType.clear();
    m_data.clear();
    m_hasData = false;
    m_tooLarge = false;
}
