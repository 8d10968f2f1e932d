#include "conversation/BubbleMarkdown.h"

#include "output/MarkdownConversions.h"

#include <QRegularExpression>

namespace {

constexpr double kBodySize = 17.0;
constexpr double kCodeScale = 0.85;
constexpr int kCodePadding = 16;

QString colorName(const QColor &color)
{
    // Qt's rich text takes #rrggbb; the alpha is folded onto white or black by the caller.
    return color.name(QColor::HexRgb);
}

} // namespace

namespace BubbleMarkdown {

QString html(const QString &markdown, const QColor &linkColor, const QColor &codeBackground,
             const QColor &ruleColor)
{
    QString body = htmlFromMarkdown(markdown);
    const QString codeSize = QString::number(kBodySize * kCodeScale, 'f', 2) + QStringLiteral("px");

    // Code blocks: a one-cell table gives the padded, tinted block.
    static const QRegularExpression preBlock(QStringLiteral("<pre[^>]*>(.*?)</pre>"),
                                             QRegularExpression::DotMatchesEverythingOption);
    body.replace(preBlock,
                 QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"%1\" "
                                "bgcolor=\"%2\" style=\"margin-top:6px; margin-bottom:6px\">"
                                "<tr><td><pre style=\"font-family:monospace; font-size:%3; "
                                "line-height:122%\">\\1</pre></td></tr></table>")
                     .arg(kCodePadding)
                     .arg(colorName(codeBackground), codeSize));
    // Inline code.
    static const QRegularExpression inlineCode(QStringLiteral("<code(?: class=\"[^\"]*\")?>"));
    body.replace(
        inlineCode,
        QStringLiteral("<code style=\"font-family:monospace; font-size:%1\">").arg(codeSize));
    // Tables: ruled cells.
    static const QRegularExpression tableOpen(QStringLiteral("<table>"));
    body.replace(tableOpen,
                 QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"6\" "
                                "style=\"border-collapse:collapse; border-color:%1\">")
                     .arg(colorName(ruleColor)));
    // Task lists: Qt draws no form controls.
    static const QRegularExpression checked(
        QStringLiteral("<input type=\"checkbox\" checked=\"\" disabled=\"\" ?/?>"));
    static const QRegularExpression unchecked(
        QStringLiteral("<input type=\"checkbox\" disabled=\"\" ?/?>"));
    body.replace(checked, QStringLiteral("\u2611"));
    body.replace(unchecked, QStringLiteral("\u2610"));
    // Images become links to their address, labelled with their description.
    static const QRegularExpression image(
        QStringLiteral("<img src=\"([^\"]*)\" alt=\"([^\"]*)\"[^>]*>"));
    body.replace(image, QStringLiteral("<a href=\"\\1\">\\2</a>"));

    return QStringLiteral("<style>a { color: %1; text-decoration: none; } "
                          "h1 { font-size: 24px; } h2 { font-size: 21px; } h3 { font-size: 19px; } "
                          "h4, h5, h6 { font-size: 17px; } "
                          "blockquote { margin-left: 12px; }</style>")
               .arg(colorName(linkColor)) +
           body;
}

} // namespace BubbleMarkdown

QString BubbleMarkdownRenderer::plainText(const QString &markdown) const
{
    return plainTextFromMarkdown(markdown);
}
