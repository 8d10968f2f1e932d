#pragma once

#include "platform/UrlOpener.h"

#include <QList>
#include <QSet>

// Opens nothing: records the URLs it is asked to open. Schemes in `openableSchemes` can be
// opened; everything else is refused like a system without a handler.
class FakeUrlOpener : public UrlOpener {
public:
    QSet<QString> openableSchemes{QStringLiteral("https"), QStringLiteral("mailto")};
    QList<QUrl> opened;
    QList<QUrl> refused;

    bool canOpen(const QUrl &url) override
    {
        return url.isValid() && openableSchemes.contains(url.scheme().toLower());
    }
    bool open(const QUrl &url) override
    {
        if (!canOpen(url)) {
            refused.append(url);
            return false;
        }
        opened.append(url);
        return true;
    }
};
