/*
 * Asks one question through the running app's own scanner object and turns whatever happens first
 * into an exit status. Listening for a saved question, polling for a failed request and the
 * overall time limit all start before the question is asked, and run side by side on the event
 * loop. They all end in quit(), where the first outcome wins.
 */
#include "app/FirstAnswerProbe.h"

#include "conversation/ChatProvider.h"
#include "history/PersistenceController.h"
#include "intake/ScannerVM.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <cstdio>

FirstAnswerProbe::FirstAnswerProbe(QQmlApplicationEngine &engine, QString question, QObject *parent)
    : QObject(parent), m_engine(engine), m_question(std::move(question))
{
}

void FirstAnswerProbe::start()
{
    // The inserted question is not compared with m_question, so the first record saved after this
    // ends the run with status 0.
    connect(&PersistenceController::shared(), &PersistenceController::questionInserted, this,
            [this](const OVQuestion &question) {
                quit(0, QStringLiteral("First answer:\n") + question.response.value_or(QString()));
            });
    // After the home screen's own start-up deferrals (launch screen, onboarding check).
    QTimer::singleShot(500, this, &FirstAnswerProbe::ask);
    m_failureCheck.setInterval(200);
    connect(&m_failureCheck, &QTimer::timeout, this, &FirstAnswerProbe::checkForFailure);
    m_failureCheck.start();
    // Counted from start(), so the time spent waiting for the home screen comes out of it.
    QTimer::singleShot(answerWaitMs, this,
                       [this] { quit(2, QStringLiteral("No answer arrived in time.")); });
}

void FirstAnswerProbe::ask()
{
    const QList<QObject *> roots = m_engine.rootObjects();
    ScannerVM *scanner = roots.isEmpty() ? nullptr : roots.first()->findChild<ScannerVM *>();
    // The home screen is made after the first frame: on a slow machine it may still come.
    if (!scanner) {
        // With 100 ms retries and a 10,000 ms limit, the 101st failed look gives up (10,100 >
        // 10,000).
        if (++m_askAttempts * askRetryMs > homeScreenWaitMs)
            quit(2, QStringLiteral("The home screen is not there."));
        else
            QTimer::singleShot(askRetryMs, this, &FirstAnswerProbe::ask);
        return;
    }
    // As the composer does when it closes with a question.
    scanner->setManualQuestionPrompt(m_question);
    scanner->manualQuestionViewClosed();
}

void FirstAnswerProbe::checkForFailure()
{
    const QList<QObject *> roots = m_engine.rootObjects();
    if (roots.isEmpty())
        return;
    // Searched afresh on each tick, so a provider created after the question was asked is found
    // too.
    for (ChatProvider *provider : roots.first()->findChildren<ChatProvider *>()) {
        if (provider->fetchFailed()) {
            quit(3, QStringLiteral("The request failed:\n") + provider->errorMessage());
            return;
        }
    }
}

void FirstAnswerProbe::quit(int status, const QString &text)
{
    if (m_done)
        return;
    // exit() merely asks the event loop to end, so a timer or signal may still call in here; the
    // flag keeps the first status and text.
    m_done = true;
    m_failureCheck.stop();
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    QCoreApplication::exit(status);
}
