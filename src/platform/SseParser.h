#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Incremental parser for text/event-stream. Bytes are fed as they arrive from the
// network; an event is produced only once its terminating blank line has arrived, and
// its data is decoded from UTF-8 only then, so an event or a multi-byte character split
// across reads comes out whole.
class SseParser {
public:
    struct Event {
        QString type; // the "event:" field, empty when absent
        QString data; // "data:" lines joined with "\n"
    };

    // Feeds bytes and returns the events they completed.
    QList<Event> feed(const QByteArray &bytes);
    // Ends the stream: an event still waiting for its blank line is dispatched.
    QList<Event> finish();

    // Events whose size passes this are dropped instead of growing without bound.
    static constexpr qsizetype MaxEventBytes = 16 * 1024 * 1024;

private:
    void processLine(QByteArrayView line, QList<Event> &out);
    void dispatch(QList<Event> &out);

    QByteArray m_buffer;
    QByteArray m_eventType;
    QByteArray m_data;
    bool m_hasData = false;
    bool m_skipLeadingLf = false;
    bool m_oversized = false;
};
