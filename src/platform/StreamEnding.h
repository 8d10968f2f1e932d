#pragma once

#include <QJsonObject>
#include <QString>

// What the elements of a streamed answer say about its end. A stream is over only when
// its interface says so; everything else (a closed connection, a reset) is a failure.
namespace StreamEnding {

enum class Format { Responses, ChatCompletions };

struct Verdict {
    enum class Kind {
        Continues,  // nothing about the end
        Completed,  // the answer is whole
        Incomplete, // the answer stopped early and the server says so
        Failed,     // the server reported an error inside the stream
    };
    Kind kind = Kind::Continues;
    QString description; // Failed only: the server's message, or a text of our own
};

// The verdict of one decoded element.
Verdict ofElement(Format format, const QJsonObject &element);
// The verdict of the "[DONE]" marker, which ends Chat Completions streams.
Verdict ofDoneMarker(Format format);

// Texts of the failures a stream's end can give.
extern const QString serverReportedError;
extern const QString endedEarly;

} // namespace StreamEnding
