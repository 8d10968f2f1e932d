#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// Incremental parser for text/event-stream. Bytes are fed as they arrive from the
// network; an event is produced only once its terminating blank line has arrived, and
// its data is decoded from UTF-8 only then, so an event or a multi-byte character split
// across reads comes out whole.
//
// Each read is scanned once: only the new bytes are searched for a line end, and an
// unfinished line is kept aside, so the cost is linear in the input however it is cut.
// One limit bounds both a line and an event's data. A line or an event past it is not
// kept: its event comes out marked `tooLarge`, without data (an over-long comment is just
// skipped). The limit applies to the text itself, so the events are the same wherever the
// reads are cut.
class SseParser {
public:
    struct Event {
        QString type;          // the "event:" field, empty when absent
        QString data;          // "data:" lines joined with "\n"
        bool tooLarge = false; // a line or the data passed the limit: data dropped
    };

    static constexpr qsizetype DefaultMaxEventBytes = 16 * 1024 * 1024;

    explicit SseParser(qsizetype maxEventBytes = DefaultMaxEventBytes)
        : m_maxEventBytes(maxEventBytes)
    {
    }

    // Feeds bytes and returns the events they completed.
    QList<Event> feed(QByteArrayView bytes);
    // Ends the stream: an event still waiting for its blank line is dispatched.
    QList<Event> finish();

    qsizetype maxEventBytes() const { return m_maxEventBytes; }
    // What the parser holds between reads: the unfinished line and the event so far.
    qsizetype bufferedBytes() const
    {
        return m_line.capacity() + m_data.capacity() + m_eventType.capacity();
    }

private:
    void keepUnfinished(QByteArrayView piece);
    void lineEnded(QByteArrayView line, QList<Event> &out);
    void processLine(QByteArrayView line, QList<Event> &out);
    void lineTooLong(char first);
    void markTooLarge();
    void dispatch(QList<Event> &out);

    qsizetype m_maxEventBytes;
    QByteArray m_line; // the line whose end has not arrived yet
    QByteArray m_eventType;
    QByteArray m_data;
    bool m_hasData = false;
    bool m_skipLeadingLf = false;  // the last read ended with a CR
    bool m_discardingLine = false; // the unfinished line passed the limit
    bool m_tooLarge = false;       // the event in progress passed the limit
};
