/*
 * Builds a fixed Markdown reply from the question text alone. isFollowUp picks one of two
 * templates, quoted prepares the question for the template's %1, and answerTo puts the notice in
 * front. No conversation state is kept, so a first question containing "how" also gets the
 * follow-up text.
 */
#include "fakes/DemoAnswers.h"

#include <QRegularExpression>

namespace DemoAnswers {

namespace {

QString quoted(const QString &question)
{
    // Collapses line breaks and runs of spaces, so the question stays on one line inside the
    // templates' emphasis marks.
    QString line = question.simplified();
    // 160 characters pass unchanged; 161 become 157 plus the ellipsis, 158 in all.
    if (line.size() > 160)
        line = line.left(157) + QStringLiteral("…");
    return line;
}

const char *const kWorkedAnswer = R"(## Solving a quadratic equation

You asked: *%1*

Here is how a worked answer looks. Take the equation $x^2 - 5x + 6 = 0$.

### Steps

1. Find two numbers whose product is $6$ and whose sum is $5$: they are $2$ and $3$.
2. Factor: $(x - 2)(x - 3) = 0$.
3. Each factor can be zero, so $x = 2$ or $x = 3$.

The general formula gives the same result:

$$x = \frac{-b \pm \sqrt{b^2 - 4ac}}{2a} = \frac{5 \pm 1}{2}$$

### Check

| $x$ | $x^2 - 5x + 6$ | zero? |
|---|---|---|
| 2 | $4 - 10 + 6$ | yes |
| 3 | $9 - 15 + 6$ | yes |

- **Tip:** always put the solutions back into the equation.
- A quick check in Python:

```python
for x in (2, 3):
    print(x, x**2 - 5*x + 6)
```

Read more about [quadratic equations](https://en.wikipedia.org/wiki/Quadratic_equation).

Ask a follow-up, for example *Why does factoring work?*)";

const char *const kFollowUp = R"(## About your follow-up

You asked: *%1*

Factoring works because of the **zero product property**: if $a \cdot b = 0$, then $a = 0$
or $b = 0$. So once the equation reads $(x - 2)(x - 3) = 0$, one of the two brackets must
be zero:

- $x - 2 = 0$ gives $x = 2$
- $x - 3 = 0$ gives $x = 3$

A real model would now answer exactly what you asked; the demo only shows how a follow-up
answer looks.)";

} // namespace

bool isFollowUp(const QString &question)
{
    // Matches whole words in any case: "How" matches, "show" and "examples" do not.
    static const QRegularExpression words(
        QStringLiteral("\\b(why|how|more|example|explain|again|follow|what about|and if)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return words.match(question).hasMatch();
}

QString answerTo(const QString &question)
{
    // A single arg() call fills the template, so a "%1" typed in the question stays as typed.
    const QString body =
        QString::fromUtf8(isFollowUp(question) ? kFollowUp : kWorkedAnswer).arg(quoted(question));
    return notice + QStringLiteral("\n\n") + body + QLatin1Char('\n');
}

} // namespace DemoAnswers
