#pragma once

#include <QObject>
#include <QString>
#include <memory>

// Usage analytics: named signals without parameters, nothing about the student.
class Analytics {
public:
    virtual ~Analytics() = default;
    static std::shared_ptr<Analytics> createDefault();

    // Called once at start-up; an empty app identifier is allowed.
    virtual void initialize(const QString &appIdentifier) = 0;
    virtual void send(const QString &signalName) = 0;
};
