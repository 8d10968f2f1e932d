#pragma once

#include "intake/DocumentTextImport.h"
#include "intake/QuestionChoice.h"

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

class Pasteboard;

// The composer of a typed question: its type, text and lettered answer options, and the
// one value it produces, the composed prompt. One instance per presentation of the sheet.
class ManualQuestionVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList choices READ choiceItems NOTIFY choicesChanged)
    Q_PROPERTY(int choiceCount READ choiceCount NOTIFY choicesChanged)
    Q_PROPERTY(QString choiceText READ choiceText WRITE setChoiceText NOTIFY choiceTextChanged)
    Q_PROPERTY(QString question READ question WRITE setQuestion NOTIFY questionChanged)
    Q_PROPERTY(QuestionType questionType READ questionType WRITE setQuestionType NOTIFY
                   questionTypeChanged)
    Q_PROPERTY(bool addChoiceAlertPresented READ addChoiceAlertPresented WRITE
                   setAddChoiceAlertPresented NOTIFY addChoiceAlertPresentedChanged)
    Q_PROPERTY(bool fileImporterPresented READ fileImporterPresented WRITE setFileImporterPresented
                   NOTIFY fileImporterPresentedChanged)
    Q_PROPERTY(QStringList choicePrefixes READ choicePrefixes CONSTANT)
    Q_PROPERTY(QStringList types READ types CONSTANT)
    Q_PROPERTY(bool showsChoices READ showsChoices NOTIFY questionTypeChanged)
    Q_PROPERTY(bool isSubmitDisabled READ isSubmitDisabled NOTIFY submitStateChanged)
    Q_PROPERTY(bool canAddChoice READ canAddChoice NOTIFY choicesChanged)
    Q_PROPERTY(QString composedPrompt READ composedPrompt NOTIFY submitStateChanged)
    Q_PROPERTY(int characterCount READ characterCount NOTIFY questionChanged)
    Q_PROPERTY(int characterLimit READ characterLimit CONSTANT)
    Q_PROPERTY(QString counterText READ counterText NOTIFY questionChanged)
    Q_PROPERTY(bool isOverLimit READ isOverLimit NOTIFY questionChanged)
    Q_PROPERTY(QString manualQuestionPrompt READ manualQuestionPrompt NOTIFY finished)
    // A picked document is being imported (the screen shows a busy indicator and Cancel).
    Q_PROPERTY(bool importing READ importing NOTIFY importingChanged)
    // What the last import refused or cut, naming the limit; empty otherwise.
    Q_PROPERTY(QString importMessage READ importMessage NOTIFY importMessageChanged)
public:
    // The kinds of question, in the order of `types` (the type chips).
    enum QuestionType {
        AskAnything,
        MultipleChoice,
        ShortAnswer,
        Essay,
        TrueFalse,
        Matching,
        FillInTheBlank
    };
    Q_ENUM(QuestionType)

    // The longest prompt the answer session accepts; the counter only informs.
    static constexpr int promptLimit = 7500;

    explicit ManualQuestionVM(QObject *parent = nullptr);
    ~ManualQuestionVM() override;

    QList<QuestionChoice> choices() const { return m_choices; }
    void setChoices(const QList<QuestionChoice> &choices);
    QVariantList choiceItems() const;
    int choiceCount() const { return int(m_choices.size()); }
    QString choiceText() const { return m_choiceText; }
    void setChoiceText(const QString &text);
    QString question() const { return m_question; }
    void setQuestion(const QString &question);
    QuestionType questionType() const { return m_questionType; }
    void setQuestionType(QuestionType type);
    bool addChoiceAlertPresented() const { return m_addChoiceAlertPresented; }
    void setAddChoiceAlertPresented(bool presented);
    bool fileImporterPresented() const { return m_fileImporterPresented; }
    void setFileImporterPresented(bool presented);
    QStringList choicePrefixes() const { return m_choicePrefixes; }
    QStringList types() const { return m_types; }

    bool showsChoices() const;
    bool isSubmitDisabled() const;
    bool canAddChoice() const { return m_choices.size() < m_choicePrefixes.size(); }
    QString composedPrompt() const;
    void relabelChoices();
    Q_INVOKABLE QString iconName(const QString &typeName) const;

    int characterCount() const;
    int characterLimit() const { return promptLimit; }
    QString counterText() const;
    bool isOverLimit() const { return characterCount() > promptLimit; }
    QString manualQuestionPrompt() const { return m_manualQuestionPrompt; }
    bool importing() const { return m_import.isRunning(); }
    QString importMessage() const { return m_importMessage; }
    DocumentTextImport &documentImport() { return m_import; }

    // Actions of the screen.
    Q_INVOKABLE void selectType(int index);
    Q_INVOKABLE void pasteText();
    Q_INVOKABLE void requestUpload();
    Q_INVOKABLE void requestAddChoice();
    Q_INVOKABLE void confirmAddChoice();
    Q_INVOKABLE void cancelAddChoice();
    Q_INVOKABLE void removeChoice(int index);
    Q_INVOKABLE void moveChoice(int from, int to);
    // Completion of the document picker.
    Q_INVOKABLE void importDocument(const QUrl &url);
    Q_INVOKABLE void importFailed(const QString &error);
    // Ends a running import; the question stays as it was.
    Q_INVOKABLE void cancelImport();
    Q_INVOKABLE void close();
    Q_INVOKABLE void submit();

Q_SIGNALS:
    void choicesChanged();
    void choiceTextChanged();
    void questionChanged();
    void questionTypeChanged();
    void addChoiceAlertPresentedChanged();
    void fileImporterPresentedChanged();
    void submitStateChanged();
    void importingChanged();
    void importMessageChanged();
    // The sheet ends: `prompt` is the composed prompt after Submit, empty after Close.
    void finished(const QString &prompt);

private:
    void setImportMessage(const QString &message);

    std::shared_ptr<Pasteboard> m_pasteboard;
    QList<QuestionChoice> m_choices;
    QString m_choiceText;
    QString m_question;
    QuestionType m_questionType = AskAnything;
    bool m_addChoiceAlertPresented = false;
    bool m_fileImporterPresented = false;
    const QStringList m_choicePrefixes;
    const QStringList m_types;
    QString m_manualQuestionPrompt;
    DocumentTextImport m_import;
    QString m_importMessage;
};
