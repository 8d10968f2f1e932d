/*
 * Answers requests for a formula's picture or words from memory, then from the cache folder, and
 * otherwise through a worker thread. Pictures and words run in parallel halves, each with a
 * thread, a worker, a hash of results and a set of pending keys, all addressed by keyOf(). A
 * queued signal brings a worker's result back to the engine's thread, which clears the pending
 * key, stores the result and then announces it. The mutex covers the pictures alone, since
 * pictureForKey() may run on other threads; the other containers rely on staying on the engine's
 * thread.
 */
#include "output/MathEngine.h"

#include "output/MathWorker.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

namespace {

// The bundles' file names, installed under share/owlvana and built into <build>/mathjax.
constexpr auto kScriptName = "owlvana-math.js";
constexpr auto kSpeechScriptName = "owlvana-speech.js";

QString cachePath(const QString &folder, const QString &key)
{
    return folder + u'/' + key + QStringLiteral(".svg");
}

QString wordsPath(const QString &folder, const QString &key)
{
    return folder + u'/' + key + QStringLiteral(".words");
}

// QSaveFile writes to a temporary file and renames it on commit, so a reader does not meet a
// half-written entry. Failures are silent: the result then lives in memory for this session.
void saveInCache(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return;
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        file.commit();
}

} // namespace

MathEngine::MathEngine(const QString &script, const QString &cacheFolder, QObject *parent)
    : QObject(parent), m_cacheFolder(cacheFolder)
{
    m_thread.setObjectName(QStringLiteral("MathEngine"));
    m_worker = new MathWorker(script);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // Written to the cache folder on the worker thread; known on the main thread after.
    const QString folder = m_cacheFolder;
    // Connected before the queued handler below, so the file is written before the engine's thread
    // hears of the result. The lambda copies the folder rather than capturing the engine, whose
    // members belong to another thread. An empty SVG is not saved, so a failed formula is tried
    // again in the next session.
    connect(
        m_worker, &MathWorker::rendered, m_worker,
        [folder](const QString &key, const QByteArray &svg) {
            if (!folder.isEmpty() && !svg.isEmpty())
                saveInCache(cachePath(folder, key), svg);
        },
        Qt::DirectConnection);
    connect(m_worker, &MathWorker::rendered, this,
            [this](const QString &key, const QByteArray &svg) {
                m_pending.remove(key);
                // Stored before the signal goes out, so a slot on finished() that calls picture()
                // again finds the result.
                store(key, MathPicture::fromSvg(svg));
                Q_EMIT finished(key);
            });
    m_thread.start(QThread::LowPriority);

    m_speechThread.setObjectName(QStringLiteral("MathSpeech"));
    m_speechWorker =
        new MathWorker(QFileInfo(script).dir().filePath(QLatin1String(kSpeechScriptName)));
    m_speechWorker->moveToThread(&m_speechThread);
    connect(&m_speechThread, &QThread::finished, m_speechWorker, &QObject::deleteLater);
    connect(
        m_speechWorker, &MathWorker::spoken, m_speechWorker,
        [folder](const QString &key, const QString &words) {
            if (!folder.isEmpty() && !words.isEmpty())
                saveInCache(wordsPath(folder, key), words.toUtf8());
        },
        Qt::DirectConnection);
    connect(m_speechWorker, &MathWorker::spoken, this,
            [this](const QString &key, const QString &words) {
                m_pendingWords.remove(key);
                m_words.insert(key, words);
                Q_EMIT spoken(key);
            });
    m_speechThread.start(QThread::LowPriority);
}

// Both event loops are told to quit before either wait, so the threads wind down side by side. A
// job already running is not interrupted; the wait lasts until it returns.
MathEngine::~MathEngine()
{
    m_thread.quit();
    m_speechThread.quit();
    m_thread.wait();
    m_speechThread.wait();
}

MathEngine &MathEngine::shared()
{
    static MathEngine *engine = [] {
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        auto *created = new MathEngine(
            defaultScript(), cache.isEmpty() ? QString() : cache + QStringLiteral("/math"));
        // Stopped with the application, before the statics go.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QObject::destroyed, [] { delete engine; });
        return created;
    }();
    return *engine;
}

// The environment variable wins without a check that its file exists. canonicalFilePath() resolves
// "/../" and symbolic links, which also decides the folder where the constructor looks for the
// speech script.
QString MathEngine::defaultScript()
{
    const QString named = qEnvironmentVariable("OWLVANA_MATH_SCRIPT");
    if (!named.isEmpty())
        return named;
    const QString installed = QCoreApplication::applicationDirPath() +
                              QStringLiteral("/../share/owlvana/") + QLatin1String(kScriptName);
    if (QFileInfo::exists(installed))
        return QFileInfo(installed).canonicalFilePath();
#ifdef OWLVANA_MATH_BUILD_SCRIPT
    return QStringLiteral(OWLVANA_MATH_BUILD_SCRIPT);
#else
    return installed;
#endif
}

// The leading letter keeps the two forms of one formula apart: "x" is hashed as "Dx" for display
// and "Ix" inline. The 40 hex digits serve as a file name whatever the TeX contains. Changing this
// scheme orphans the files already cached.
QString MathEngine::keyOf(const QString &tex, bool display)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(display ? "D" : "I");
    hash.addData(tex.toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

bool MathEngine::isLoaded() const
{
    return m_worker && m_worker->isLoaded();
}

bool MathEngine::isSpeechLoaded() const
{
    return m_speechWorker && m_speechWorker->isLoaded();
}

void MathEngine::store(const QString &key, const MathPicture &picture)
{
    QMutexLocker lock(&m_mutex);
    m_pictures.insert(key, picture);
}

// A file that does not give a valid picture counts as unknown, so picture() has the formula drawn
// again.
std::optional<MathPicture> MathEngine::fromDisk(const QString &key) const
{
    if (m_cacheFolder.isEmpty())
        return std::nullopt;
    QFile file(cachePath(m_cacheFolder, key));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const MathPicture picture = MathPicture::fromSvg(file.readAll());
    if (!picture.isValid())
        return std::nullopt;
    return picture;
}

// Looks in memory alone, so picture() or renderNow() must have loaded the key first. It returns a
// copy, because a reference could dangle once the lock is released and store() changes the hash.
std::optional<MathPicture> MathEngine::pictureForKey(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_pictures.constFind(key);
    if (found == m_pictures.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<MathPicture> MathEngine::picture(const QString &tex, bool display)
{
    const QString key = keyOf(tex, display);
    if (std::optional<MathPicture> known = pictureForKey(key))
        return known;
    if (std::optional<MathPicture> saved = fromDisk(key)) {
        store(key, *saved);
        return saved;
    }
    // Repeated requests, say from a view that repaints, queue one job until the result arrives.
    // The slot is named by a string, so a changed name or parameter type in MathWorker shows up at
    // run time, not when compiling.
    if (!m_pending.contains(key)) {
        m_pending.insert(key);
        QMetaObject::invokeMethod(m_worker, "render", Qt::QueuedConnection, Q_ARG(QString, key),
                                  Q_ARG(QString, tex), Q_ARG(bool, display));
        Q_EMIT requested(tex, display);
    }
    return std::nullopt;
}

MathPicture MathEngine::renderNow(const QString &tex, bool display)
{
    const QString key = keyOf(tex, display);
    if (std::optional<MathPicture> known = pictureForKey(key))
        return *known;
    if (std::optional<MathPicture> saved = fromDisk(key)) {
        store(key, *saved);
        return *saved;
    }
    QByteArray svg;
    // Blocks until the worker has dealt with the jobs queued before this one; called on the
    // worker's own thread it would deadlock.
    QMetaObject::invokeMethod(m_worker, "renderSvg", Qt::BlockingQueuedConnection,
                              Q_RETURN_ARG(QByteArray, svg), Q_ARG(QString, tex),
                              Q_ARG(bool, display));
    const MathPicture picture = MathPicture::fromSvg(svg);
    store(key, picture);
    return picture;
}

std::optional<QString> MathEngine::knownWords(const QString &tex, bool display)
{
    const QString key = keyOf(tex, display);
    const auto known = m_words.constFind(key);
    if (known != m_words.constEnd())
        return *known;
    if (!m_cacheFolder.isEmpty()) {
        QFile saved(wordsPath(m_cacheFolder, key));
        if (saved.open(QIODevice::ReadOnly)) {
            const QString words = QString::fromUtf8(saved.readAll());
            // Kept in memory so that the next lookup needs no file access.
            m_words.insert(key, words);
            return words;
        }
    }
    return std::nullopt;
}

std::optional<QString> MathEngine::words(const QString &tex, bool display)
{
    if (std::optional<QString> known = knownWords(tex, display))
        return known;
    const QString key = keyOf(tex, display);
    if (!m_pendingWords.contains(key)) {
        m_pendingWords.insert(key);
        QMetaObject::invokeMethod(m_speechWorker, "speak", Qt::QueuedConnection,
                                  Q_ARG(QString, key), Q_ARG(QString, tex), Q_ARG(bool, display));
    }
    return std::nullopt;
}

// words() queues the request, and the nested event loop lets the queued answer in. The answer
// cannot slip past before the connection below, as it needs this thread's event loop to be
// delivered. Other events run meanwhile, so callers must expect re-entry. On a timeout the result
// is empty, but the request stays queued and later calls can find its words.
QString MathEngine::wordsNow(const QString &tex, bool display, int limitMs)
{
    if (std::optional<QString> known = words(tex, display))
        return *known;
    const QString key = keyOf(tex, display);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Words of formulas requested earlier may arrive first, hence the comparison of keys.
    connect(this, &MathEngine::spoken, &loop, [&loop, &key](const QString &said) {
        if (said == key)
            loop.quit();
    });
    limit.start(limitMs);
    loop.exec();
    return m_words.value(key);
}
