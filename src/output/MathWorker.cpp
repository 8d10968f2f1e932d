#include "output/MathWorker.h"

#include "platform/LogCategories.h"

#include <QFile>
#include <QJSEngine>
#include <QLoggingCategory>

namespace {

// The QML compiler notes every function that names a class declared further down, which
// bundled code does throughout; those notes are silenced while the bundle compiles.
QLoggingCategory::CategoryFilter previousFilter = nullptr;

void quietCompiler(QLoggingCategory *category)
{
    if (previousFilter)
        previousFilter(category);
    if (qstrcmp(category->categoryName(), "qt.qml.compiler") == 0)
        category->setEnabled(QtWarningMsg, false);
}

} // namespace

MathWorker::MathWorker(const QString &script) : m_script(script) {}

MathWorker::~MathWorker() = default;

bool MathWorker::load()
{
    if (m_tried)
        return m_loaded;
    m_tried = true;
    QFile file(m_script);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcMath) << "Math engine script not found:" << m_script;
        return false;
    }
    const QString source = QString::fromUtf8(file.readAll());
    m_engine = std::make_unique<QJSEngine>();
    // Qt 6.4's engine has no `globalThis`, which the bundle uses.
    m_engine->evaluate(QStringLiteral("var globalThis = this;"));
    previousFilter = QLoggingCategory::installFilter(quietCompiler);
    const QJSValue result = m_engine->evaluate(source, m_script);
    QLoggingCategory::installFilter(previousFilter);
    if (result.isError() || m_engine->hasError()) {
        qCWarning(lcMath) << "Math engine script failed:" << result.toString();
        m_engine.reset();
        return false;
    }
    m_loaded = true;
    return true;
}

QByteArray MathWorker::renderSvg(const QString &tex, bool display)
{
    if (!load())
        return {};
    QJSValue render = m_engine->globalObject()
                          .property(QStringLiteral("owlvanaMath"))
                          .property(QStringLiteral("render"));
    const QJSValue svg = render.call({tex, display});
    if (m_engine->hasError()) {
        m_engine->catchError();
        return {};
    }
    return svg.isString() ? svg.toString().toUtf8() : QByteArray();
}

void MathWorker::render(const QString &key, const QString &tex, bool display)
{
    Q_EMIT rendered(key, renderSvg(tex, display));
}
