#pragma once

#include "platform/Pasteboard.h"

// A pasteboard in memory: holds a string, or nothing (as when it holds an image).
class FakePasteboard : public Pasteboard {
public:
    std::optional<QString> string() const override
    {
        ++reads;
        return contents;
    }
    void setString(const QString &text) override { contents = text; }

    std::optional<QString> contents;
    mutable int reads = 0;
};
