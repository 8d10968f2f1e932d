#include "platform/SseParser.h"

QList<SseParser::Event> SseParser::feed(const QByteArray &bytes)
{
    QList<Event> events;
    m_buffer.append(bytes);
    qsizetype start = 0;
    const qsizetype size = m_buffer.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = m_buffer.at(i);
        if (c == '\n' && m_skipLeadingLf && i == start) {
            // The LF of a CRLF pair whose CR ended the previous read.
            m_skipLeadingLf = false;
            start = i + 1;
            continue;
        }
        m_skipLeadingLf = false;
        if (c != '\n' && c != '\r')
            continue;
        processLine(QByteArrayView(m_buffer).sliced(start, i - start), events);
        if (c == '\r') {
            if (i + 1 < size && m_buffer.at(i + 1) == '\n')
                ++i;
            else if (i + 1 == size)
                m_skipLeadingLf = true;
        }
        start = i + 1;
    }
    m_buffer.remove(0, start);
    if (m_buffer.size() > MaxEventBytes) {
        // A single line this long is no event we could use.
        m_buffer.clear();
        m_oversized = true;
    }
    return events;
}

QList<SseParser::Event> SseParser::finish()
{
    QList<Event> events;
    if (!m_buffer.isEmpty()) {
        processLine(QByteArrayView(m_buffer), events);
        m_buffer.clear();
    }
    dispatch(events);
    return events;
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
    QByteArrayView value = colon < 0 ? QByteArrayView() : line.sliced(colon + 1);
    if (!value.isEmpty() && value.front() == ' ')
        value = value.sliced(1);

    if (field == "data") {
        if (m_data.size() + value.size() > MaxEventBytes) {
            m_oversized = true;
            return;
        }
        if (m_hasData)
            m_data.append('\n');
        m_data.append(value.data(), value.size());
        m_hasData = true;
    } else if (field == "event") {
        m_eventType = value.toByteArray();
    }
    // "id" and "retry" mean nothing to a one-shot request; unknown fields are ignored.
}

void SseParser::dispatch(QList<Event> &out)
{
    if (m_hasData && !m_oversized)
        out.append({QString::fromUtf8(m_eventType), QString::fromUtf8(m_data)});
    m_eventType.clear();
    m_data.clear();
    m_hasData = false;
    m_oversized = false;
}
