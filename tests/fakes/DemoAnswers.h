#pragma once

#include <QString>

// The demo model's answers: every one says first that it is a demo answer. A first question
// gets a worked answer that shows what an answer can hold (headings, lists, a table, a code
// block, a link, inline and display math); a follow-up (a question asking "why", "how",
// "more", "example", "explain" or the like) gets an answer to it.
namespace DemoAnswers {

inline const QString notice =
    QStringLiteral("> **Demo answer.** This comes from Owlvana's local demo server, not from a "
                   "real model. Connect a model in Settings → Model for real answers.");

QString answerTo(const QString &question);
bool isFollowUp(const QString &question);

} // namespace DemoAnswers
