#include "platform/TesseractEngine.h"

#include "platform/FillInBlanks.h"
#include "platform/LogCategories.h"
#include "platform/RaisedGlyphs.h"
#include "platform/TessdataFolder.h"

#include <QFile>
#include <QHash>
#include <QMutexLocker>
#include <QPainter>
#include <QRegularExpression>
#include <QTransform>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace {

// Which script each language model reads. Script names are those orientation and script
// detection reports.
const QHash<QString, QString> &scriptOfLanguage()
{
    static const QHash<QString, QString> table = {
        {"eng", "Latin"},      {"deu", "Latin"},    {"fra", "Latin"},    {"spa", "Latin"},
        {"ita", "Latin"},      {"por", "Latin"},    {"nld", "Latin"},    {"pol", "Latin"},
        {"ces", "Latin"},      {"swe", "Latin"},    {"dan", "Latin"},    {"nor", "Latin"},
        {"fin", "Latin"},      {"tur", "Latin"},    {"vie", "Latin"},    {"lat", "Latin"},
        {"ron", "Latin"},      {"hun", "Latin"},    {"rus", "Cyrillic"}, {"ukr", "Cyrillic"},
        {"bel", "Cyrillic"},   {"bul", "Cyrillic"}, {"srp", "Cyrillic"}, {"ell", "Greek"},
        {"chi_sim", "Han"},    {"chi_tra", "Han"},  {"jpn", "Japanese"}, {"kor", "Hangul"},
        {"ara", "Arabic"},     {"fas", "Arabic"},   {"heb", "Hebrew"},   {"hin", "Devanagari"},
        {"mar", "Devanagari"}, {"tha", "Thai"},     {"ben", "Bengali"},  {"tam", "Tamil"},
    };
    return table;
}

// White where the image is transparent, then 8-bit grey.
QImage greyOnWhite(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_Grayscale8);
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat.convertToFormat(QImage::Format_Grayscale8);
}

void setImage(tesseract::TessBaseAPI &api, const QImage &grey)
{
    api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    // The scaling below brings body text to the size of 10-point type at this resolution.
    api.SetSourceResolution(300);
}

// What the layout pass finds about the page: the median height of its text lines (0 when
// it finds none), and the angle its first block's lines are tilted by, in degrees
// clockwise on the picture.
struct PageLayout {
    int medianLineHeight = 0;
    double tiltDegrees = 0;
};

PageLayout pageLayout(tesseract::TessBaseAPI &api)
{
    PageLayout layout;
    std::unique_ptr<tesseract::PageIterator> it(api.AnalyseLayout());
    if (!it)
        return layout;
    tesseract::Orientation orientation;
    tesseract::WritingDirection direction;
    tesseract::TextlineOrder order;
    float deskew = 0; // anticlockwise radians that would level the block
    it->Orientation(&orientation, &direction, &order, &deskew);
    layout.tiltDegrees = double(deskew) * 180.0 / M_PI;
    std::vector<int> heights;
    do {
        int l, t, r, b;
        if (it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b) && b > t)
            heights.push_back(b - t);
    } while (it->Next(tesseract::RIL_TEXTLINE));
    if (heights.empty())
        return layout;
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    layout.medianLineHeight = heights[heights.size() / 2];
    return layout;
}

// `grey` turned by `degrees` (clockwise) about its centre onto white paper.
QImage turned(const QImage &grey, double degrees)
{
    const QTransform turn = QTransform().rotate(degrees);
    const QRect bounds = turn.mapRect(grey.rect());
    QImage level(bounds.size(), QImage::Format_Grayscale8);
    level.fill(255);
    QPainter painter(&level);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(level.width() / 2.0, level.height() / 2.0);
    painter.rotate(degrees);
    painter.translate(-grey.width() / 2.0, -grey.height() / 2.0);
    painter.drawImage(0, 0, grey);
    painter.end();
    return level;
}

// The glyphs of the word `it` points at, with their boxes.
QList<RaisedGlyphs::Glyph> glyphsOfWord(const tesseract::ResultIterator &word)
{
    QList<RaisedGlyphs::Glyph> glyphs;
    tesseract::ResultIterator it(word);
    do {
        int l, t, r, b;
        std::unique_ptr<char[]> text(it.GetUTF8Text(tesseract::RIL_SYMBOL));
        if (text && it.BoundingBox(tesseract::RIL_SYMBOL, &l, &t, &r, &b))
            glyphs.append(
                {QString::fromUtf8(text.get()), QRect(QPoint(l, t), QPoint(r - 1, b - 1))});
    } while (!it.IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL) &&
             it.Next(tesseract::RIL_SYMBOL));
    return glyphs;
}

// The baseline of the line `it` is at the start of, and the median height of its capitals,
// digits and tall letters.
RaisedGlyphs::LineGeometry lineGeometry(const tesseract::ResultIterator &line)
{
    RaisedGlyphs::LineGeometry geometry;
    int x1, y1, x2, y2;
    if (!line.Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2))
        return geometry;
    geometry.baseline = QLineF(x1, y1, x2, y2);
    static const QString tall = QStringLiteral("bdfhklt");
    std::vector<int> heights;
    tesseract::ResultIterator it(line);
    do {
        int l, t, r, b;
        std::unique_ptr<char[]> text(it.GetUTF8Text(tesseract::RIL_SYMBOL));
        const QString glyph = text ? QString::fromUtf8(text.get()) : QString();
        if (glyph.size() == 1 &&
            (glyph.at(0).isDigit() || glyph.at(0).isUpper() || tall.contains(glyph)) &&
            it.BoundingBox(tesseract::RIL_SYMBOL, &l, &t, &r, &b))
            heights.push_back(b - t);
    } while (!it.IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_SYMBOL) &&
             it.Next(tesseract::RIL_SYMBOL));
    if (heights.empty())
        return geometry;
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    geometry.capHeight = heights[heights.size() / 2];
    return geometry;
}

// Whether a word may hold maths worth measuring glyph by glyph: anything but a word of
// three or more letters (with closing punctuation), which prose is made of.
bool mayHoldMaths(const QString &word)
{
    static const QRegularExpression prose(QStringLiteral("^\\p{L}{3,}[.,;:!?]*$"));
    return !word.isEmpty() && !prose.match(word).hasMatch();
}

// An unread power cut out and read again on its own, at the size the engine reads best,
// as letters and digits only.
QString readAgain(tesseract::TessBaseAPI &api, const QImage &grey, const QRect &box)
{
    const int margin = std::max(2, box.height() / 4);
    const QRect area = box.adjusted(-margin, -margin, margin, margin) & grey.rect();
    if (area.isEmpty())
        return {};
    QImage piece(area.width() + 4 * margin, area.height() + 4 * margin, QImage::Format_Grayscale8);
    piece.fill(255);
    {
        QPainter painter(&piece);
        painter.drawImage(2 * margin, 2 * margin, grey.copy(area));
    }
    const double scale = double(TesseractEngine::targetLineHeight) / std::max(1, box.height());
    piece = piece.scaled(qRound(piece.width() * scale), qRound(piece.height() * scale),
                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Black on white at the middle of its own range: the small glyph is blurred and faint,
    // and scaling it up blurs it further.
    int darkest = 255, lightest = 0;
    for (int y = 0; y < piece.height(); ++y) {
        const uchar *row = piece.constScanLine(y);
        for (int x = 0; x < piece.width(); ++x) {
            darkest = std::min<int>(darkest, row[x]);
            lightest = std::max<int>(lightest, row[x]);
        }
    }
    const int threshold = (darkest + lightest) / 2;
    for (int y = 0; y < piece.height(); ++y) {
        uchar *row = piece.scanLine(y);
        for (int x = 0; x < piece.width(); ++x)
            row[x] = row[x] < threshold ? 0 : 255;
    }
    api.SetPageSegMode(tesseract::PSM_SINGLE_WORD);
    api.SetVariable("tessedit_char_whitelist",
                    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    setImage(api, piece);
    std::unique_ptr<char[]> text(api.GetUTF8Text());
    api.SetVariable("tessedit_char_whitelist", "");
    api.SetPageSegMode(tesseract::PSM_AUTO);
    api.Clear();
    return text ? QString::fromUtf8(text.get()).trimmed() : QString();
}
} // namespace

TesseractEngine::TesseractEngine(QString dataPath)
    : m_dataPath(TessdataFolder::path(dataPath)), m_languages(TessdataFolder::languages(m_dataPath))
{
    qCDebug(lcTextRecognition) << "Language models:" << m_languages;
}

TesseractEngine::~TesseractEngine() = default;

QStringList TesseractEngine::defaultLanguages() const
{
    return defaultLanguages(QLocale::system());
}

QStringList TesseractEngine::languagesForScript(const QString &script) const
{
    QStringList languages;
    for (const QString &language : m_languages) {
        if (scriptOfLanguage().value(language) == script)
            languages.append(language);
    }
    if (languages.removeOne(QStringLiteral("eng")))
        languages.prepend(QStringLiteral("eng"));
    return languages;
}

QStringList TesseractEngine::defaultLanguages(const QLocale &locale) const
{
    return TessdataFolder::defaultLanguages(m_languages, locale);
}

QStringList TesseractEngine::chosenLanguages(const TextRecognitionRequest &request) const
{
    QStringList languages;
    for (const QString &language : request.recognitionLanguages) {
        if (m_languages.contains(language) && !languages.contains(language))
            languages.append(language);
    }
    return languages.isEmpty() ? defaultLanguages(QLocale::system()) : languages;
}

tesseract::TessBaseAPI *TesseractEngine::scriptDetector()
{
    if (m_osdFailed)
        return nullptr;
    if (!m_osd) {
        m_osd = std::make_unique<tesseract::TessBaseAPI>();
        if (m_osd->Init(m_dataPath.toLocal8Bit().constData(), "osd",
                        tesseract::OEM_TESSERACT_ONLY) != 0) {
            qCWarning(lcTextRecognition) << "Script detection is unavailable in" << m_dataPath;
            m_osd.reset();
            m_osdFailed = true;
            return nullptr;
        }
        m_osd->SetPageSegMode(tesseract::PSM_OSD_ONLY);
        // The same local thresholding as recognition: with a global threshold the dim side
        // of a photo under uneven light turns black and the verdict is lost or weak.
        m_osd->SetVariable("thresholding_method", "2");
        m_osd->SetVariable("debug_file", "/dev/null");
    }
    return m_osd.get();
}

TesseractEngine::PageVerdict TesseractEngine::detectScript(const QImage &grey)
{
    PageVerdict verdict;
    if (!scriptDetector())
        return verdict;
    setImage(*m_osd, grey);
    int degrees = 0;
    float orientationConfidence = 0;
    const char *scriptName = nullptr;
    float scriptConfidence = 0;
    const bool found = m_osd->DetectOrientationScript(&degrees, &orientationConfidence, &scriptName,
                                                      &scriptConfidence);
    m_osd->Clear();
    if (!found)
        return verdict;
    qCDebug(lcTextRecognition) << "Detected script" << scriptName << scriptConfidence
                               << "orientation" << degrees << orientationConfidence;
    verdict.script = scriptName ? QString::fromLatin1(scriptName) : QString();
    verdict.scriptConfidence = scriptConfidence;
    verdict.orientation = degrees;
    verdict.orientationConfidence = orientationConfidence;
    return verdict;
}

tesseract::TessBaseAPI *TesseractEngine::recognizer(const QStringList &languages,
                                                    const TextRecognitionRequest &request,
                                                    QString *error)
{
    const QString key = languages.join(QLatin1Char('+')) + QLatin1Char('|') +
                        QString::number(request.usesLanguageCorrection) + QLatin1Char('|') +
                        request.customWords.join(QLatin1Char('\n'));
    if (m_api && m_apiKey == key)
        return m_api.get();
    m_api.reset();

    std::vector<std::string> names;
    std::vector<std::string> values;
    if (!request.usesLanguageCorrection) {
        for (const char *dictionary :
             {"load_system_dawg", "load_freq_dawg", "load_unambig_dawg", "load_bigram_dawg"}) {
            names.emplace_back(dictionary);
            values.emplace_back("0");
        }
    }
    if (!request.customWords.isEmpty() && m_dir.isValid()) {
        const QString path = m_dir.filePath(QStringLiteral("user-words.txt"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(request.customWords.join(QLatin1Char('\n')).toUtf8() + '\n');
            file.close();
            names.emplace_back("user_words_file");
            values.emplace_back(path.toLocal8Bit().toStdString());
        }
    }
    const auto mode = request.recognitionLevel == TextRecognitionRequest::Level::Accurate
                          ? tesseract::OEM_LSTM_ONLY
                          : tesseract::OEM_DEFAULT;
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    ++m_modelLoads;
    const QByteArray languageList = languages.join(QLatin1Char('+')).toLatin1();
    if (api->Init(m_dataPath.toLocal8Bit().constData(), languageList.constData(), mode, nullptr, 0,
                  &names, &values, false) != 0) {
        *error = QStringLiteral("The text recognition data for \"%1\" could not be loaded.")
                     .arg(QString::fromLatin1(languageList));
        return nullptr;
    }
    api->SetPageSegMode(tesseract::PSM_AUTO);
    // Sauvola's local thresholding copes with the uneven light and the noise of a phone
    // photo, where a global threshold turns a shadowed corner into one black region.
    api->SetVariable("thresholding_method", "2");
    api->SetVariable("debug_file", "/dev/null");
    m_api = std::move(api);
    m_apiKey = key;
    return m_api.get();
}

namespace {
// Tesseract's OpenMP teams (a thread per core, spinning while they wait) only slowed a
// reading down: a photo's crop took twice as long with them on fifteen cores, and the app
// already reads side by side on its thread pool. Every thread that reads runs Tesseract's
// parallel regions by itself. (The thread limit cannot be set instead: the OpenMP runtime
// reads it once, when Qt's hashing library brings it in before main().)
void readWithOneThreadHere()
{
    thread_local const bool limited = [] {
        omp_set_max_active_levels(0);
        return true;
    }();
    Q_UNUSED(limited);
}
} // namespace

void TesseractEngine::prepare(const TextRecognitionRequest &request)
{
    readWithOneThreadHere();
    QMutexLocker lock(&m_mutex);
    if (request.automaticallyDetectsLanguage)
        scriptDetector();
    QString error;
    if (!recognizer(chosenLanguages(request), request, &error))
        qCWarning(lcTextRecognition).noquote() << error;
}

TextRecognitionOutput TesseractEngine::perform(const QImage &image,
                                               const TextRecognitionRequest &request)
{
    readWithOneThreadHere();
    TextRecognitionOutput output;
    if (image.isNull() || image.width() < 3 || image.height() < 3) {
        output.error = QStringLiteral("The image is empty.");
        return output;
    }
    if (m_languages.isEmpty()) {
        output.error = QStringLiteral("No text recognition language data is installed.");
        return output;
    }

    QMutexLocker lock(&m_mutex);
    QImage grey = greyOnWhite(image);

    // The student's languages. Script detection only adds a model for a page plainly in
    // another script: loading every model of the script found would read no better and
    // make each photo several times slower.
    QStringList languages = chosenLanguages(request);
    PageVerdict verdict;
    if (request.automaticallyDetectsLanguage) {
        // A cold engine loads the student's models beside the script detection's: the two
        // engines are separate objects, and the page almost always keeps those languages.
        QString warmError;
        QFuture<void> warming;
        if (!m_api || !m_osd)
            warming = QtConcurrent::run([this, &languages, &request, &warmError] {
                readWithOneThreadHere();
                recognizer(languages, request, &warmError);
            });
        verdict = detectScript(grey);
        warming.waitForFinished();
        const bool covered =
            std::any_of(languages.cbegin(), languages.cend(), [&](const QString &l) {
                return scriptOfLanguage().value(l) == verdict.script;
            });
        if (!verdict.script.isEmpty() && !covered &&
            verdict.scriptConfidence >= plainScriptConfidence) {
            const QStringList other = languagesForScript(verdict.script);
            if (!other.isEmpty())
                languages.append(other.first());
        }
    }

    QString error;
    tesseract::TessBaseAPI *api = recognizer(languages, request, &error);
    if (!api) {
        output.error = error;
        return output;
    }

    // A clear orientation verdict turns the page. A weak one (short texts give weak and
    // sometimes wrong ones) is tried: the page is read both ways and the reading the
    // engine trusts more is kept.
    const QImage upright = verdict.orientation != 0
                               ? grey.transformed(QTransform().rotate(-verdict.orientation))
                               : QImage();
    if (!upright.isNull() && verdict.orientationConfidence >= clearOrientationConfidence)
        return read(*api, upright, request).output;
    Reading asIs = read(*api, grey, request);
    if (upright.isNull() || verdict.orientationConfidence < weakOrientationConfidence ||
        asIs.output.error)
        return asIs.output;
    Reading turnedReading = read(*api, upright, request);
    qCDebug(lcTextRecognition) << "Read as it is" << asIs.confidence << "and turned by"
                               << verdict.orientation << turnedReading.confidence;
    return turnedReading.confidence > asIs.confidence ? turnedReading.output : asIs.output;
}

TesseractEngine::Reading TesseractEngine::read(tesseract::TessBaseAPI &engine, QImage grey,
                                               const TextRecognitionRequest &request)
{
    Reading reading;
    TextRecognitionOutput &output = reading.output;
    tesseract::TessBaseAPI *api = &engine;
    // Level a tilted page, so that a row of a table or of two columns stays one line, and
    // bring the text to the height the recogniser reads best: tiny or huge text is what a
    // phone photo usually has.
    setImage(*api, grey);
    const PageLayout layout = pageLayout(*api);
    if (std::abs(layout.tiltDegrees) >= minimumTiltDegrees && std::abs(layout.tiltDegrees) <= 15) {
        grey = turned(grey, -layout.tiltDegrees);
        setImage(*api, grey);
    }
    const int lineHeight = layout.medianLineHeight;
    if (lineHeight > 0) {
        const double scale = std::clamp(double(targetLineHeight) / lineHeight, 0.25, 4.0);
        const QSize scaled(qRound(grey.width() * scale), qRound(grey.height() * scale));
        if (std::abs(std::log(scale)) > std::log(1.3) && scaled.width() >= 3 &&
            scaled.height() >= 3) {
            grey = grey.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            setImage(*api, grey);
        }
    }

    if (api->Recognize(nullptr) != 0) {
        api->Clear();
        output.error = QStringLiteral("Text recognition could not read the image.");
        return reading;
    }
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (!it) {
        // Recognised, but no page structure came out: the result list is absent.
        api->Clear();
        return reading;
    }

    // A text line is cut where its words stand far apart (columns, a label and its
    // value), so that each part is ordered on its own.
    QList<TextObservation> observations;
    const double width = grey.width();
    const double height = grey.height();
    struct Segment {
        QRect box;
        int lineTop = 0, lineBottom = 0;
        QStringList words;
        float confidence = 0;
        bool split = false; // part of a line cut at a wide gap: its own words give its height
    };
    QList<Segment> segments;
    double wordConfidence = 0; // over every word, for comparing readings of one page
    int wordCount = 0;
    RaisedGlyphs::LineGeometry line; // of the line being read
    QString previousWord;            // on the line being read
    // Words with powers read as punctuation, read again once the page is done.
    struct UnreadWord {
        qsizetype segment, word;
        RaisedGlyphs::Written written;
    };
    QList<UnreadWord> unreadWords;
    // The line being read: its box's rows, and the right edge of its last word so far.
    int lineTop = 0, lineBottom = 0, previousRight = -1;
    const auto addWord = [](Segment &segment, const QString &word, float confidence) {
        // Punctuation after a blank belongs to it ("_____."), as it did on paper.
        static const QRegularExpression closing(QStringLiteral("^[.,;:!?)\\]]+$"));
        if (!segment.words.isEmpty() && segment.words.constLast() == FillInBlanks::text &&
            closing.match(word).hasMatch()) {
            segment.words.last() += word;
            return;
        }
        segment.words.append(word);
        segment.confidence += confidence;
    };
    // A blank after the line's last word ("Answer: _____") ends the line.
    const auto endLine = [&] {
        if (segments.isEmpty() || previousRight < 0)
            return;
        const int lineHeight = lineBottom - lineTop;
        const auto blank =
            FillInBlanks::find(grey, previousRight + 1, grey.width() - 1, lineTop, lineBottom);
        if (!blank || blank->start > previousRight + 2 * lineHeight)
            return;
        Segment &segment = segments.last();
        const float average =
            segment.words.isEmpty() ? 0 : segment.confidence / float(segment.words.size());
        addWord(segment, FillInBlanks::text, average);
        segment.box |= QRect(QPoint(blank->start, segment.box.top()),
                             QPoint(blank->end, segment.box.bottom()));
    };
    do {
        int l, t, r, b;
        if (!it->BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b))
            continue;
        int lt = t, lb = b, ll, lr;
        const bool lineStart = it->IsAtBeginningOf(tesseract::RIL_TEXTLINE);
        if (lineStart)
            it->BoundingBox(tesseract::RIL_TEXTLINE, &ll, &lt, &lr, &lb);
        std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
        QString word = text ? QString::fromUtf8(text.get()).trimmed() : QString();
        if (lineStart)
            line = lineGeometry(*it);
        RaisedGlyphs::Written written;
        if (FillInBlanks::isBlankWord(word)) {
            word = FillInBlanks::text;
        } else if (mayHoldMaths(word)) {
            RaisedGlyphs::Neighbours neighbours;
            if (!lineStart)
                neighbours.before = previousWord;
            tesseract::ResultIterator next(*it);
            if (!next.IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD) &&
                next.Next(tesseract::RIL_WORD)) {
                std::unique_ptr<char[]> nextText(next.GetUTF8Text(tesseract::RIL_WORD));
                neighbours.after =
                    nextText ? QString::fromUtf8(nextText.get()).trimmed() : QString();
            }
            written = RaisedGlyphs::written(glyphsOfWord(*it), line, grey, neighbours);
            if (!written.text.isEmpty())
                word = written.text;
        }
        const float confidence = it->Confidence(tesseract::RIL_WORD);
        wordConfidence += confidence;
        ++wordCount;
        if (lineStart) {
            endLine();
            lineTop = lt;
            lineBottom = lb;
            previousRight = -1;
        }
        // A blank before this word: at the line's start ("_____ is the capital"), or
        // between it and the word before, which then stay in one part of the line.
        const int lineHeight = lineBottom - lineTop;
        std::optional<FillInBlanks::Span> blank;
        if (previousRight < 0) {
            blank = FillInBlanks::find(grey, l - 40 * lineHeight, l - 1, lineTop, lineBottom);
            if (blank && blank->end < l - 2 * lineHeight)
                blank.reset();
        } else {
            blank = FillInBlanks::find(grey, previousRight + 1, l - 1, lineTop, lineBottom);
        }
        const bool farApart =
            !blank && !segments.isEmpty() && previousRight >= 0 &&
            l - segments.last().box.right() >
                wordGapFactor * (segments.last().lineBottom - segments.last().lineTop);
        if (lineStart || segments.isEmpty() || farApart) {
            Segment segment;
            if (farApart && !lineStart) {
                segments.last().split = true;
                segment.split = true;
            }
            segment.box = QRect(QPoint(l, t), QPoint(r, b));
            segment.lineTop = lineStart || segments.isEmpty() ? lt : segments.last().lineTop;
            segment.lineBottom = lineStart || segments.isEmpty() ? lb : segments.last().lineBottom;
            segments.append(segment);
        }
        Segment &segment = segments.last();
        if (blank) {
            addWord(segment, FillInBlanks::text, confidence);
            segment.box |= QRect(QPoint(blank->start, t), QPoint(blank->end, b));
        }
        segment.box |= QRect(QPoint(l, t), QPoint(r, b));
        if (!word.isEmpty())
            addWord(segment, word, confidence);
        if (!written.unreadPowers.isEmpty() && segment.words.constLast() == word)
            unreadWords.append({segments.size() - 1, segment.words.size() - 1, written});
        previousWord = word;
        previousRight = r;
    } while (it->Next(tesseract::RIL_WORD));
    endLine();
    it.reset();
    for (const UnreadWord &unreadWord : std::as_const(unreadWords)) {
        QStringList readings;
        for (const RaisedGlyphs::UnreadPower &power : unreadWord.written.unreadPowers)
            readings.append(readAgain(*api, grey, power.box));
        segments[unreadWord.segment].words[unreadWord.word] =
            RaisedGlyphs::filledIn(unreadWord.written, readings);
    }

    for (const Segment &segment : segments) {
        const int top =
            segment.split ? segment.box.top() : std::min(segment.lineTop, segment.box.top());
        const int bottom = segment.split ? segment.box.bottom() + 1
                                         : std::max(segment.lineBottom, segment.box.bottom() + 1);
        const double boxHeight = (bottom - top) / height;
        if (boxHeight < request.minimumTextHeight)
            continue;
        TextObservation observation;
        observation.boundingBox = QRectF(segment.box.left() / width, 1.0 - bottom / height,
                                         segment.box.width() / width, boxHeight);
        const float confidence =
            segment.words.isEmpty() ? 0 : segment.confidence / float(segment.words.size());
        const QString line = segment.words.join(QLatin1Char(' '));
        if (!line.isEmpty() && confidence >= minimumLineConfidence)
            observation.candidates.append(line);
        else
            qCDebug(lcTextRecognition) << "Line without a trusted reading:" << line << confidence;
        observations.append(observation);
    }
    api->Clear();
    output.results = observations;
    reading.confidence = wordCount > 0 ? float(wordConfidence / wordCount) : 0.0f;
    return reading;
}
