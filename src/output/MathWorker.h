#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QJSEngine;

// The MathJax side of MathEngine, living on the engine's worker thread: evaluates the
// bundled script in its own QJSEngine the first time a formula comes, then draws each
// formula into SVG.
class MathWorker : public QObject {
    Q_OBJECT
public:
    explicit MathWorker(const QString &script);
    ~MathWorker() override;

    bool isLoaded() const { return m_loaded; }

public Q_SLOTS:
    // The formula's SVG; empty when TeX cannot read it or the script is missing.
    QByteArray renderSvg(const QString &tex, bool display);
    // The same, announced through rendered().
    void render(const QString &key, const QString &tex, bool display);

Q_SIGNALS:
    void rendered(const QString &key, const QByteArray &svg);

private:
    bool load();

    QString m_script;
    std::unique_ptr<QJSEngine> m_engine;
    bool m_tried = false;
    std::atomic<bool> m_loaded = false;
};
