#pragma once

#include <QString>
#include <QTextDocument>
#include <memory>

// HTML imported into styled text (QTextDocument). The import never loads anything an
// HTML text refers to (images, style sheets, local or remote files): an answer or a
// picked document cannot make the app read other files.
class HtmlDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

namespace HtmlImport {

// Imports `html` with a 12-point default font; tables get thin cell borders so that they
// stay visible in the formats made from the document.
std::unique_ptr<QTextDocument> import(const QString &html);

} // namespace HtmlImport
