#pragma once

#include "conversation/BubbleMath.h"
#include "output/MarkdownConversions.h"
#include "shared/ChatBubble.h"

#include <QAbstractListModel>
#include <QColor>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QString>
#include <QTimer>

// Answers shown in a bubble: the Markdown turned into the rich text a Qt Text item draws.
// Body text 17 points; code in a monospaced font at 0.85 em on a tinted block with 16
// points of padding; tables ruled; task-list boxes as glyphs; images as links (a bubble
// never loads anything from the network by itself).
namespace BubbleMarkdown {

// The body text's size, in pixels, as the bubbles' Text items draw it.
inline constexpr double bodyPixelSize = 17.0;

struct Colors {
    QColor link;
    QColor codeBackground;
    QColor rule;
    bool operator==(const Colors &) const = default;
};

// The whole text as one rich text.
QString html(const QString &markdown, const QColor &linkColor, const QColor &codeBackground,
             const QColor &ruleColor);

// One top-level block's HTML (as cmark-gfm renders it) made into the rich text of one
// Text item: the block's own outer margins are left to the layout that stacks the blocks.
QString blockHtml(const QString &renderedBlock, const Colors &colors);

} // namespace BubbleMarkdown

class BubbleMarkdownRenderer : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(BubbleMarkdown)
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString html(const QString &markdown, const QColor &linkColor,
                             const QColor &codeBackground, const QColor &ruleColor) const
    {
        return BubbleMarkdown::html(markdown, linkColor, codeBackground, ruleColor);
    }
    // What is copied and shared: the Markdown as plain text, formulas as TeX.
    Q_INVOKABLE QString plainText(const QString &markdown) const;
};

// A bubble's text as a list of top-level blocks, one Text item each. While an answer
// streams in, only the block that grows (and any new one) changes; the finished blocks
// keep their rich text, so their items are not laid out again. Roles: `html` (the rich
// text), `kind` (cmark-gfm's block name: "paragraph", "heading", "code_block", "table", ...).
class BubbleBlockModel : public QAbstractListModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    // A message whose text the model follows: `markdown` becomes the bubble's text whenever
    // it changes, without passing through a binding (a long answer's text would otherwise be
    // copied into the script engine's heap for every piece that streams in).
    Q_PROPERTY(ChatBubble *bubble READ bubble WRITE setBubble NOTIFY bubbleChanged)
    // Whether the Markdown is the empty text; lets bindings ask without copying the text.
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY markdownChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY colorsChanged)
    Q_PROPERTY(
        QColor codeBackground READ codeBackground WRITE setCodeBackground NOTIFY colorsChanged)
    Q_PROPERTY(QColor ruleColor READ ruleColor WRITE setRuleColor NOTIFY colorsChanged)
    // Formulas: drawn at the text's font size in the text's colour; their TeX source shows
    // in `mathSourceColor` until the picture is ready.
    Q_PROPERTY(QFont textFont READ textFont WRITE setTextFont NOTIFY colorsChanged)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY colorsChanged)
    Q_PROPERTY(
        QColor mathSourceColor READ mathSourceColor WRITE setMathSourceColor NOTIFY colorsChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // Blocks of the text are still waiting to be added (after a burst of text).
    Q_PROPERTY(bool catchingUp READ catchingUp NOTIFY catchingUpChanged)
    // At most one update per this many milliseconds (0: every change at once). A change
    // after a quiet spell shows at once; the changes within the interval after it are
    // gathered into one update at its end.
    Q_PROPERTY(
        int updateInterval READ updateInterval WRITE setUpdateInterval NOTIFY updateIntervalChanged)
    // The Markdown as plain text, formulas in words (what assistive technology reads); with
    // an update interval it follows a quarter of a second after the text last changed.
    Q_PROPERTY(QString plainText READ plainText NOTIFY plainTextChanged)
public:
    enum Role { HtmlRole = Qt::UserRole + 1, KindRole };

    explicit BubbleBlockModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString markdown() const { return m_markdown; }
    void setMarkdown(const QString &markdown);
    bool isEmpty() const { return m_markdown.isEmpty(); }
    ChatBubble *bubble() const { return m_bubble; }
    void setBubble(ChatBubble *bubble);
    QColor linkColor() const { return m_colors.link; }
    void setLinkColor(const QColor &color);
    QColor codeBackground() const { return m_colors.codeBackground; }
    void setCodeBackground(const QColor &color);
    QColor ruleColor() const { return m_colors.rule; }
    void setRuleColor(const QColor &color);
    QFont textFont() const { return m_mathStyle.font; }
    void setTextFont(const QFont &font);
    QColor textColor() const { return m_mathStyle.color; }
    void setTextColor(const QColor &color);
    QColor mathSourceColor() const { return m_mathStyle.sourceColor; }
    void setMathSourceColor(const QColor &color);
    int count() const { return int(m_blocks.size()); }
    bool catchingUp() const { return m_catchingUp; }
    int updateInterval() const { return m_interval; }
    void setUpdateInterval(int milliseconds);
    QString plainText() const { return m_plainText; }

    void classBegin() override { m_complete = false; }
    void componentComplete() override;

    QString htmlAt(int row) const { return m_blocks.value(row).html; }
    QString kindAt(int row) const { return m_blocks.value(row).kind; }

    // What is read aloud, formulas in words, through spokenTextReady(): at once when every
    // formula's words are known, else once the math engine has said them (spelled out
    // those it has not said within a few seconds).
    Q_INVOKABLE void prepareSpokenText();

Q_SIGNALS:
    void markdownChanged();
    void bubbleChanged();
    void colorsChanged();
    void countChanged();
    void catchingUpChanged();
    void updateIntervalChanged();
    void plainTextChanged();
    void spokenTextReady(const QString &text);

private:
    struct Block {
        QString kind;
        QString rendered; // cmark-gfm's HTML of the block
        QString math;     // the rich text of its formulas
        QString html;     // what the Text item shows
    };
    void update(bool colorsChanged);
    void scheduleUpdate();
    void updatePlainText();
    // The text with each formula in words where known; `askForWords` asks the engine for
    // the others, and `waiting` says whether any is still to come.
    QString spokenText(bool askForWords, bool *waiting);
    void watchSpokenFormulas();
    void finishSpokenText(bool waited);
    void setMathStyle(const BubbleMath::Style &style);
    // The rich text of the formulas in a block's HTML, in order ("" without formulas).
    QString mathOf(const QString &rendered);
    QString blockWithMath(const MarkdownBlock &block);
    void watchMathEngine();

    QString m_markdown;
    QPointer<ChatBubble> m_bubble;
    QMetaObject::Connection m_bubbleText;
    GrowingMarkdownBlocks m_parsed;
    BubbleMarkdown::Colors m_colors;
    BubbleMath::Style m_mathStyle;
    ProtectedMarkdown m_math; // the Markdown with its formulas taken out
    bool m_watchingMath = false;
    bool m_watchingWords = false;
    QTimer m_speakLimit; // while running, a read-aloud waits for formulas' words
    QList<Block> m_blocks;
    bool m_complete = true; // false while QML sets the first property values
    bool m_updated = false; // once the first text is shown
    bool m_catchingUp = false;
    bool m_opening = false; // adding the rows of the text the model started with
    int m_interval = 0;
    QString m_plainText;
    QTimer m_pending;
    QTimer m_plainPending;
    QElapsedTimer m_sinceUpdate;
};
