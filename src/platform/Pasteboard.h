#pragma once

#include <QString>
#include <memory>
#include <optional>

// The general pasteboard: one string in, one string out.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    static std::shared_ptr<Pasteboard> createDefault();

    // The pasteboard's text, or no value when it holds none (an image, say, or nothing).
    virtual std::optional<QString> string() const = 0;
    virtual void setString(const QString &text) = 0;
};

// The system clipboard of the window system.
class ClipboardPasteboard : public Pasteboard {
public:
    std::optional<QString> string() const override;
    void setString(const QString &text) override;
};
