#pragma once

#include "conversation/ChatProvider.h"
#include "output/BubbleExport.h"
#include "shared/BubbleListModel.h"
#include "shared/ChatBubble.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

class PersistenceController;
struct QuestionPrompt;

// The answer screen's session: the conversation, the prompt field, the loading state,
// one request per question through the chat provider, and the save of every answered
// exchange.
class AnswerVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(BubbleListModel *chatBubbles READ chatBubbles CONSTANT)
    Q_PROPERTY(bool didFinishGeneratingBubble READ didFinishGeneratingBubble NOTIFY
                   didFinishGeneratingBubbleChanged)
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY promptChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool scanFetchFailed READ scanFetchFailed WRITE setScanFetchFailed NOTIFY
                   scanFetchFailedChanged)
    Q_PROPERTY(QString scanFetchMessage READ scanFetchMessage NOTIFY scanFetchMessageChanged)
    Q_PROPERTY(bool timerActive READ timerActive NOTIFY timerActiveChanged)
    Q_PROPERTY(bool fileImporterPresented READ fileImporterPresented WRITE setFileImporterPresented
                   NOTIFY fileImporterPresentedChanged)
    Q_PROPERTY(bool fileExporterPresented READ fileExporterPresented WRITE setFileExporterPresented
                   NOTIFY fileExporterPresentedChanged)
    Q_PROPERTY(QString exportingFileType READ exportingFileType NOTIFY exportingFileTypeChanged)
    Q_PROPERTY(BubbleExport *bubbleExport READ bubbleExport CONSTANT)
    Q_PROPERTY(
        QString exportingFileExtension READ exportingFileExtension NOTIFY exportingFileTypeChanged)
    // How the next question is to be answered; back to an ordinary answer once it is sent.
    Q_PROPERTY(TutoringMode::Mode tutoringMode READ tutoringMode WRITE setTutoringMode NOTIFY
                   tutoringModeChanged)
    // The follow-up chips show under the last answer once it has finished and was kept.
    Q_PROPERTY(bool followUpsShown READ followUpsShown NOTIFY followUpsShownChanged)
    // The chips in order: each a map of `mode` and its `title`.
    Q_PROPERTY(QVariantList followUpChoices READ followUpChoices CONSTANT)
    // A question's text is in the prompt field for "Edit and Resend": sending it replaces
    // that exchange and the ones after it.
    Q_PROPERTY(bool editingQuestion READ editingQuestion NOTIFY editingQuestionChanged)
public:
    static constexpr int maxPromptCount = 7500;
    static const QString promptTooLongMessage;

    explicit AnswerVM(QObject *parent = nullptr);
    ~AnswerVM() override;

    BubbleListModel *chatBubbles() { return &m_bubbles; }
    bool didFinishGeneratingBubble() const { return m_didFinishGeneratingBubble; }
    QString prompt() const { return m_prompt; }
    void setPrompt(const QString &prompt);
    bool isLoading() const { return m_isLoading; }
    bool scanFetchFailed() const { return m_scanFetchFailed; }
    void setScanFetchFailed(bool failed);
    QString scanFetchMessage() const { return m_scanFetchMessage; }
    bool timerActive() const { return m_timer.isActive(); }

    bool fileImporterPresented() const { return m_fileImporterPresented; }
    void setFileImporterPresented(bool presented);
    bool fileExporterPresented() const { return m_export.presented(); }
    void setFileExporterPresented(bool presented) { m_export.setPresented(presented); }
    QString exportingFileType() const { return m_export.fileType(); }
    BubbleExport *bubbleExport() { return &m_export; }
    QString exportingFileExtension() const { return m_export.fileExtension(); }

    // The store where exchanges are saved; the shared one unless a test sets another.
    void setStore(PersistenceController *store) { m_store = store; }

    void startAnswering(const QString &manualQuestionPrompt, const QImage &croppedImage,
                        ChatProvider *provider);
    // The screen's appear action; `croppedImage` is a QImage or nothing.
    Q_INVOKABLE void start(const QString &manualQuestionPrompt, const QVariant &croppedImage,
                           ChatProvider *provider)
    {
        startAnswering(manualQuestionPrompt, croppedImage.value<QImage>(), provider);
    }
    // The screen's appear action for a conversation from history: its records' exchanges
    // become the bubbles (oldest first) and the next records carry its id. Nothing happens
    // for an id the store does not know.
    Q_INVOKABLE void continueConversation(const QString &conversationId);
    // The screen appeared: the timer only runs during requests.
    Q_INVOKABLE void stopTimerUnlessLoading();
    Q_INVOKABLE void sendPrompt(ChatProvider *provider);
    // A follow-up chip under the last answer: asks about it in `mode` ("Give me a hint.",
    // …), with that exchange in the request even when the conversation is not remembered.
    Q_INVOKABLE void askFollowUp(TutoringMode::Mode mode, ChatProvider *provider);
    TutoringMode::Mode tutoringMode() const { return m_tutoringMode; }
    void setTutoringMode(TutoringMode::Mode mode);
    bool followUpsShown() const { return m_followUpsShown; }
    static QVariantList followUpChoices();
    // A mode's title for the screen's menus and chips (one text per mode, in TutoringMode).
    Q_INVOKABLE static QString tutoringModeTitle(TutoringMode::Mode mode)
    {
        return TutoringMode::title(mode);
    }
    Q_INVOKABLE void retry(ChatBubble *bubble, ChatProvider *provider);
    // "Regenerate" on an answer: a new answer to the question before it, asked as it was
    // (same mode, same earlier turns); it replaces that answer and what followed on screen.
    Q_INVOKABLE void regenerate(ChatBubble *answer, ChatProvider *provider);
    // "Edit and Resend" on a question: its text (and mode) go into the prompt field; the next
    // send replaces that exchange and the ones after it on screen.
    Q_INVOKABLE void editAndResend(ChatBubble *question);
    // Gives up the edit: the field empties and the question stays as it was.
    Q_INVOKABLE void cancelEdit();
    bool editingQuestion() const { return !m_editedQuestion.isNull(); }
    // "Try Again" of the request-error alert: asks the last question again without adding
    // a second copy of it; what came of the failed attempt is removed first.
    Q_INVOKABLE void tryAgain(ChatProvider *provider);
    void requestAnswer(const QString &text, ChatProvider *provider);
    // What the student's tutoring choices add to the request for `question` (the bubble
    // being asked): the earlier answered exchanges, the age level. Empty while both are off.
    RequestContext requestContext(const ChatBubble *question) const;
    // The sentence that names the student's age level for the model.
    static QString ageLevelSentence(const QString &ageLevel);
    void finishGenerating();
    void saveQuestion(const QuestionPrompt &questionPrompt, const QString &responseText);
    // The id of the conversation's first saved record, which every later record carries;
    // none until the first exchange is saved.
    std::optional<QUuid> conversationId() const { return m_conversationId; }
    void requestAppReview();
    // Recognises the photo's text into the prompt field, or raises the recognition alert.
    void recognizeText(const QImage &image);
    // `image` as the JPEG sent beside a question: at most `kPhotoSide` pixels on its longer
    // side (plenty for a model to read printed text, and a small request).
    static QByteArray photoJpeg(const QImage &image);
    static constexpr int kPhotoSide = 1600;

    Q_INVOKABLE void copyToPasteboard(const QString &markdown);
    Q_INVOKABLE void pasteIntoPrompt();
    Q_INVOKABLE void openDocumentPicker();
    // The document picker's completion: an empty URL means it failed or was cancelled.
    Q_INVOKABLE void importDocument(const QUrl &url);
    Q_INVOKABLE void prepareExport(const QString &text, const QString &contentType);
    // The exporter's completion: writes the document to `url` (empty: cancelled).
    Q_INVOKABLE void completeExport(const QUrl &url);

Q_SIGNALS:
    void tutoringModeChanged();
    void followUpsShownChanged();
    void editingQuestionChanged();
    // The prompt field takes the keyboard focus (a question to edit is in it).
    void promptFocusRequested();
    void didFinishGeneratingBubbleChanged();
    void promptChanged();
    void isLoadingChanged();
    void scanFetchFailedChanged();
    void scanFetchMessageChanged();
    void timerActiveChanged();
    void fileImporterPresentedChanged();
    void fileExporterPresentedChanged();
    void exportingFileTypeChanged();
    // The prompt field gives up the keyboard focus.
    void promptFocusReleased();
    // Once a second while a request loads: the screen keeps the answer in view.
    void timerTicked();

private:
    void setLoading(bool loading);
    void setDidFinishGeneratingBubble(bool finished);
    // Whether the last exchange ended with an answer that was kept (not failed).
    void setLastAnswerKept(bool kept);
    void updateFollowUpsShown();
    // Removes bubbles from the end until `count` are left.
    void truncateTo(int count);
    void setEditedQuestion(ChatBubble *question);
    // Asks for an answer to `text` on the next turn of the event loop.
    void requestAnswerSoon(const QString &text, ChatProvider *provider);

    BubbleListModel m_bubbles;
    bool m_didFinishGeneratingBubble = false;
    QString m_prompt;
    TutoringMode::Mode m_tutoringMode = TutoringMode::Answer;
    bool m_lastAnswerKept = false;
    bool m_followUpsShown = false;
    QPointer<ChatBubble> m_editedQuestion;
    std::optional<QUuid> m_conversationId;
    // The photographed question's cut-out, for the first question when the student sends
    // the photo along.
    QImage m_questionPhoto;
    bool m_isLoading = false;
    bool m_scanFetchFailed = false;
    QString m_scanFetchMessage;
    QTimer m_timer;
    bool m_fileImporterPresented = false;
    BubbleExport m_export;
    PersistenceController *m_store = nullptr;
};
