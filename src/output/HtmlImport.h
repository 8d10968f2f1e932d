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

// `html` with every element nested deeper than `maxDepth` flattened into its parent: the tag
// is dropped and its text kept (a block element leaves a line break). The HTML parser takes
// time with the square of the depth, so a hostile document of a few hundred kilobytes of
// nested elements would otherwise take minutes. Linear in the input; comments, declarations
// and the text of script, style and similar elements are copied as they are. `flattened`
// says whether any element was dropped.
QString limitNesting(const QString &html, int maxDepth, bool *flattened = nullptr);

} // namespace HtmlImport
