/*
 * Turns camera frames, shutter photos and imported files into the pictures of the home screen, and
 * sets a cropped image, a typed prompt or a conversation id before presenting the answer screen.
 * Camera events are brought to this object's thread by queued calls, while decoding runs on the
 * thread pool and a generation counter drops overtaken results. start() reads the camera
 * permission and connects the shared camera. Closing the answer, history or settings screen goes
 * through resetCapture(), which puts back the last saved viewfinder picture and restarts the
 * camera, so that picture has to be saved before another one replaces it.
 */
#include "intake/ScannerVM.h"

#include "intake/Camera.h"
#include "platform/ConsoleLog.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/Services.h"
#include "platform/SystemSettings.h"
#include "shared/HapticTick.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QQuickWindow>
#include <QThreadPool>
#include <QTimer>

namespace {
const QString kCropTheQuestion = QStringLiteral("Crop the question");
const QString kTakeAPicture = QStringLiteral("Take a picture of a question");
const QString kCameraDisabled = QStringLiteral("Camera access is currently disabled");
const QString kNoCameraFound = QStringLiteral("No camera found");
const QString kAppOpenCount = QStringLiteral("App Open Count: ");

// Gives a null image when the bytes are not a readable picture. With `applyOrientation` the pixels
// come out upright; without it they stay as stored and the caller must carry the orientation tag
// along.
QImage decode(const QByteArray &data, bool applyOrientation)
{
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    reader.setAutoTransform(applyOrientation);
    return reader.read();
}

// Decodes `data` on the thread pool (a 12-megapixel JPEG takes a fifth of a second) and
// hands the picture to `done` on `context`'s thread, unless `context` is gone by then.
template <typename Done>
void decodeInBackground(QObject *context, const QByteArray &data, bool applyOrientation, Done done)
{
    // The pool job may outlive the context, so it holds a guarded pointer, checked again on the
    // context's thread just before `done` runs.
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([guard, data, applyOrientation, done] {
        const QImage image = decode(data, applyOrientation);
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, image, done] {
                if (guard)
                    done(image);
            },
            Qt::QueuedConnection);
    });
}
} // namespace

// Delegates with a null camera, so connectCamera() finds nothing to connect here; the flag lets
// start() fetch the shared camera and connect it later.
ScannerVM::ScannerVM(QObject *parent) : ScannerVM(nullptr, parent)
{
    m_usesSharedCamera = true;
}

ScannerVM::ScannerVM(Camera *camera, QObject *parent) : QObject(parent), m_camera(camera)
{
    m_firstFrameTimer.setSingleShot(true);
    m_firstFrameTimer.setInterval(kFirstFrameTimeoutMs);
    connect(&m_firstFrameTimer, &QTimer::timeout, this, &ScannerVM::cameraFailed);
    connectCamera();
}

ScannerVM::~ScannerVM() = default;

void ScannerVM::connectCamera()
{
    if (!m_camera)
        return;
    // Frames are converted on the camera's frame thread; only the result hops here.
    QPointer<ScannerVM> self(this);
    connect(
        m_camera->previewStream(), &CameraPreviewStream::frame, this,
        [self](const QVideoFrame &frame) {
            // A frame that cannot be converted is dropped here, so it neither stops the
            // first-frame timer nor replaces the picture on screen.
            const QImage image = Camera::imageOf(frame);
            if (image.isNull())
                return;
            QMetaObject::invokeMethod(
                self.data(),
                [self, image] {
                    if (self)
                        self->handlePreviewImage(image);
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    connect(m_camera->photoStream(), &CameraPhotoStream::photo, this, &ScannerVM::handlePhoto,
            Qt::QueuedConnection);
    connect(m_camera, &Camera::sessionFailed, this, &ScannerVM::cameraFailed, Qt::QueuedConnection);
}

// The order of the tests sets the priority: a captured photo wins over disabled access, which wins
// over a missing camera. The setters of these three states therefore also emit
// instructionTextChanged.
QString ScannerVM::instructionText() const
{
    if (m_capturedPhoto)
        return kCropTheQuestion;
    if (!m_isCameraEnabled)
        return kCameraDisabled;
    return m_cameraMissing ? kNoCameraFound : kTakeAPicture;
}

void ScannerVM::setFetchFailed(bool failed)
{
    if (failed == m_fetchFailed)
        return;
    m_fetchFailed = failed;
    Q_EMIT fetchFailedChanged();
}

void ScannerVM::setAlertMessage(const QString &message)
{
    if (message == m_alertMessage)
        return;
    m_alertMessage = message;
    Q_EMIT alertMessageChanged();
}

void ScannerVM::setManualQuestionPrompt(const QString &prompt)
{
    if (prompt == m_manualQuestionPrompt)
        return;
    m_manualQuestionPrompt = prompt;
    Q_EMIT manualQuestionPromptChanged();
}

void ScannerVM::setViewfinderImage(const QImage &image)
{
    const bool wasNull = m_viewfinderImage.isNull();
    m_viewfinderImage = image;
    Q_EMIT viewfinderImageChanged();
    // Only replacing a null picture by another null one leaves the launch screen alone, as when
    // resetCapture() runs before any frame has come. Later frames ask again, but
    // dismissLaunchScreen() ignores requests once the screen is gone.
    if (!wasNull || !image.isNull())
        QMetaObject::invokeMethod(this, &ScannerVM::dismissLaunchScreen, Qt::QueuedConnection);
}

void ScannerVM::setCapturedPhoto(bool captured)
{
    // The crop window is told before the early return, so it hears of each call even when the
    // value here does not change.
    m_crop.setCapturedPhoto(captured);
    if (captured == m_capturedPhoto)
        return;
    m_capturedPhoto = captured;
    Q_EMIT capturedPhotoChanged();
    Q_EMIT instructionTextChanged();
}

void ScannerVM::setImportedPhoto(bool imported)
{
    if (imported == m_isImportedPhoto)
        return;
    m_isImportedPhoto = imported;
    Q_EMIT isImportedPhotoChanged();
}

void ScannerVM::setCameraEnabled(bool enabled)
{
    if (enabled == m_isCameraEnabled)
        return;
    m_isCameraEnabled = enabled;
    Q_EMIT isCameraEnabledChanged();
    Q_EMIT instructionTextChanged();
}

void ScannerVM::setCameraMissing(bool missing)
{
    if (missing == m_cameraMissing)
        return;
    m_cameraMissing = missing;
    Q_EMIT cameraMissingChanged();
    Q_EMIT instructionTextChanged();
}

// The camera cannot start, or kept silent: say so, and never leave the launch screen up.
void ScannerVM::cameraFailed()
{
    m_firstFrameTimer.stop();
    // With access denied or a picture already shown, the camera is not reported missing; the
    // launch screen is released either way.
    if (m_isCameraEnabled && m_viewfinderImage.isNull())
        setCameraMissing(true);
    dismissLaunchScreen();
}

void ScannerVM::setLaunchScreenPresented(bool presented)
{
    if (presented == m_launchScreenPresented)
        return;
    m_launchScreenPresented = presented;
    Q_EMIT launchScreenPresentedChanged();
}

// Sets one of the presented flags and derives anyScreenPresentedChanged by comparing the combined
// state before and after. With only the history open, closing it and then opening the answer
// screen takes the combined state from true to false to true, so that signal fires twice. `field`
// must be one of the flags read by anyScreenPresented().
void ScannerVM::setPresented(bool &field, bool value, void (ScannerVM::*changed)())
{
    if (field == value)
        return;
    const bool wasPresenting = anyScreenPresented();
    field = value;
    Q_EMIT(this->*changed)();
    if (wasPresenting != anyScreenPresented())
        Q_EMIT anyScreenPresentedChanged();
}

bool ScannerVM::anyScreenPresented() const
{
    return m_answerViewPresented || m_historyViewPresented || m_settingsViewPresented ||
           m_manualQuestionViewPresented || m_onboardingViewPresented ||
           m_keyboardShortcutsPresented;
}

void ScannerVM::showKeyboardShortcuts()
{
    if (anyScreenPresented())
        return;
    setPresented(m_keyboardShortcutsPresented, true, &ScannerVM::keyboardShortcutsPresentedChanged);
}

void ScannerVM::keyboardShortcutsClosed()
{
    setPresented(m_keyboardShortcutsPresented, false,
                 &ScannerVM::keyboardShortcutsPresentedChanged);
}

void ScannerVM::setCroppedImage(const QImage &image)
{
    // There is no equality check, so the change signal goes out even when the same picture is set
    // again.
    m_croppedImage = image;
    Q_EMIT croppedImageChanged();
}

void ScannerVM::startAfterFirstFrame(QQuickWindow *window)
{
    if (!window) {
        start();
        return;
    }
    // Both the first frame and the time limit lead here; whichever comes second finds m_started
    // set and does nothing.
    const auto startOnce = [this] {
        if (!m_started)
            start();
    };
    // frameSwapped may come from the render thread; the start runs on this one.
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this, startOnce] { QTimer::singleShot(0, this, startOnce); },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    QTimer::singleShot(kStartDelayLimitMs, this, startOnce);
}

// Can run more than once, since onboardingViewClosed() calls it again to pick up a changed
// permission. The streams are connected only when the shared camera is first fetched, so a second
// run does not deliver each frame twice.
void ScannerVM::start()
{
    m_started = true;
    if (m_usesSharedCamera && !m_camera) {
        m_camera = &Camera::shared();
        connectCamera();
    }
    const bool granted = Camera::cameraAccessGranted();
    // Must come before cameraFailed() below, which reports a missing camera only while access
    // counts as enabled.
    setCameraEnabled(granted);
    if (!granted || !m_camera) {
        dismissLaunchScreen();
        return;
    }
    if (!m_camera->captureDevice()) {
        cameraFailed(); // nothing to start
        m_camera->startSession(true);
        return;
    }
    m_camera->startSession(true);
    // The timeout matters only while nothing has been shown; on a later start with a picture
    // already in place it is not armed.
    if (m_viewfinderImage.isNull())
        m_firstFrameTimer.start();
    // A back camera's first frame releases the launch screen; others release it now.
    if (!m_camera->isUsingBackDevice())
        dismissLaunchScreen();
}

void ScannerVM::dismissLaunchScreen()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Tested inside the queued call, not before it: several requests can be waiting at
            // once, and only the first may release the screen and record the app open.
            if (!m_launchScreenPresented)
                return;
            setLaunchScreenPresented(false);
            recordAppOpen();
        },
        Qt::QueuedConnection);
}

void ScannerVM::recordAppOpen()
{
    auto &preferences = Services::get<Preferences>();
    if (preferences.boolValue(PreferenceKeys::firstAppOpen, false))
        return;
    // A missing count reads as 0, so the first recorded open stores 1. Once the firstAppOpen flag
    // is set, the early return above skips both the count and the onboarding check.
    const int count = preferences.intValue(PreferenceKeys::appOpenCount, 0) + 1;
    preferences.setValue(PreferenceKeys::appOpenCount, count);
    ConsoleLog::line(kAppOpenCount + QString::number(count));
    QTimer::singleShot(200, this, &ScannerVM::checkOnboarding);
    preferences.setValue(PreferenceKeys::firstAppOpen, true);
}

bool ScannerVM::onboardingDue()
{
    return !Services::get<Preferences>().boolValue(PreferenceKeys::onboardingPresented, false);
}

void ScannerVM::checkOnboarding()
{
    if (onboardingDue())
        setPresented(m_onboardingViewPresented, true, &ScannerVM::onboardingViewPresentedChanged);
}

// Any usable frame proves that the camera works, so it cancels the timeout and clears a
// missing-camera state reported earlier.
void ScannerVM::handlePreviewImage(const QImage &image)
{
    m_firstFrameTimer.stop();
    setCameraMissing(false);
    setViewfinderImage(image);
}

void ScannerVM::handlePhoto(const CameraPhoto &photo)
{
    // A photo without its data, preview or a valid orientation is dropped.
    if (photo.fileData.isEmpty() || photo.preview.isNull() || !photo.orientation ||
        *photo.orientation < 1 || *photo.orientation > 8)
        return;
    m_thumbnailImage = photo.preview;
    // Reached only by a photo that passed the checks above; a dropped one leaves the session
    // running and the live picture moving.
    if (m_camera && m_camera->isCaptureSessionConfigured() && m_camera->isRunning())
        m_camera->stopSession(); // the picture freezes
    const int orientation = int(*photo.orientation);
    QMetaObject::invokeMethod(
        this,
        [this, data = photo.fileData, orientation] {
            // Each photo takes a new number. If this one is 5 and a retake raises the counter to 6
            // during decoding, the result for 5 is discarded below.
            const quint64 generation = ++m_photoGeneration;
            // Kept as stored; the crop turns the cut-out upright with the orientation tag.
            decodeInBackground(this, data, false,
                               [this, generation, orientation](const QImage &image) {
                                   if (generation != m_photoGeneration)
                                       return;
                                   // Saved so that resetCapture() has a picture to show until the
                                   // restarted camera delivers frames.
                                   m_lastViewfinderImage = m_viewfinderImage;
                                   m_capturedImage = image;
                                   m_capturedOrientation = orientation;
                                   setCapturedPhoto(true);
                               });
        },
        Qt::QueuedConnection);
}

// Clears the capture on the next turn of the event loop but restarts the camera at once. Raising
// the generation also cancels a photo or an import that is still being decoded.
void ScannerVM::resetCapture()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            ++m_photoGeneration;
            m_thumbnailImage = QImage();
            m_capturedImage = QImage();
            setViewfinderImage(m_lastViewfinderImage);
            setCapturedPhoto(false);
            m_crop.resetFocusArea();
        },
        Qt::QueuedConnection);
    restartCamera();
}

void ScannerVM::restartCamera()
{
    const bool granted = Camera::cameraAccessGranted();
    if (m_camera)
        m_camera->startSession(granted);
}

void ScannerVM::openSettings()
{
    Services::get<SystemSettings>().openCameraSettings();
}

void ScannerVM::setViewfinderSize(qreal width, qreal height)
{
    // At once, not on the next turn: the window must sit in the picture in the very first
    // frame, and a width and a height that arrive one after the other both count.
    m_crop.setImageSize(width, height);
}

void ScannerVM::shutterTapped()
{
    // Tested first, so a captured photo can still be cropped when the camera is off or missing.
    if (m_capturedPhoto)
        cropQuestion();
    else if (m_isCameraEnabled && m_camera && !m_cameraMissing)
        m_camera->capturePhoto();
    else if (!m_isCameraEnabled)
        QMetaObject::invokeMethod(this, &ScannerVM::openSettings, Qt::QueuedConnection);
    else
        return; // no camera: the screen offers Import Photo and Type a Question instead
    HapticTick::impactMedium();
}

void ScannerVM::cropQuestion()
{
    const QImage cut = m_crop.cropQuestion(m_capturedImage, m_capturedOrientation);
    if (cut.isNull())
        return; // nothing under the window: the screen stays as it is
    setCroppedImage(cut);
    setPresented(m_answerViewPresented, true, &ScannerVM::answerViewPresentedChanged);
}

void ScannerVM::settingsTapped()
{
    // Kept for settingsViewClosed(), whose resetCapture() puts this picture back.
    m_lastViewfinderImage = m_viewfinderImage;
    if (m_camera)
        m_camera->stopSession();
    setPresented(m_settingsViewPresented, true, &ScannerVM::settingsViewPresentedChanged);
    HapticTick::selection();
}

void ScannerVM::historyTapped()
{
    m_lastViewfinderImage = m_viewfinderImage;
    if (m_camera)
        m_camera->stopSession();
    setPresented(m_historyViewPresented, true, &ScannerVM::historyViewPresentedChanged);
    HapticTick::selection();
}

void ScannerVM::manualEntryTapped()
{
    if (m_camera)
        m_camera->stopSession();
    m_lastViewfinderImage = m_viewfinderImage;
    setPresented(m_manualQuestionViewPresented, true,
                 &ScannerVM::manualQuestionViewPresentedChanged);
    HapticTick::selection();
}

void ScannerVM::resetCropTapped()
{
    m_crop.resetFocusArea();
    HapticTick::selection();
}

void ScannerVM::retakeTapped()
{
    resetCapture();
    HapticTick::selection();
}

void ScannerVM::importPhoto(const QUrl &url)
{
    HapticTick::selection();
    if (url.isEmpty())
        return;
    QFile file(url.toLocalFile());
    if (!url.isLocalFile() || !file.open(QIODevice::ReadOnly)) {
        // The message is set before the failed flag, so whoever reacts to fetchFailedChanged
        // already finds the matching text.
        setAlertMessage(url.isLocalFile() ? file.errorString()
                                          : QStringLiteral("The photo could not be loaded."));
        setFetchFailed(true);
        return;
    }
    const QByteArray data = file.readAll();
    // readAll() can return part of the data when reading fails, so the error state is checked
    // before anything is decoded.
    if (file.error() != QFileDevice::NoError) {
        setAlertMessage(file.errorString());
        setFetchFailed(true);
        return;
    }
    const quint64 generation = ++m_photoGeneration;
    QElapsedTimer decoding;
    decoding.start();
    decodeInBackground(this, data, true, [this, generation, decoding](const QImage &image) {
        if (generation != m_photoGeneration || image.isNull())
            return; // a newer photo, or not an image: ignored
        // The camera stops only once the file has proved to be a picture; an unreadable one leaves
        // the live view running.
        if (m_camera)
            m_camera->stopSession();
        // At least 200 ms pass between the start of decoding and the answer screen: decoding for
        // 120 ms leaves a wait of 80, decoding for 350 ms leaves 0.
        const int wait = std::max(0, 200 - int(decoding.elapsed()));
        QTimer::singleShot(wait, this, [this, generation, image] {
            // Checked a second time because a retake or another import may arrive during the wait.
            if (generation != m_photoGeneration)
                return;
            showImportedPhoto(image);
        });
    });
}

void ScannerVM::showImportedPhoto(const QImage &image)
{
    m_capturedImage = image;
    // The import was decoded with its orientation applied, so the pixels are already upright and
    // need no further turn.
    m_capturedOrientation = 1;
    // Must precede setViewfinderImage(), or closing the answer screen would bring back the
    // imported photo instead of the earlier camera picture.
    m_lastViewfinderImage = m_viewfinderImage;
    setViewfinderImage(image);
    setImportedPhoto(true);
    setCroppedImage(image);
    setPresented(m_answerViewPresented, true, &ScannerVM::answerViewPresentedChanged);
}

// Ignored for an empty id or while an answer is already open. The prompt and the cropped image are
// emptied and the id is set before presenting, so the answer screen opens with the conversation
// alone.
void ScannerVM::continueConversation(const QString &conversationId)
{
    if (conversationId.isEmpty() || m_answerViewPresented)
        return;
    setPresented(m_historyViewPresented, false, &ScannerVM::historyViewPresentedChanged);
    setManualQuestionPrompt(QString());
    setCroppedImage(QImage());
    setContinuedConversationId(conversationId);
    setPresented(m_answerViewPresented, true, &ScannerVM::answerViewPresentedChanged);
}

void ScannerVM::setContinuedConversationId(const QString &conversationId)
{
    if (conversationId == m_continuedConversationId)
        return;
    m_continuedConversationId = conversationId;
    Q_EMIT continuedConversationIdChanged();
}

// The id and the prompt are cleared so that the next answer does not go on with this conversation
// or question.
void ScannerVM::answerViewClosed()
{
    setPresented(m_answerViewPresented, false, &ScannerVM::answerViewPresentedChanged);
    setContinuedConversationId(QString());
    setManualQuestionPrompt(QString());
    setImportedPhoto(false);
    resetCapture();
}

void ScannerVM::historyViewClosed()
{
    setPresented(m_historyViewPresented, false, &ScannerVM::historyViewPresentedChanged);
    resetCapture();
}

void ScannerVM::settingsViewClosed()
{
    setPresented(m_settingsViewPresented, false, &ScannerVM::settingsViewPresentedChanged);
    resetCapture();
}

// A non-empty prompt leads straight to the answer screen with no image, and the camera stays
// stopped until answerViewClosed() resets the capture. An empty prompt means nothing was composed,
// so the live view resumes at once.
void ScannerVM::manualQuestionViewClosed()
{
    setPresented(m_manualQuestionViewPresented, false,
                 &ScannerVM::manualQuestionViewPresentedChanged);
    if (!m_manualQuestionPrompt.isEmpty()) {
        m_lastViewfinderImage = m_viewfinderImage;
        setCroppedImage(QImage());
        setPresented(m_answerViewPresented, true, &ScannerVM::answerViewPresentedChanged);
    } else {
        resetCapture();
    }
}

void ScannerVM::onboardingViewClosed()
{
    setPresented(m_onboardingViewPresented, false, &ScannerVM::onboardingViewPresentedChanged);
    QMetaObject::invokeMethod(this, &ScannerVM::start, Qt::QueuedConnection);
}
