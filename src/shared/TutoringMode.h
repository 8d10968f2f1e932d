#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

// How the student wants a question answered. Anything but `Answer` sends a fixed
// instruction with the question, as its own input item (never inside the student's text),
// and shows as a small tag on the question's bubble.
namespace TutoringMode {
Q_NAMESPACE
QML_ELEMENT

enum Mode {
    Answer,         // an ordinary question
    HintOnly,       // guide with one hint, do not solve
    StepByStep,     // every step explained
    CheckMyAnswer,  // the student's attempt is in the question: check it
    SimilarProblem, // a new problem of the same kind
};
Q_ENUM_NS(Mode)

// The tag the question's bubble shows ("" for `Answer`).
QString title(Mode mode);
// The instruction sent with the question ("" for `Answer`).
QString instruction(Mode mode);
// What a follow-up chip under an answer asks in the student's name.
QString followUpQuestion(Mode mode);

} // namespace TutoringMode
