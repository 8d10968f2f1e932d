/*
 * Puts off loading the recognition library until a caller wants to read or prepare, then passes
 * the call on to the engine that library makes. The constructor only settles paths and lists
 * language files, so language queries need no engine. Both `perform` and `prepare` get the engine
 * from `engine()`, which loads under the mutex. The mutex is released before the engine works, so
 * a long reading does not hold up `isLoaded`.
 */
#include "platform/RecognitionModule.h"

#include "platform/LogCategories.h"
#include "platform/TessdataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutexLocker>

// `m_languages` is listed from `m_dataPath`, so it relies on that member being declared first in
// the class.
RecognitionModule::RecognitionModule(QString modulePath, QString dataPath)
    : m_modulePath(modulePath.isEmpty() ? installedPath() : std::move(modulePath)),
      m_dataPath(TessdataFolder::path(dataPath)), m_languages(TessdataFolder::languages(m_dataPath))
{
}

// The engine is deleted before the library object; the module itself stays mapped, so
// the engine's code is there for its destructor.
RecognitionModule::~RecognitionModule() = default;

QString RecognitionModule::installedPath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                           QStringLiteral(OWLVANA_RECOGNITION_MODULE_FROM_PROGRAM));
}

QStringList RecognitionModule::defaultLanguages() const
{
    return TessdataFolder::defaultLanguages(m_languages, QLocale::system());
}

bool RecognitionModule::isLoaded() const
{
    QMutexLocker lock(&m_mutex);
    return m_engine != nullptr;
}

TextRecognitionEngine *RecognitionModule::engine()
{
    QMutexLocker lock(&m_mutex);
    if (m_loadTried)
        return m_engine.get();
    // Set before the attempt, so a failure is final for this object: later calls return null
    // without loading again or repeating the warning.
    m_loadTried = true;
    m_library.setFileName(m_modulePath);
    // The engine's code must stay mapped until the engine is deleted, whoever unloads.
    m_library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!m_library.load()) {
        qCWarning(lcTextRecognition).noquote()
            << "Text recognition is unavailable:" << m_library.errorString();
        return nullptr;
    }
    const auto factory = reinterpret_cast<Factory>(m_library.resolve(factoryName));
    // A missing factory symbol and a factory that returns null both leave `m_engine` empty and end
    // in the same warning.
    if (factory)
        m_engine.reset(factory(m_dataPath));
    if (!m_engine)
        qCWarning(lcTextRecognition).noquote()
            << "Text recognition is unavailable:" << m_modulePath << "makes no engine";
    else
        qCDebug(lcTextRecognition) << "Loaded" << m_modulePath;
    return m_engine.get();
}

void RecognitionModule::prepare(const TextRecognitionRequest &request)
{
    if (TextRecognitionEngine *loaded = engine())
        loaded->prepare(request);
}

TextRecognitionOutput RecognitionModule::perform(const QImage &image,
                                                 const TextRecognitionRequest &request)
{
    if (TextRecognitionEngine *loaded = engine())
        return loaded->perform(image, request);
    TextRecognitionOutput output;
    output.error = QStringLiteral("Text recognition is not available: its engine could not be "
                                  "loaded.");
    return output;
}
