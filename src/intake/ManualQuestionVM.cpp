/*
 * Holds a question while it is typed, pasted or imported and turns it, with its type and answer
 * options, into one prompt string. The setters drop unchanged values, otherwise store and then
 * signal; the constructor's connections derive the clearing of options and the Submit state from
 * those signals. Adding, removing and moving an option all go through setChoices, which caps and
 * letters the list. Submit and Close store the resulting prompt before the finished signal carries
 * it out.
 */
#include "intake/ManualQuestionVM.h"

#include "platform/ConsoleLog.h"
#include "platform/Pasteboard.h"
#include "platform/Services.h"
#include "shared/HapticTick.h"

#include <QTextBoundaryFinder>

namespace {

// The question is appended straight after its lead-in, so each lead-in ends in a space.
const QString multipleChoicePrompt = QStringLiteral("Answer this multiple choice question: ");
const QString shortAnswerPrompt = QStringLiteral("Write a short answer for this question: ");
const QString essayPrompt = QStringLiteral("Write an essay for this question: ");
const QString trueFalsePrompt = QStringLiteral("Answer this true or false question: ");
const QString matchingPrompt = QStringLiteral("Answer this matching question: ");
const QString fillInTheBlankPrompt = QStringLiteral("Fill in the blank for this question: ");
const QString otherPrompt = QStringLiteral("Answer this question: ");
const QString choicesAre = QStringLiteral(" - Choices are ");

} // namespace

// The ten letters also set the greatest number of options. The type names must stay in the order
// of the QuestionType values, because selectType casts a position in this list to the enum.
ManualQuestionVM::ManualQuestionVM(QObject *parent)
    : QObject(parent), m_pasteboard(Services::shared<Pasteboard>()),
      m_choicePrefixes({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                        QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f"),
                        QStringLiteral("g"), QStringLiteral("h"), QStringLiteral("i"),
                        QStringLiteral("j")}),
      m_types({QStringLiteral("Ask Anything"), QStringLiteral("Multiple Choice"),
               QStringLiteral("Short Answer"), QStringLiteral("Essay"),
               QStringLiteral("True/False"), QStringLiteral("Matching"),
               QStringLiteral("Fill in the Blank")})
{
    // Observers: every change of the options letters them again; every change of the type
    // empties them; the state of Submit follows the question, the type and the options.
    connect(this, &ManualQuestionVM::questionTypeChanged, this,
            [this] { setChoices(QList<QuestionChoice>()); });
    connect(this, &ManualQuestionVM::questionChanged, this, &ManualQuestionVM::submitStateChanged);
    // Slots run in the order they were connected, so the options are already emptied when this
    // signal makes readers ask again for isSubmitDisabled and composedPrompt.
    connect(this, &ManualQuestionVM::questionTypeChanged, this,
            &ManualQuestionVM::submitStateChanged);
    connect(this, &ManualQuestionVM::choicesChanged, this, &ManualQuestionVM::submitStateChanged);
    connect(&m_import, &DocumentTextImport::runningChanged, this,
            &ManualQuestionVM::importingChanged);
    // The extracted text, rendered from Markdown to plain text, becomes the question.
    connect(&m_import, &DocumentTextImport::finished, this,
            [this](const QString &question, const QString &message) {
                setQuestion(question);
                setImportMessage(message);
            });
}

ManualQuestionVM::~ManualQuestionVM() = default;

// An option beyond the last letter is dropped silently. The comparison covers id, prefix and text
// and runs before lettering, so a new option with an empty prefix counts as a change. Removing the
// first of a:, b:, c: leaves b:, c:, which become a:, b: before the signal goes out.
void ManualQuestionVM::setChoices(const QList<QuestionChoice> &choices)
{
    QList<QuestionChoice> limited = choices.mid(0, m_choicePrefixes.size());
    if (limited == m_choices)
        return;
    m_choices = std::move(limited);
    relabelChoices();
    Q_EMIT choicesChanged();
}

QVariantList ManualQuestionVM::choiceItems() const
{
    QVariantList items;
    for (const QuestionChoice &choice : m_choices)
        items.append(choice.toVariantMap());
    return items;
}

void ManualQuestionVM::setChoiceText(const QString &text)
{
    if (text == m_choiceText)
        return;
    m_choiceText = text;
    Q_EMIT choiceTextChanged();
}

void ManualQuestionVM::setQuestion(const QString &question)
{
    if (question == m_question)
        return;
    m_question = question;
    Q_EMIT questionChanged();
}

// The signal empties the options before this returns, so options for the new type have to be set
// afterwards. Setting the current type again keeps them.
void ManualQuestionVM::setQuestionType(QuestionType type)
{
    if (type == m_questionType)
        return;
    m_questionType = type;
    Q_EMIT questionTypeChanged();
}

void ManualQuestionVM::setAddChoiceAlertPresented(bool presented)
{
    if (presented == m_addChoiceAlertPresented)
        return;
    m_addChoiceAlertPresented = presented;
    Q_EMIT addChoiceAlertPresentedChanged();
}

void ManualQuestionVM::setFileImporterPresented(bool presented)
{
    if (presented == m_fileImporterPresented)
        return;
    m_fileImporterPresented = presented;
    Q_EMIT fileImporterPresentedChanged();
}

bool ManualQuestionVM::showsChoices() const
{
    return m_questionType == MultipleChoice || m_questionType == Matching;
}

// Nothing is trimmed, so a question of one space counts as text, and a question over promptLimit
// does not disable Submit.
bool ManualQuestionVM::isSubmitDisabled() const
{
    return m_question.isEmpty() || (showsChoices() && m_choices.isEmpty());
}

// A multiple choice question "2+2?" with the options 4 and 5 becomes "Answer this multiple choice
// question: 2+2? - Choices are a: 4, b: 5".
QString ManualQuestionVM::composedPrompt() const
{
    QStringList options;
    for (const QuestionChoice &choice : m_choices)
        options.append(choice.prefix + QLatin1Char(' ') + choice.text);
    const QString optionList = options.join(QStringLiteral(", "));

    switch (m_questionType) {
    case AskAnything:
        return m_question;
    case MultipleChoice:
        return multipleChoicePrompt + m_question + choicesAre + optionList;
    case ShortAnswer:
        return shortAnswerPrompt + m_question;
    case Essay:
        return essayPrompt + m_question;
    case TrueFalse:
        return trueFalsePrompt + m_question;
    case Matching:
        return matchingPrompt + m_question + choicesAre + optionList;
    case FillInTheBlank:
        return fillInTheBlankPrompt + m_question;
    // Reached only by a value outside the enum, as all its kinds have a case above.
    default:
        return otherPrompt + m_question;
    }
}

// Letters follow position alone. No signal is sent from here; setChoices sends it once the letters
// are in place.
void ManualQuestionVM::relabelChoices()
{
    for (qsizetype i = 0; i < m_choices.size() && i < m_choicePrefixes.size(); ++i)
        m_choices[i].prefix = m_choicePrefixes.at(i) + QLatin1Char(':');
}

// The keys must match the strings in m_types exactly; a name without an entry gets the question
// mark.
QString ManualQuestionVM::iconName(const QString &typeName) const
{
    static const QHash<QString, QString> symbols = {
        {QStringLiteral("Ask Anything"), QStringLiteral("brain")},
        {QStringLiteral("Multiple Choice"), QStringLiteral("list.bullet")},
        {QStringLiteral("Short Answer"), QStringLiteral("note.text")},
        {QStringLiteral("Essay"), QStringLiteral("doc.text")},
        {QStringLiteral("True/False"), QStringLiteral("checkmark.circle")},
        {QStringLiteral("Matching"), QStringLiteral("link")},
        {QStringLiteral("Fill in the Blank"), QStringLiteral("text.insert")},
    };
    return symbols.value(typeName, QStringLiteral("questionmark"));
}

int ManualQuestionVM::characterCount() const
{
    // User-perceived characters: "é" written as e + accent and a flag emoji count once.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_question);
    int count = 0;
    // The finder starts at 0 and returns -1 past the end: "abc" gives 1, 2, 3, -1 and so counts 3,
    // and an empty question counts 0. Each call walks the whole text.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString ManualQuestionVM::counterText() const
{
    return QStringLiteral("%1/%2").arg(characterCount()).arg(promptLimit);
}

void ManualQuestionVM::selectType(int index)
{
    if (index < 0 || index >= m_types.size())
        return;
    setQuestionType(QuestionType(index));
    HapticTick::selection();
}

// A pasteboard without text leaves the question alone; otherwise the paste replaces all of it.
void ManualQuestionVM::pasteText()
{
    const std::optional<QString> text = m_pasteboard->string();
    if (!text)
        return;
    // The question changes on the next turn of the main loop.
    QMetaObject::invokeMethod(
        this, [this, pasted = *text] { setQuestion(pasted); }, Qt::QueuedConnection);
}

void ManualQuestionVM::requestUpload()
{
    setFileImporterPresented(true);
}

void ManualQuestionVM::requestAddChoice()
{
    if (!canAddChoice())
        return;
    setAddChoiceAlertPresented(true);
    HapticTick::selection();
}

void ManualQuestionVM::confirmAddChoice()
{
    if (!m_choiceText.isEmpty() && canAddChoice()) {
        // The edit is made on a copy, because setChoices compares with m_choices and would see no
        // change if the member itself were edited.
        QList<QuestionChoice> choices = m_choices;
        choices.append(QuestionChoice{QUuid::createUuid(), QString(), m_choiceText});
        setChoices(choices);
        setChoiceText(QString());
    }
    // Lowered even when nothing was added, so confirming an empty text just closes the alert.
    setAddChoiceAlertPresented(false);
}

void ManualQuestionVM::cancelAddChoice()
{
    setChoiceText(QString());
    setAddChoiceAlertPresented(false);
}

void ManualQuestionVM::removeChoice(int index)
{
    if (index < 0 || index >= m_choices.size())
        return;
    QList<QuestionChoice> choices = m_choices;
    choices.removeAt(index);
    setChoices(choices);
}

// `to` is the position in the resulting list: moving 0 to 2 in x, y, z gives y, z, x, lettered
// afresh.
void ManualQuestionVM::moveChoice(int from, int to)
{
    if (from < 0 || from >= m_choices.size() || to < 0 || to >= m_choices.size() || from == to)
        return;
    QList<QuestionChoice> choices = m_choices;
    choices.move(from, to);
    setChoices(choices);
}

void ManualQuestionVM::importDocument(const QUrl &url)
{
    setFileImporterPresented(false);
    // Only a file this process can open is read; any other address is skipped.
    if (!url.isLocalFile())
        return;
    // Clears what the previous import reported, so its message does not stand beside the new one.
    setImportMessage(QString());
    m_import.start(url);
}

void ManualQuestionVM::cancelImport()
{
    m_import.cancel();
}

void ManualQuestionVM::setImportMessage(const QString &message)
{
    if (message == m_importMessage)
        return;
    m_importMessage = message;
    Q_EMIT importMessageChanged();
}

void ManualQuestionVM::importFailed(const QString &error)
{
    setFileImporterPresented(false);
    ConsoleLog::line(error);
}

void ManualQuestionVM::close()
{
    // Cleared before the signal, which is also the property's change notice, so readers find the
    // empty prompt.
    m_manualQuestionPrompt.clear();
    HapticTick::selection();
    Q_EMIT finished(m_manualQuestionPrompt);
}

void ManualQuestionVM::submit()
{
    if (isSubmitDisabled())
        return;
    m_manualQuestionPrompt = composedPrompt();
    HapticTick::selection();
    Q_EMIT finished(m_manualQuestionPrompt);
}
