#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QString>

// Answers shown in a bubble: the Markdown turned into the rich text a Qt Text item draws.
// Body text 17 points; code in a monospaced font at 0.85 em on a tinted block with 16
// points of padding; tables ruled; task-list boxes as glyphs; images as links (a bubble
// never loads anything from the network by itself).
namespace BubbleMarkdown {
QString html(const QString &markdown, const QColor &linkColor, const QColor &codeBackground,
             const QColor &ruleColor);
}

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
    // What is spoken, copied and shared: the Markdown as plain text.
    Q_INVOKABLE QString plainText(const QString &markdown) const;
};
