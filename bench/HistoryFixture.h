// The histories the history benchmarks search: records of realistic size (a prompt of about
// 200 characters, an answer of about 2,000 characters of Markdown), every text different,
// one answer in 50 with the word "chlorophyll".
#pragma once

#include "history/PersistenceController.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace HistoryFixture {

// The answer text below spells this word out itself, so a change here must be made there too for
// searches to keep matching.
inline const QString kWord = QStringLiteral("chlorophyll");

// None of these topics contains the search word. The index is the record number modulo the ten
// entries, so the rare records (7, 57, 107) all land on "plate tectonics".
inline const QStringList kTopics = {
    QStringLiteral("quadratic equations"), QStringLiteral("the French Revolution"),
    QStringLiteral("photosynthesis"),      QStringLiteral("Newton's second law"),
    QStringLiteral("the water cycle"),     QStringLiteral("prime factorisation"),
    QStringLiteral("irregular verbs"),     QStringLiteral("plate tectonics"),
    QStringLiteral("the mitochondria"),    QStringLiteral("compound interest")};

// The text depends only on `i`, which must not be negative because it becomes a list index. The
// number in the text keeps prompts different when topics repeat after ten records.
inline QString prompt(int i)
{
    const QString topic = kTopics.at(i % kTopics.size());
    return QStringLiteral("Question %1: can you explain %2 step by step, the way a teacher "
                          "would for a fifteen-year-old, with one worked example and a short "
                          "summary I can learn by heart before tomorrow's test?")
        .arg(i)
        .arg(topic);
}

inline QString answer(int i)
{
    const QString topic = kTopics.at(i % kTopics.size());
    // Record 12 takes topic 12 % 10 = 2 and starts with "## photosynthesis in short (no. 12)".
    QString text = QStringLiteral("## %1 in short (no. %2)\n\n").arg(topic).arg(i);
    text +=
        QStringLiteral(
            "Let us go through **%1** one step at a time. First we name the parts, then we look at "
            "how they work together, and at the end we check the result with a worked example.\n\n"
            "1. **Name the parts.** Write down what is given and what is asked.\n"
            "2. **Find the rule.** Which law or formula connects them? Write it out in full.\n"
            "3. **Apply it.** Put the numbers in, keep the units, and simplify carefully.\n"
            "4. **Check.** Does the answer make sense? Is its order of magnitude plausible?\n\n"
            "| Step | What you do | Typical mistake |\n"
            "|---|---|---|\n"
            "| 1 | list the givens | forgetting a unit |\n"
            "| 2 | choose the rule | using the wrong sign |\n"
            "| 3 | calculate | rounding too early |\n\n")
            .arg(topic);
    // One `arg` call fills every `%2`, so the start value stays the same throughout the example.
    // It runs from 3 to 99: record 100 gives 100 % 97 + 3 = 6.
    text +=
        QStringLiteral(
            "### Worked example %1\n\n"
            "Suppose the value doubles every period and we start from `x = %2`. After three "
            "periods we have `x = %2 * 2 * 2 * 2`, which is *eight times* the start. Writing it as "
            "a power makes the pattern clear: the exponent counts the periods.\n\n"
            "> Tip: say each step out loud while you write it; it is the fastest way to notice "
            "a slip.\n\n")
            .arg(i)
            .arg(i % 97 + 3);
    // The first match is record 7, so a store of seven records or fewer has none, and one of 1,000
    // has 20.
    if (i % 50 == 7)
        text += QStringLiteral("In plants the green pigment chlorophyll catches the light.\n\n");
    text += QStringLiteral(
        "### Summary\n\n"
        "- Read the question twice and underline what is asked.\n"
        "- Write the rule before you use it.\n"
        "- Keep the units in every line of the calculation.\n"
        "- Check the result against a rough estimate.\n\n"
        "If anything is still unclear, ask me about a single step and we will go through it "
        "again with a different example, slower this time. Good luck with the test!");
    return text;
}

// Fills a store with `count` records in one transaction (the store's own insert commits
// each record on its own).
inline void fill(const QString &path, int count, double *textBytes)
{
    {
        // The insert below needs the OVQuestion table, which nothing else in this function
        // creates. The braces destroy the controller before the second connection opens.
        PersistenceController schema(path);
    }
    const QString connection = QStringLiteral("bench-fill");
    {
        // The handle and the query live in this inner block because both must be gone before the
        // connection is removed by name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.open();
        db.transaction();
        QSqlQuery query(db);
        // Prepared once and run per record; values are bound by position, so the calls below must
        // follow this column order.
        query.prepare(QStringLiteral(
            "INSERT INTO OVQuestion (createdAt, id, prompt, response) VALUES (?, ?, ?, ?)"));
        const qint64 start = QDateTime(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
        for (int i = 0; i < count; ++i) {
            // The sizes are added to `textBytes` without resetting it, so the caller sets the
            // starting value.
            const QString p = prompt(i);
            const QString a = answer(i);
            *textBytes += p.toUtf8().size() + a.toUtf8().size();
            // Records lie one minute apart, number 60 at 09:00 UTC. The widening comes before the
            // multiplication, as an `int` product would overflow from record 35,792.
            query.addBindValue(start + qint64(i) * 60000);
            query.addBindValue(QUuid::createUuid().toString(QUuid::WithoutBraces));
            query.addBindValue(p);
            query.addBindValue(a);
            query.exec();
        }
        db.commit();
        db.close();
    }
    // Frees the fixed connection name for the next call.
    QSqlDatabase::removeDatabase(connection);
}

} // namespace HistoryFixture
