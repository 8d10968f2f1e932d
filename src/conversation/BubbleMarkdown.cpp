#include "conversation/BubbleMarkdown.h"

#include "conversation/BubbleFonts.h"

#include "output/MarkdownConversions.h"
#include "output/MathEngine.h"

#include <QAccessible>
#include <QQmlEngine>

#include <QRegularExpression>
#include <utility>

namespace {

constexpr double kBodySize = BubbleMarkdown::bodyPixelSize;
constexpr double kCodeScale = 0.85;
constexpr int kCodePadding = 16;
// What a streaming update spends on new blocks at most (at least one is added); the rest
// follow in the next updates. A block's item costs up to a millisecond or so to make and lay
// out: a second one is only begun while the update is within its first millisecond.
constexpr qsizetype kNewRowsPerUpdate = 4;
constexpr qint64 kNewRowsNanoseconds = 1'000'000;
// A long text the model starts with (a stored answer opened again) shows a screenful in its
// first update and the rest over the next ones, half a frame's work each: made at once, the
// 200 blocks of a 40 KiB answer held the window for 130 ms.
constexpr qsizetype kOpeningRowsPerUpdate = 24;
constexpr qint64 kOpeningRowsNanoseconds = 8'000'000;

QString colorName(const QColor &color)
{
    // Qt's rich text takes #rrggbb; the alpha is folded onto white or black by the caller.
    return color.name(QColor::HexRgb);
}

QString styleSheet(const QColor &linkColor)
{
    return QStringLiteral("<style>a { color: %1; text-decoration: underline; } "
                          "h1 { font-size: 24px; } h2 { font-size: 21px; } h3 { font-size: 19px; } "
                          "h4, h5, h6 { font-size: 17px; } "
                          "blockquote { margin-left: 12px; } th, td { vertical-align: middle; "
                          "padding-top: 3px; }</style>")
        .arg(colorName(linkColor));
}

// cmark-gfm's HTML made into what Qt's rich text draws well.
QString decorate(QString body, const BubbleMarkdown::Colors &colors)
{
    const QString codeSize = QString::number(kBodySize * kCodeScale, 'f', 2) + QStringLiteral("px");

    // Code blocks: a one-cell table gives the padded, tinted block.
    static const QRegularExpression preBlock(QStringLiteral("<pre[^>]*>(.*?)</pre>"),
                                             QRegularExpression::DotMatchesEverythingOption);
    body.replace(
        preBlock,
        QStringLiteral(
            "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"%1\" "
            "bgcolor=\"%2\" style=\"margin-top:6px; margin-bottom:6px\">"
            "<tr><td style=\"padding-top:14px\"><pre style=\"font-family:monospace; font-size:%3; "
            "line-height:122%; white-space:pre; margin-top:0px; "
            "margin-bottom:0px\">\\1</pre></td></tr></table>")
            .arg(kCodePadding)
            .arg(colorName(colors.codeBackground), codeSize));
    // Inline code.
    static const QRegularExpression inlineCode(QStringLiteral("<code(?: class=\"[^\"]*\")?>"));
    body.replace(
        inlineCode,
        QStringLiteral("<code style=\"font-family:monospace; font-size:%1\">").arg(codeSize));
    // Tables: no white space between their tags (Qt puts it into the cells as an empty
    // line), a code block without the line feed that ends its last line.
    static const QRegularExpression gfmTable(QStringLiteral("<table>.*?</table>"),
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression betweenTags(QStringLiteral(">\\s+<"));
    QString compact;
    qsizetype done = 0;
    for (auto it = gfmTable.globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        compact += QStringView(body).sliced(done, match.capturedStart(0) - done);
        compact += match.captured(0).replace(betweenTags, QStringLiteral("><"));
        done = match.capturedEnd(0);
    }
    if (done > 0)
        body = compact + body.sliced(done);
    body.replace(QStringLiteral("\n</code></pre>"), QStringLiteral("</code></pre>"));
    // Tables: ruled cells.
    static const QRegularExpression tableOpen(QStringLiteral("<table>"));
    body.replace(tableOpen,
                 QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"7\" "
                                "style=\"border-collapse:collapse; border-color:%1\">")
                     .arg(colorName(colors.rule)));
    // Header cells on the code tint, so the header row reads as one.
    static const QRegularExpression headerCell(QStringLiteral("<th(?=[ >])"));
    body.replace(headerCell,
                 QStringLiteral("<th bgcolor=\"%1\"").arg(colorName(colors.codeBackground)));
    // Task lists: Qt draws no form controls.
    static const QRegularExpression checked(
        QStringLiteral("<input type=\"checkbox\" checked=\"\" disabled=\"\" ?/?>"));
    static const QRegularExpression unchecked(
        QStringLiteral("<input type=\"checkbox\" disabled=\"\" ?/?>"));
    body.replace(checked, QStringLiteral("\u2611"));
    body.replace(unchecked, QStringLiteral("\u2610"));
    // Strikethrough: Qt's rich text knows <s>, not <del>.
    body.replace(QStringLiteral("<del>"), QStringLiteral("<s>"));
    body.replace(QStringLiteral("</del>"), QStringLiteral("</s>"));
    // Header cells align like their column's cells (Qt centres a plain <th>).
    static const QRegularExpression plainHeader(QStringLiteral("<th bgcolor=\"([^\"]*)\">"));
    body.replace(plainHeader, QStringLiteral("<th bgcolor=\"\\1\" align=\"left\">"));
    // Block quotes: a bar in the rule colour beside the quoted text (Qt only indents them).
    body.replace(QStringLiteral("<blockquote>"),
                 QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\" "
                                "style=\"margin-top:6px; margin-bottom:6px\"><tr>"
                                "<td width=\"3\" bgcolor=\"%1\"></td>"
                                "<td style=\"padding-left:12px\">")
                     .arg(colorName(colors.rule)));
    body.replace(QStringLiteral("</blockquote>"), QStringLiteral("</td></tr></table>"));
    // Images become links to their address, labelled with their description.
    static const QRegularExpression image(
        QStringLiteral("<img src=\"([^\"]*)\" alt=\"([^\"]*)\"[^>]*>"));
    body.replace(image, QStringLiteral("<a href=\"\\1\">\\2</a>"));
    return body;
}

} // namespace

namespace BubbleMarkdown {

QString html(const QString &markdown, const QColor &linkColor, const QColor &codeBackground,
             const QColor &ruleColor)
{
    return styleSheet(linkColor) +
           decorate(htmlFromMarkdown(markdown), {linkColor, codeBackground, ruleColor});
}

QString blockHtml(const QString &renderedBlock, const Colors &colors)
{
    QString body = decorate(renderedBlock, colors);
    // The block's first element starts at the top of its item and its last ends at the
    // bottom: the spacing between blocks is the stacking layout's.
    static const QRegularExpression firstTag(
        QStringLiteral("^\\s*<(?:p|h[1-6]|ul|ol|blockquote|table|hr|div)\\b[^>]*>"));
    const QRegularExpressionMatch match = firstTag.match(body);
    if (match.hasMatch()) {
        QString tag = match.captured(0);
        const QString margins = QStringLiteral("margin-top:0px; margin-bottom:0px");
        tag.remove(QStringLiteral("margin-top:6px; margin-bottom:6px"));
        const qsizetype style = tag.indexOf(QStringLiteral(" style=\""));
        if (style >= 0) {
            tag.insert(style + 8, margins + QStringLiteral("; "));
        } else {
            const qsizetype end = tag.endsWith(QStringLiteral(" />"))  ? tag.size() - 3
                                  : tag.endsWith(QStringLiteral("/>")) ? tag.size() - 2
                                                                       : tag.size() - 1;
            tag.insert(end, QStringLiteral(" style=\"") + margins + QStringLiteral("\""));
        }
        body.replace(match.capturedStart(0), match.capturedLength(0), tag);
    }
    return styleSheet(colors.link) + body;
}

} // namespace BubbleMarkdown

QString BubbleMarkdownRenderer::plainText(const QString &markdown) const
{
    return plainTextFromMarkdown(markdown);
}

namespace {

// How long a read-aloud waits for its formulas' words (the speech rules load in about a
// second and a half, then say a formula in a fifth of a second).
constexpr int kSpeakWaitMs = 8000;

} // namespace

BubbleBlockModel::BubbleBlockModel(QObject *parent) : QAbstractListModel(parent)
{
    m_pending.setSingleShot(true);
    connect(&m_pending, &QTimer::timeout, this, [this] { update(false); });
    m_plainPending.setSingleShot(true);
    m_plainPending.setInterval(250);
    connect(&m_plainPending, &QTimer::timeout, this, &BubbleBlockModel::updatePlainText);
    m_speakLimit.setSingleShot(true);
    m_speakLimit.setInterval(kSpeakWaitMs);
    connect(&m_speakLimit, &QTimer::timeout, this, [this] { finishSpokenText(true); });
}

QString BubbleBlockModel::spokenText(bool askForWords, bool *waiting)
{
    *waiting = false;
    MathEngine &engine = MathEngine::shared();
    return spokenTextFromMarkdown(m_markdown, [&](const MathSpan &span) {
        std::optional<QString> words = askForWords ? engine.words(span.tex, span.display)
                                                   : engine.knownWords(span.tex, span.display);
        *waiting = *waiting || !words;
        return words;
    });
}

void BubbleBlockModel::watchSpokenFormulas()
{
    if (std::exchange(m_watchingWords, true))
        return;
    connect(&MathEngine::shared(), &MathEngine::spoken, this, [this] {
        if (!m_plainPending.isActive())
            m_plainPending.start();
        if (m_speakLimit.isActive())
            finishSpokenText(false);
    });
}

void BubbleBlockModel::updatePlainText()
{
    m_plainPending.stop();
    // Formulas are said in words once the engine has them. It is asked for them when
    // assistive technology is listening or the speech rules are loaded already (by a
    // read-aloud): loading them costs memory a student who never has a formula read out
    // would not want spent. Until then, spelled out.
    bool waiting = false;
    const bool askForWords = QAccessible::isActive() || MathEngine::shared().isSpeechLoaded();
    const QString plain = spokenText(askForWords, &waiting);
    if (waiting)
        watchSpokenFormulas();
    if (plain == m_plainText)
        return;
    m_plainText = plain;
    Q_EMIT plainTextChanged();
}

void BubbleBlockModel::prepareSpokenText()
{
    if (m_speakLimit.isActive())
        return;
    bool waiting = false;
    const QString text = spokenText(true, &waiting);
    if (!waiting) {
        Q_EMIT spokenTextReady(text);
        return;
    }
    watchSpokenFormulas();
    m_speakLimit.start();
}

void BubbleBlockModel::finishSpokenText(bool waited)
{
    bool waiting = false;
    const QString text = spokenText(false, &waiting);
    if (waiting && !waited)
        return;
    m_speakLimit.stop();
    Q_EMIT spokenTextReady(text);
}

void BubbleBlockModel::setUpdateInterval(int milliseconds)
{
    if (milliseconds == m_interval)
        return;
    m_interval = std::max(0, milliseconds);
    Q_EMIT updateIntervalChanged();
}

void BubbleBlockModel::scheduleUpdate()
{
    if (m_pending.isActive())
        return;
    const qint64 elapsed = m_sinceUpdate.isValid() ? m_sinceUpdate.elapsed() : m_interval;
    if (m_interval == 0 || elapsed >= m_interval) {
        update(false);
        return;
    }
    m_pending.start(int(m_interval - elapsed));
}

int BubbleBlockModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_blocks.size());
}

QVariant BubbleBlockModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_blocks.size())
        return {};
    const Block &block = m_blocks.at(index.row());
    switch (role) {
    case HtmlRole:
        return block.html;
    case KindRole:
        return block.kind;
    default:
        return {};
    }
}

QHash<int, QByteArray> BubbleBlockModel::roleNames() const
{
    return {{HtmlRole, "html"}, {KindRole, "kind"}};
}

void BubbleBlockModel::setMarkdown(const QString &markdown)
{
    if (markdown == m_markdown)
        return;
    m_markdown = markdown;
    if (m_complete)
        scheduleUpdate();
    Q_EMIT markdownChanged();
}

void BubbleBlockModel::setBubble(ChatBubble *bubble)
{
    if (bubble == m_bubble)
        return;
    disconnect(m_bubbleText);
    m_bubble = bubble;
    if (bubble) {
        m_bubbleText = connect(bubble, &ChatBubble::textChanged, this,
                               [this, bubble] { setMarkdown(bubble->text()); });
        setMarkdown(bubble->text());
    }
    Q_EMIT bubbleChanged();
}

void BubbleBlockModel::setLinkColor(const QColor &color)
{
    if (color == m_colors.link)
        return;
    m_colors.link = color;
    if (m_complete)
        update(true);
    Q_EMIT colorsChanged();
}

void BubbleBlockModel::setCodeBackground(const QColor &color)
{
    if (color == m_colors.codeBackground)
        return;
    m_colors.codeBackground = color;
    if (m_complete)
        update(true);
    Q_EMIT colorsChanged();
}

void BubbleBlockModel::setRuleColor(const QColor &color)
{
    if (color == m_colors.rule)
        return;
    m_colors.rule = color;
    if (m_complete)
        update(true);
    Q_EMIT colorsChanged();
}

void BubbleBlockModel::setTextFont(const QFont &font)
{
    BubbleMath::Style style = m_mathStyle;
    style.font = font;
    setMathStyle(style);
}

void BubbleBlockModel::setTextColor(const QColor &color)
{
    BubbleMath::Style style = m_mathStyle;
    style.color = color;
    setMathStyle(style);
}

void BubbleBlockModel::setMathSourceColor(const QColor &color)
{
    BubbleMath::Style style = m_mathStyle;
    style.sourceColor = color;
    setMathStyle(style);
}

void BubbleBlockModel::setMathStyle(const BubbleMath::Style &style)
{
    if (style == m_mathStyle)
        return;
    m_mathStyle = style;
    // Only the blocks with formulas change.
    if (m_complete && m_math.hasMath())
        update(false);
    Q_EMIT colorsChanged();
}

void BubbleBlockModel::watchMathEngine()
{
    if (std::exchange(m_watchingMath, true))
        return;
    MathEngine &engine = MathEngine::shared();
    // A picture that arrives is shown at the next update.
    connect(&engine, &MathEngine::finished, this, [this] {
        if (m_complete)
            scheduleUpdate();
    });
    if (QQmlEngine *qml = qmlEngine(this); qml && !qml->imageProvider(QStringLiteral("math")))
        qml->addImageProvider(QStringLiteral("math"), new MathImageProvider(engine));
}

QString BubbleBlockModel::mathOf(const QString &rendered)
{
    if (!m_math.hasMath() || !rendered.contains(QChar(MathToken::open)))
        return {};
    watchMathEngine();
    QString math;
    restoreMath(rendered, m_math, [&](const MathSpan &span) {
        math += BubbleMath::html(span, m_math.sourceOf(span), m_mathStyle, MathEngine::shared());
        return QString();
    });
    return math;
}

QString BubbleBlockModel::blockWithMath(const MarkdownBlock &block)
{
    QString rendered = block.html;
    if (!m_math.hasMath() || !rendered.contains(QChar(MathToken::open)))
        return BubbleMarkdown::blockHtml(rendered, m_colors);
    // A paragraph that is one display formula is centred on its own line.
    static const QRegularExpression lone(QStringLiteral("^<p>\\x{E000}(\\d+)\\x{E001}</p>\\s*$"));
    const QRegularExpressionMatch match = lone.match(rendered);
    if (match.hasMatch()) {
        const qsizetype number = match.captured(1).toLongLong();
        if (number < m_math.spans.size() && m_math.spans.at(number).display)
            rendered.replace(0, 3, QStringLiteral("<p align=\"center\">"));
    }
    return restoreMath(
        BubbleMarkdown::blockHtml(rendered, m_colors), m_math, [this](const MathSpan &span) {
            return BubbleMath::html(span, m_math.sourceOf(span), m_mathStyle, MathEngine::shared());
        });
}

void BubbleBlockModel::componentComplete()
{
    m_complete = true;
    update(true);
    // An answer's bubble is made before its first text comes: its fonts load meanwhile. A
    // bubble made with its text loads them with its rows.
    if (m_markdown.isEmpty())
        QTimer::singleShot(0, this, [this] { BubbleFonts::prepare(m_mathStyle.font, m_colors); });
}

void BubbleBlockModel::update(bool colorsChanged)
{
    const bool updated = std::exchange(m_updated, true);
    m_pending.stop();
    m_sinceUpdate.start();
    // The plain text is for reading aloud by assistive technology, not for every frame of a
    // streaming answer: it follows once the text has been still for a moment.
    if (m_interval == 0)
        updatePlainText();
    else
        m_plainPending.start();
    // Formulas are taken out before parsing; one still open at the end of a streaming
    // answer shows as source until it closes.
    m_math = protectMath(m_markdown, OpenMath::AtEnd);
    const QList<MarkdownBlock> &parsed = m_parsed.update(m_math.markdown);
    const int kept = int(std::min(parsed.size(), m_blocks.size()));
    // Blocks present before and after: redone only when their rendering changed.
    int firstChanged = -1;
    int lastChanged = -1;
    for (int row = 0; row < kept; ++row) {
        Block &block = m_blocks[row];
        const MarkdownBlock &now = parsed.at(row);
        QString math = mathOf(now.html);
        if (!colorsChanged && block.kind == now.kind && block.rendered == now.html &&
            block.math == math)
            continue;
        block.kind = now.kind;
        block.rendered = now.html;
        block.math = std::move(math);
        block.html = blockWithMath(now);
        if (firstChanged < 0)
            firstChanged = row;
        lastChanged = row;
    }
    if (firstChanged >= 0)
        Q_EMIT dataChanged(index(firstChanged), index(lastChanged), {HtmlRole, KindRole});

    bool catchingUp = false;
    if (parsed.size() > m_blocks.size()) {
        // A burst of text that brings many blocks at once shows them over the next few
        // updates: an update adds rows one by one (their Text items are made and laid out
        // as each is inserted) and stops after a few rows or a few milliseconds; the text
        // the model starts with, a screenful at first and more rows per update.
        const bool paced = m_interval > 0;
        if (!updated)
            m_opening = true;
        const qsizetype rowBudget = m_opening ? kOpeningRowsPerUpdate : kNewRowsPerUpdate;
        const qint64 timeBudget = m_opening ? kOpeningRowsNanoseconds : kNewRowsNanoseconds;
        const qsizetype first = m_blocks.size();
        while (m_blocks.size() < parsed.size()) {
            if (paced && m_blocks.size() > first &&
                (m_blocks.size() - first >= rowBudget ||
                 m_sinceUpdate.nsecsElapsed() >= timeBudget)) {
                scheduleUpdate();
                catchingUp = true;
                break;
            }
            const qsizetype end = paced ? m_blocks.size() + 1 : parsed.size();
            beginInsertRows({}, int(m_blocks.size()), int(end) - 1);
            for (qsizetype row = m_blocks.size(); row < end; ++row) {
                const MarkdownBlock &now = parsed.at(row);
                m_blocks.append({now.kind, now.html, mathOf(now.html), blockWithMath(now)});
            }
            endInsertRows();
        }
        if (m_blocks.size() > first)
            Q_EMIT countChanged();
    } else if (parsed.size() < m_blocks.size()) {
        beginRemoveRows({}, int(parsed.size()), int(m_blocks.size()) - 1);
        m_blocks.resize(parsed.size());
        endRemoveRows();
        Q_EMIT countChanged();
    }
    if (!catchingUp)
        m_opening = false;
    if (catchingUp != m_catchingUp) {
        m_catchingUp = catchingUp;
        Q_EMIT catchingUpChanged();
    }
}
