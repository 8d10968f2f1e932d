/*
 * Turns a tutoring mode into three separate texts: a tag and a follow-up question for the student,
 * both looked up in the translations, and an instruction for the model, which stays in English
 * whatever the app's language. An ordinary question has none of the three, so callers get an empty
 * string for it.
 */
#include "shared/TutoringMode.h"

#include <QCoreApplication>

namespace TutoringMode {

QString title(Mode mode)
{
    // There is no default case, so a compiler that checks switches over enums can point out a mode
    // added without a text here.
    switch (mode) {
    case Answer:
        return {};
    case HintOnly:
        // Translations are found by the context "TutoringMode" plus the English text, so rewording
        // the text loses its translation until the catalogue has the new wording.
        return QCoreApplication::translate("TutoringMode", "Hint Only");
    case StepByStep:
        return QCoreApplication::translate("TutoringMode", "Step by Step");
    case CheckMyAnswer:
        return QCoreApplication::translate("TutoringMode", "Check My Answer");
    case SimilarProblem:
        return QCoreApplication::translate("TutoringMode", "Similar Problem");
    }
    // Reached only by a number that is none of the enumerators, such as a cast integer.
    return {};
}

QString instruction(Mode mode)
{
    switch (mode) {
    case Answer:
        return {};
    case HintOnly:
        return QStringLiteral(
            "Tutoring mode: hint only. Give the student one short hint that helps them take the "
            "next step themselves. Do not solve the problem and do not give the final answer.");
    case StepByStep:
        return QStringLiteral(
            "Tutoring mode: step by step. Solve the problem in small numbered steps, saying for "
            "each step what is done and why, and end with the answer.");
    case CheckMyAnswer:
        return QStringLiteral(
            "Tutoring mode: check my answer. The student's message holds a problem and their own "
            "attempt. Say whether the attempt is right; if it is not, point to the first step "
            "that goes wrong and why, without redoing the whole solution.");
    case SimilarProblem:
        return QStringLiteral(
            "Tutoring mode: similar problem. Give the student one new problem of the same kind "
            "and difficulty as the one in the conversation, without its solution.");
    }
    return {};
}

QString followUpQuestion(Mode mode)
{
    switch (mode) {
    case Answer:
        return {};
    case HintOnly:
        return QCoreApplication::translate("TutoringMode", "Give me a hint.");
    case StepByStep:
        return QCoreApplication::translate("TutoringMode", "Explain it step by step.");
    case CheckMyAnswer:
        return QCoreApplication::translate("TutoringMode", "Check my answer.");
    case SimilarProblem:
        return QCoreApplication::translate("TutoringMode", "Give me a similar problem.");
    }
    return {};
}

} // namespace TutoringMode
