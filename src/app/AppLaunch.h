#pragma once

#include <QString>
#include <functional>

class PersistenceController;
class QQmlApplicationEngine;

// The start-up sequence, run once per process before the first frame.
class AppLaunch {
public:
    using StoreProvider = std::function<PersistenceController &()>;
    using StepObserver = std::function<void(const QString &step)>;

    // `store` defaults to the shared question store.
    explicit AppLaunch(StoreProvider store = {});

    // Steps 1–7: store, preference defaults, analytics, "appLaunched", AI client
    // configuration, "firstAppOpen" reset, alert tint. Runs at most once per object.
    void run();
    // Step 8: the one window, rooted at `rootUrl`, placed (WindowPlacement) and shown.
    bool buildScene(QQmlApplicationEngine &engine, const QString &rootUrl = mainUrl());

    PersistenceController *store() const { return m_store; }
    // Tests watch the order the steps ran in.
    void setStepObserver(StepObserver observer) { m_observer = std::move(observer); }

    static QString mainUrl();

private:
    void step(const QString &name);

    StoreProvider m_storeProvider;
    StepObserver m_observer;
    PersistenceController *m_store = nullptr;
    bool m_ran = false;
};
