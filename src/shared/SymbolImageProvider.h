#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QUrl>

// Serves "image://symbol/<name>?color=aarrggbb&weight=medium&size=48": the symbol drawn in
// the colour at the requested size, else the `size` of the URL in pixels, else 48 × 48.
class SymbolImageProvider : public QQuickImageProvider {
public:
    SymbolImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    static constexpr const char *providerId = "symbol";
    // Adds the provider to `engine` unless it already has one.
    static void installOn(QQmlEngine *engine);
};

// QML access to the symbols: `Symbols.url("xmark", Theme.accent)` gives an image source.
// Creating the singleton installs the image provider on its engine, so every QML file that
// uses a symbol gets the provider without any set-up in main().
class Symbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // Installs the image provider on `engine` (when given). Not default-constructible, so
    // that the QML engine always builds it through create().
    explicit Symbols(QQmlEngine *engine, QObject *parent = nullptr);
    static Symbols *create(QQmlEngine *engine, QJSEngine *);

    Q_INVOKABLE QUrl url(const QString &name, const QColor &color,
                         const QString &weight = QString(), int pixelSize = 0) const;
    Q_INVOKABLE bool contains(const QString &name) const;
};
