/*
 * Runs the question and answer exchange: the prompt becomes a question bubble, a queued call sends
 * it to the ChatProvider, and the completion callback keeps, marks or removes the answer bubble.
 * sendPrompt() adds a question, while regenerate() and tryAgain() cut the list back and ask an
 * existing one again; all three meet in requestAnswerSoon(). Mode and failure marks live on the
 * bubbles, so asking again reuses them. The prompt is cleared only after the answer has been
 * saved, which leaves the text in place after a failure.
 */
#include "conversation/AnswerVM.h"

#include "conversation/ChatProvider.h"
#include "conversation/GraphemeCount.h"
#include "conversation/QuestionPrompt.h"
#include "conversation/TextRecognition.h"
#include "history/PersistenceController.h"
#include "platform/Analytics.h"
#include "platform/AnalyticsSignals.h"
#include "platform/ConsoleLog.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/Services.h"
#include "platform/StoreReview.h"
#include "shared/ChatBubble.h"
#include "shared/HapticTick.h"

#include <QBuffer>
#include <QGuiApplication>

const QString AnswerVM::promptTooLongMessage =
    QStringLiteral("Maximum prompt character count exceeded. Please reduce your request.");

namespace {
const QString kSavedQuestion = QStringLiteral("\u2705 Saved Question");
}

AnswerVM::AnswerVM(QObject *parent) : QObject(parent), m_store(&PersistenceController::shared())
{
    m_timer.setInterval(1000);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AnswerVM::timerTicked);
    connect(&m_export, &BubbleExport::presentedChanged, this,
            &AnswerVM::fileExporterPresentedChanged);
    connect(&m_export, &BubbleExport::fileTypeChanged, this, &AnswerVM::exportingFileTypeChanged);
    // Like the session's timer publisher, it runs from construction until the screen appears.
    m_timer.start();
}

AnswerVM::~AnswerVM() = default;

void AnswerVM::setPrompt(const QString &prompt)
{
    if (prompt == m_prompt)
        return;
    m_prompt = prompt;
    // An emptied field gives up the edit: the next question is a new one.
    if (prompt.isEmpty())
        setEditedQuestion(nullptr);
    Q_EMIT promptChanged();
}

void AnswerVM::setEditedQuestion(ChatBubble *question)
{
    if (question == m_editedQuestion)
        return;
    m_editedQuestion = question;
    Q_EMIT editingQuestionChanged();
}

// Does nothing unless an edit is under way, so an ordinary draft is not wiped.
void AnswerVM::cancelEdit()
{
    if (!editingQuestion())
        return;
    setEditedQuestion(nullptr);
    setPrompt(QString());
}

void AnswerVM::setScanFetchFailed(bool failed)
{
    if (failed == m_scanFetchFailed)
        return;
    m_scanFetchFailed = failed;
    Q_EMIT scanFetchFailedChanged();
}

void AnswerVM::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
    updateFollowUpsShown();
}

// Recomputes even when the flag stays the same, because the last bubble may have changed in the
// meantime.
void AnswerVM::setLastAnswerKept(bool kept)
{
    m_lastAnswerKept = kept;
    updateFollowUpsShown();
}

// Follow-ups need a kept answer as the last bubble and no request under way. Whatever changes one
// of these has to lead here, since nothing watches the bubble list itself.
void AnswerVM::updateFollowUpsShown()
{
    const ChatBubble *last = m_bubbles.last();
    const bool shown = m_lastAnswerKept && !m_isLoading && last && last->isResponse();
    if (shown == m_followUpsShown)
        return;
    m_followUpsShown = shown;
    Q_EMIT followUpsShownChanged();
}

// TutoringMode::Answer is left out: it is the plain mode, and askFollowUp() refuses it.
QVariantList AnswerVM::followUpChoices()
{
    QVariantList choices;
    for (const TutoringMode::Mode mode :
         {TutoringMode::HintOnly, TutoringMode::StepByStep, TutoringMode::CheckMyAnswer,
          TutoringMode::SimilarProblem}) {
        choices.append(QVariantMap{{QStringLiteral("mode"), int(mode)},
                                   {QStringLiteral("title"), TutoringMode::title(mode)}});
    }
    return choices;
}

void AnswerVM::setDidFinishGeneratingBubble(bool finished)
{
    if (finished == m_didFinishGeneratingBubble)
        return;
    m_didFinishGeneratingBubble = finished;
    Q_EMIT didFinishGeneratingBubbleChanged();
}

// A manual prompt is sent by itself after 200 ms, unless the field has been filled by then or the
// provider is gone; the image is then ignored. Otherwise the image's recognised text only fills
// the field, and the student sends it.
void AnswerVM::startAnswering(const QString &manualQuestionPrompt, const QImage &croppedImage,
                              ChatProvider *provider)
{
    if (!manualQuestionPrompt.isEmpty()) {
        QPointer<ChatProvider> target(provider);
        QTimer::singleShot(200, this, [this, manualQuestionPrompt, target] {
            if (!m_prompt.isEmpty() || !target)
                return;
            setPrompt(manualQuestionPrompt);
            sendPrompt(target);
        });
        return;
    }
    if (m_prompt.isEmpty()) {
        // Kept beside the recognised text because requestContext() may attach the photo to the
        // first question.
        m_questionPhoto = croppedImage;
        recognizeText(croppedImage);
    }
}

// Loads a stored conversation into an empty list only, so it cannot mix with an exchange already
// on screen. Later answers are saved under the same id.
void AnswerVM::continueConversation(const QString &conversationId)
{
    const QUuid first = QUuid::fromString(conversationId);
    if (first.isNull() || !m_store || m_bubbles.count() > 0)
        return;
    const QList<OVQuestion> records = m_store->fetchConversation(first);
    if (records.isEmpty())
        return;
    for (const OVQuestion &record : records) {
        // A missing prompt or response still gets its bubble, which keeps questions and answers in
        // pairs; requestContext() later skips pairs with an empty answer.
        m_bubbles.append(record.prompt.value_or(QString()), false);
        m_bubbles.append(record.response.value_or(QString()), true);
    }
    m_conversationId = first;
    // The last bubble is now a stored answer, so follow-ups can be offered straight away.
    setLastAnswerKept(true);
    setDidFinishGeneratingBubble(true);
}

void AnswerVM::recognizeText(const QImage &image)
{
    TextRecognition::recognizeText(image, this, [this](const TextRecognition::Outcome &outcome) {
        if (outcome.ok()) {
            setPrompt(outcome.text);
            return;
        }
        // The message is updated before the failure flag, so whoever reacts to the flag finds the
        // right text. A failed outcome must carry an error, as it is dereferenced here.
        if (*outcome.error != m_scanFetchMessage) {
            m_scanFetchMessage = *outcome.error;
            Q_EMIT scanFetchMessageChanged();
        }
        setScanFetchFailed(true);
    });
}

void AnswerVM::stopTimerUnlessLoading()
{
    if (m_isLoading || !m_timer.isActive())
        return;
    m_timer.stop();
    Q_EMIT timerActiveChanged();
}

// Turns the prompt into a question bubble. Blank text, a running request or a null provider leaves
// everything as it was. The prompt field is not cleared here but in saveQuestion().
void AnswerVM::sendPrompt(ChatProvider *provider)
{
    const QString text = m_prompt;
    if (text.trimmed().isEmpty() || m_isLoading || !provider)
        return;
    // An edited question takes the place of the one it was, and of what followed it.
    bool asksAboutPrevious = false;
    if (m_editedQuestion) {
        const int at = m_bubbles.indexOf(m_editedQuestion);
        // Read before truncateTo() removes the edited bubble, so that the replacement is still
        // about the same earlier answer.
        asksAboutPrevious = m_editedQuestion->asksAboutPrevious();
        setEditedQuestion(nullptr);
        if (at >= 0)
            truncateTo(at);
    }
    ChatBubble *question = m_bubbles.append(text, false);
    // The mode is stored on the bubble and the selection then falls back to Answer: a chosen mode
    // holds for one question, yet asking that question again still uses it.
    question->setTutoringMode(m_tutoringMode);
    question->setAsksAboutPrevious(asksAboutPrevious);
    setTutoringMode(TutoringMode::Answer);
    requestAnswerSoon(text, provider);
}

// Queues the request for a later pass of the event loop, so the caller can finish setting up the
// question bubble first; askFollowUp() depends on this. If the provider is destroyed before then,
// nothing is sent.
void AnswerVM::requestAnswerSoon(const QString &text, ChatProvider *provider)
{
    QPointer<ChatProvider> target(provider);
    QMetaObject::invokeMethod(
        this,
        [this, text, target] {
            if (target)
                requestAnswer(text, target);
        },
        Qt::QueuedConnection);
}

// Keeps the first `count` bubbles. The kept flag is dropped even when nothing was removed, because
// a new request is about to follow.
void AnswerVM::truncateTo(int count)
{
    while (m_bubbles.count() > count)
        m_bubbles.removeLast();
    setLastAnswerKept(false);
}

void AnswerVM::regenerate(ChatBubble *answer, ChatProvider *provider)
{
    // An index below 1 covers both an answer that is not in the list and one with no question
    // before it. It is tested before `answer` is dereferenced.
    const int at = m_bubbles.indexOf(answer);
    if (m_isLoading || !provider || at < 1 || !answer->isResponse() ||
        m_bubbles.at(at - 1)->isResponse())
        return;
    // The question stays as it was asked: its mode and what it is about go again.
    truncateTo(at);
    // With the answer at index 3, three bubbles remain and the question at index 2 is now the
    // last, which is where requestAnswer() looks for it.
    requestAnswerSoon(m_bubbles.at(at - 1)->text(), provider);
}

void AnswerVM::editAndResend(ChatBubble *question)
{
    if (m_isLoading || m_bubbles.indexOf(question) < 0 || question->isResponse())
        return;
    // The prompt is set before the edit is marked, because setPrompt() with an empty text would
    // give the edit up again. No bubble is removed until the edited question is sent.
    setPrompt(question->text());
    setEditedQuestion(question);
    setTutoringMode(question->tutoringMode());
    Q_EMIT promptFocusRequested();
}

void AnswerVM::setTutoringMode(TutoringMode::Mode mode)
{
    if (mode == m_tutoringMode)
        return;
    m_tutoringMode = mode;
    Q_EMIT tutoringModeChanged();
}

void AnswerVM::askFollowUp(TutoringMode::Mode mode, ChatProvider *provider)
{
    const ChatBubble *last = m_bubbles.last();
    if (m_isLoading || !provider || mode == TutoringMode::Answer || !last || !last->isResponse())
        return;
    setPrompt(TutoringMode::followUpQuestion(mode));
    // Has to come before sendPrompt(), which copies the mode to the new bubble and then resets it.
    setTutoringMode(mode);
    sendPrompt(provider);
    // sendPrompt() has only queued the request, so this mark is in place by the time
    // requestContext() reads it.
    if (ChatBubble *question = m_bubbles.last(); question && !question->isResponse())
        question->setAsksAboutPrevious(true);
}

// Sends the last bubble's question and reacts to the outcome. Both ways out, the refusal for
// length and the completion callback, end in finishGenerating(), without which the loading state
// would stay on and block further questions.
void AnswerVM::requestAnswer(const QString &text, ChatProvider *provider)
{
    const QuestionPrompt questionPrompt(m_prompt, text);
    setDidFinishGeneratingBubble(false);
    setLastAnswerKept(false);
    m_timer.start();
    Q_EMIT timerActiveChanged();
    setLoading(true);

    ChatBubble *question = m_bubbles.last();
    if (question && question->isResponse())
        question = nullptr;
    // Counted in graphemes on the formatted prompt; exactly maxPromptCount still passes. No answer
    // bubble exists yet, so there is none to remove.
    if (graphemeCount(questionPrompt.formattedString) > maxPromptCount) {
        provider->setErrorMessage(promptTooLongMessage);
        provider->setFetchFailed(true);
        if (question)
            question->setFailed(true);
        finishGenerating();
        return;
    }
    if (question)
        question->setFailed(false);
    const RequestContext context = requestContext(question);
    ChatBubble *answer = m_bubbles.append(QString(), true);
    // The provider and the question may be destroyed while the answer streams in. A vanished
    // provider counts as a failure with an empty response.
    QPointer<ChatProvider> target(provider);
    QPointer<ChatBubble> asked(question);
    provider->fetchResponse(
        questionPrompt.formattedString, answer,
        [this, target, questionPrompt, asked] {
            const QString response = target ? target->response() : QString();
            const ChatProvider::Outcome outcome =
                target ? target->outcome() : ChatProvider::Outcome::Failed;
            // The question stays marked while its request failed and no answer came.
            if (asked && target && target->fetchFailed() && response.isEmpty())
                asked->setFailed(true);
            // A failed stream's text stays on screen, marked, but is no answer to keep: the
            // prompt field keeps the question for Try Again.
            const bool kept = !response.isEmpty() && outcome != ChatProvider::Outcome::Failed;
            // Text with a Failed outcome stays on screen but is not saved; text with any other
            // outcome, Incomplete included, is saved. Loading is still on here, so follow-ups
            // appear only once finishGenerating() turns it off.
            setLastAnswerKept(kept);
            if (kept) {
                saveQuestion(questionPrompt, response);
                requestAppReview();
                HapticTick::success();
            } else if (response.isEmpty() && outcome != ChatProvider::Outcome::Incomplete) {
                // An answer cut short before any text keeps its bubble for the note.
                m_bubbles.removeLast();
            }
            finishGenerating();
        },
        context);
}

RequestContext AnswerVM::requestContext(const ChatBubble *question) const
{
    RequestContext context;
    if (question)
        context.instruction = TutoringMode::instruction(question->tutoringMode());
    const Preferences &preferences = Services::get<Preferences>();
    // The photo belongs to the first bubble alone; later questions go without it, while asking the
    // first one again can send it again.
    const bool photographed =
        question && !m_questionPhoto.isNull() && m_bubbles.bubbles().value(0) == question;
    if (photographed && preferences.value(PreferenceKeys::sendPhotoWithQuestion).toBool())
        context.photoJpeg = photoJpeg(m_questionPhoto);
    if (preferences.value(PreferenceKeys::explainForAgeLevel).toBool()) {
        context.ageLevelSentence = ageLevelSentence(preferences.stringValue(
            PreferenceKeys::selectedAgeLevel, PreferenceKeys::defaultAgeLevel));
    }
    // Earlier turns go along when the preference is on or the question is about the previous
    // answer; otherwise the context is complete here.
    const bool remember = preferences.value(PreferenceKeys::rememberConversation).toBool();
    if (!remember && !(question && question->asksAboutPrevious()))
        return context;
    // Each question with the answer that followed it, up to the one being asked; failed
    // exchanges and unanswered questions are no part of the conversation.
    const QList<ChatBubble *> &bubbles = m_bubbles.bubbles();
    // With the bubbles Q1, A1, Q2, Q3 and Q3 being asked, Q1 pairs with A1, A1 is skipped as a
    // response, and Q2 is skipped because another question follows it. One turn remains.
    for (qsizetype i = 0; i + 1 < bubbles.size(); ++i) {
        const ChatBubble *asked = bubbles.at(i);
        if (asked == question)
            break;
        const ChatBubble *answer = bubbles.at(i + 1);
        if (asked->isResponse() || !answer->isResponse() || asked->failed() ||
            answer->text().isEmpty())
            continue;
        context.earlierTurns.append({asked->text(), answer->text()});
    }
    // A chip's question is about the last answer alone unless the whole conversation goes.
    if (!remember && context.earlierTurns.size() > 1)
        context.earlierTurns = context.earlierTurns.mid(context.earlierTurns.size() - 1);
    return context;
}

// Scales the longer side down to kPhotoSide and keeps the proportions; a smaller image is not
// enlarged. The conversion to RGB32 drops the alpha channel, which JPEG cannot hold.
QByteArray AnswerVM::photoJpeg(const QImage &image)
{
    const QImage sized =
        std::max(image.width(), image.height()) > kPhotoSide
            ? image.scaled(kPhotoSide, kPhotoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : image;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    sized.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 85);
    return jpeg;
}

QString AnswerVM::ageLevelSentence(const QString &ageLevel)
{
    return QStringLiteral("The student is %1 years old: explain at that age level.").arg(ageLevel);
}

void AnswerVM::finishGenerating()
{
    // Turning loading off re-evaluates the follow-ups, so the bubble list and the kept flag must
    // be final before this method is called.
    setLoading(false);
    if (m_timer.isActive()) {
        m_timer.stop();
        Q_EMIT timerActiveChanged();
    }
    setDidFinishGeneratingBubble(true);
}

void AnswerVM::tryAgain(ChatProvider *provider)
{
    if (m_isLoading || !provider)
        return;
    // Walks back over trailing answers to the last question. With Q1, A1, Q2, A2 it stops at index
    // 2, and truncateTo(3) drops A2 only. With no question in the list, the prompt field is sent
    // instead.
    int question = m_bubbles.count() - 1;
    while (question >= 0 && m_bubbles.at(question)->isResponse())
        --question;
    if (question < 0) {
        sendPrompt(provider);
        return;
    }
    truncateTo(question + 1);
    requestAnswerSoon(m_bubbles.at(question)->text(), provider);
}

// Unlike regenerate(), this puts the text of the bubble before `bubble` in the prompt and sends it
// as a new question at the end, with the mode selected at that moment.
void AnswerVM::retry(ChatBubble *bubble, ChatProvider *provider)
{
    const int at = m_bubbles.indexOf(bubble);
    if (at <= 0)
        return;
    setPrompt(m_bubbles.at(at - 1)->text());
    sendPrompt(provider);
}

void AnswerVM::saveQuestion(const QuestionPrompt &questionPrompt, const QString &responseText)
{
    OVQuestion question = OVQuestion::make(questionPrompt.formattedString, responseText);
    // Unset for the first answer, so that record is saved without a conversation. Its own id, say
    // X, then becomes the conversation id, and the second record is saved with X. If an insert
    // fails, the id stays unset and the next record saved takes that role.
    question.conversationId = m_conversationId;
    QString error;
    const bool saved = m_store && m_store->insert(question, &error);
    // The first record saved names the conversation; a single exchange stays unlinked.
    if (saved && !m_conversationId)
        m_conversationId = question.id;
    if (!m_store)
        error = QStringLiteral("No question store is available.");
    // The insert has already happened; only its effects are queued, so they run after the
    // completion callback has finished. A failed save logs the error and leaves the prompt in the
    // field.
    QMetaObject::invokeMethod(
        this,
        [this, saved, error] {
            if (!saved) {
                ConsoleLog::line(error);
                return;
            }
            ConsoleLog::line(kSavedQuestion);
            setPrompt(QString());
            Services::get<Analytics>().send(AnalyticsSignals::generatedResponse);
        },
        Qt::QueuedConnection);
}

void AnswerVM::requestAppReview()
{
    // Only a window the student is looking at may show the rating prompt.
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        Services::get<StoreReview>().requestReview();
}
