#include "output/HtmlImport.h"

#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <QVariant>

QVariant HtmlDocument::loadResource(int, const QUrl &)
{
    return QVariant();
}

namespace HtmlImport {
namespace {

constexpr qreal defaultPointSize = 12;

void outlineTables(QTextFrame *root)
{
    // Tables can nest: walk the frame tree without recursion.
    QList<QTextFrame *> pending = root->childFrames();
    while (!pending.isEmpty()) {
        QTextFrame *child = pending.takeLast();
        pending.append(child->childFrames());
        if (auto *table = qobject_cast<QTextTable *>(child)) {
            QTextTableFormat format = table->format();
            format.setBorder(0.75);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderBrush(QColor(0x99, 0x99, 0x99));
            format.setBorderCollapse(true);
            format.setCellSpacing(0);
            format.setCellPadding(4);
            table->setFormat(format);
        }
    }
}

} // namespace

std::unique_ptr<QTextDocument> import(const QString &html)
{
    auto document = std::make_unique<HtmlDocument>();
    QFont font = document->defaultFont();
    font.setPointSizeF(defaultPointSize);
    document->setDefaultFont(font);
    document->setHtml(html);
    outlineTables(document->rootFrame());
    return document;
}

} // namespace HtmlImport
