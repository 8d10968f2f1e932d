#pragma once

#include <QString>
#include <functional>

class PersistenceController;
class QQmlApplicationEngine;

// The start-up sequence, run once per process before the first frame.
class AppLaunch {
public:
    using StoreProvider = std::function<PersistenceController &()>;

    // `store` defaults to the shared question store.
    explicit AppLaunch(StoreProvider store = {});

    // Steps 1–7: store, preference defaults, analytics, "appLaunched", AI client
    // configuration, "firstAppOpen" reset, alert tint. Runs at most once per object.
    void run();
    // Step 8: the one window, rooted at `rootUrl`, placed (WindowPlacement) and shown; once
    // its first frame is out, the recognition engine's models load in the background, and
    // the bubbles' fonts a moment later (the home screen made by then).
    bool buildScene(QQmlApplicationEngine &engine, const QString &rootUrl = mainUrl());
    // For a run that ends at the first frame (the self-test): nothing is loaded for later.
    void skipWarmUpAfterFirstFrame() { m_warmsUp = false; }

    PersistenceController *store() const { return m_store; }

    static QString mainUrl();
    static constexpr int bubbleFontsDelayMs = 500;

private:
    StoreProvider m_storeProvider;
    PersistenceController *m_store = nullptr;
    bool m_ran = false;
    bool m_warmsUp = true;
};
