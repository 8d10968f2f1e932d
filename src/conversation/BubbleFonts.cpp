#include "conversation/BubbleFonts.h"

#include "output/MarkdownConversions.h"

#include <QAbstractTextDocumentLayout>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <map>
#include <memory>
#include <vector>

namespace {

// The documents of the prepared fonts: their formats hold the fonts, so the engines stay
// referenced and the font cache keeps them. Kept to the end of the process and never
// destroyed: at exit the application, and the font cache with it, is gone before statics.
using Documents = std::vector<QTextDocument *>;
std::map<QString, Documents> &prepared()
{
    static std::map<QString, Documents> documents;
    return documents;
}

std::unique_ptr<QTextDocument> laidOut(const QFont &font, const QString &renderedBlock,
                                       const BubbleMarkdown::Colors &colors)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(font);
    document->setHtml(BubbleMarkdown::blockHtml(renderedBlock, colors));
    document->setTextWidth(320);
    document->documentLayout()->documentSize(); // lays out, and so shapes, every line
    return document;
}

QStringList renderedBlocksOf(const QString &markdown)
{
    QStringList blocks;
    for (const MarkdownBlock &block : htmlBlocksFromMarkdown(markdown))
        blocks.append(block.html);
    return blocks;
}

} // namespace

namespace BubbleFonts {

QString sampleMarkdown()
{
    return QStringLiteral(
        "# Heading *a* `b`\n\n## Heading *a* `b`\n\n### Heading *a* `b`\n\n"
        "#### Heading *a* `b`\n\n##### Heading *a* `b`\n\n###### Heading *a* `b`\n\n"
        "Text with **bold**, *italic*, ***both***, `code`, ~~struck~~ and a "
        "[link](https://example.org).\n\n"
        "1. First **step**\n2. Second *step*\n\n- [x] done\n- [ ] to do\n\n"
        "> A *quoted* **tip**\n\n"
        "| **Step** | *Side* | `Code` |\n|---|---|---|\n| one | *two* | `3x = 9` |\n\n"
        "```\nprint(x)\n```\n");
}

void prepare(const QFont &font, const BubbleMarkdown::Colors &colors)
{
    Documents &documents = prepared()[font.key()];
    if (!documents.empty())
        return;
    for (const QString &block : renderedBlocksOf(sampleMarkdown()))
        documents.push_back(laidOut(font, block, colors).release());
}

void prepareBubbleFonts()
{
    // Colours change no font: any will do for the sample.
    const BubbleMarkdown::Colors colors{QColor(Qt::blue), QColor(Qt::lightGray), QColor(Qt::gray)};
    for (const QFont::Weight weight : {QFont::Normal, QFont::Medium}) {
        QFont font;
        font.setPixelSize(qRound(BubbleMarkdown::bodyPixelSize));
        font.setWeight(weight);
        prepare(font, colors);
    }
}

bool isPrepared(const QFont &font)
{
    const auto found = prepared().find(font.key());
    return found != prepared().end() && !found->second.empty();
}

QStringList fontsUsedBy(const QFont &font, const QStringList &renderedBlocks,
                        const BubbleMarkdown::Colors &colors)
{
    QSet<QString> keys;
    for (const QString &block : renderedBlocks) {
        const std::unique_ptr<QTextDocument> document = laidOut(font, block, colors);
        for (QTextBlock text = document->begin(); text.isValid(); text = text.next()) {
            const QFont base = document->defaultFont();
            keys.insert(text.charFormat().font().resolve(base).key());
            for (auto fragment = text.begin(); !fragment.atEnd(); ++fragment)
                keys.insert(fragment.fragment().charFormat().font().resolve(base).key());
        }
    }
    QStringList sorted(keys.begin(), keys.end());
    sorted.sort();
    return sorted;
}

} // namespace BubbleFonts
