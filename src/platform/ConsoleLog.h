#pragma once

#include <QString>
#include <functional>

// The app's diagnostic lines ("✅ Saved Question", "Streaming error: …"): plain lines on
// standard output. Tests may add a sink to read them back.
namespace ConsoleLog {
void line(const QString &text);
// Replaces the extra receiver of every line (empty: none). Lines still go to stdout.
void setSink(std::function<void(const QString &)> sink);
} // namespace ConsoleLog
