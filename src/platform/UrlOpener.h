#pragma once

#include <QString>
#include <QUrl>
#include <memory>

// The system URL opener: hands a URL to whatever the desktop registered for its scheme
// (browser, mail program, settings app).
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    static std::shared_ptr<UrlOpener> createDefault();

    // Something on this system can open URLs of this kind.
    virtual bool canOpen(const QUrl &url) = 0;
    // Opens `url`; false when nothing could (the reason is logged).
    virtual bool open(const QUrl &url) = 0;
};

// Opens URLs through QDesktopServices, after checking that a handler for the scheme is
// registered (QDesktopServices itself reports success whenever a launcher such as xdg-open
// starts, whether or not anything handles the scheme).
class DesktopUrlOpener : public UrlOpener {
public:
    bool canOpen(const QUrl &url) override;
    bool open(const QUrl &url) override;
};

namespace UrlSchemeHandlers {
// Whether a desktop application is registered for `scheme` ("mailto", "https"): a default
// in a mimeapps.list, or a desktop entry whose MimeType lists x-scheme-handler/<scheme>, in
// the XDG config and data folders.
bool isRegistered(const QString &scheme);
} // namespace UrlSchemeHandlers
