#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QQmlApplicationEngine;

// A test switch for whole-app checks (`--ask-and-quit QUESTION`): once the home screen is
// up it asks QUESTION as a typed question, and when the answer has been saved it prints
// "First answer:" and the answer to standard output and quits with status 0. A request
// failure prints the alert's text and quits with 3; no answer within the wait, with 2.
class FirstAnswerProbe : public QObject {
    Q_OBJECT
public:
    static constexpr int answerWaitMs = 90'000;
    static constexpr int homeScreenWaitMs = 10'000;
    static constexpr int askRetryMs = 100;

    FirstAnswerProbe(QQmlApplicationEngine &engine, QString question, QObject *parent = nullptr);
    void start();

private:
    void ask();
    void checkForFailure();
    void quit(int status, const QString &text);

    QQmlApplicationEngine &m_engine;
    QString m_question;
    QTimer m_failureCheck;
    bool m_done = false;
    int m_askAttempts = 0;
};
