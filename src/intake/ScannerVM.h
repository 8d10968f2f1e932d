#pragma once

#include "intake/CropWindowState.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

class Camera;
struct CameraPhoto;

// The home screen: the live picture, the crop window over it, the bars, and every road
// from here to the answer screen (a crop of a photo, a whole imported photo, a composed
// question). It also releases the launch screen, counts app opens and presents the
// onboarding until it has once been shown.
class ScannerVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CropWindowState *crop READ crop CONSTANT)
    Q_PROPERTY(QImage viewfinderImage READ viewfinderImage NOTIFY viewfinderImageChanged)
    Q_PROPERTY(QImage croppedImage READ croppedImage NOTIFY croppedImageChanged)
    Q_PROPERTY(bool capturedPhoto READ capturedPhoto NOTIFY capturedPhotoChanged)
    Q_PROPERTY(bool isImportedPhoto READ isImportedPhoto NOTIFY isImportedPhotoChanged)
    Q_PROPERTY(bool isCameraEnabled READ isCameraEnabled NOTIFY isCameraEnabledChanged)
    Q_PROPERTY(bool cameraMissing READ cameraMissing NOTIFY cameraMissingChanged)
    Q_PROPERTY(
        bool launchScreenPresented READ launchScreenPresented NOTIFY launchScreenPresentedChanged)
    Q_PROPERTY(bool answerViewPresented READ answerViewPresented NOTIFY answerViewPresentedChanged)
    Q_PROPERTY(
        bool historyViewPresented READ historyViewPresented NOTIFY historyViewPresentedChanged)
    Q_PROPERTY(
        bool settingsViewPresented READ settingsViewPresented NOTIFY settingsViewPresentedChanged)
    Q_PROPERTY(bool manualQuestionViewPresented READ manualQuestionViewPresented NOTIFY
                   manualQuestionViewPresentedChanged)
    Q_PROPERTY(bool onboardingViewPresented READ onboardingViewPresented NOTIFY
                   onboardingViewPresentedChanged)
    Q_PROPERTY(bool keyboardShortcutsPresented READ keyboardShortcutsPresented NOTIFY
                   keyboardShortcutsPresentedChanged)
    // Any screen is presented over the home screen (its controls are then out of reach).
    Q_PROPERTY(bool anyScreenPresented READ anyScreenPresented NOTIFY anyScreenPresentedChanged)
    Q_PROPERTY(bool fetchFailed READ fetchFailed WRITE setFetchFailed NOTIFY fetchFailedChanged)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY alertMessageChanged)
    Q_PROPERTY(QString manualQuestionPrompt READ manualQuestionPrompt WRITE setManualQuestionPrompt
                   NOTIFY manualQuestionPromptChanged)
    Q_PROPERTY(QString instructionText READ instructionText NOTIFY instructionTextChanged)
    // The conversation from history the answer screen goes on with ("" for a new one).
    Q_PROPERTY(QString continuedConversationId READ continuedConversationId NOTIFY
                   continuedConversationIdChanged)
    Q_PROPERTY(double barHeightFactor READ barHeightFactor CONSTANT)
public:
    static constexpr double kBarHeightFactor = 0.15;
    // How long a started camera may take to deliver its first frame before the screen
    // says there is no camera (and the launch screen goes).
    static constexpr int kFirstFrameTimeoutMs = 4000;

    // Uses the shared camera, made (its devices discovered) only when the screen starts.
    explicit ScannerVM(QObject *parent = nullptr);
    // Tests hand in their own camera.
    explicit ScannerVM(Camera *camera, QObject *parent = nullptr);
    ~ScannerVM() override;

    CropWindowState *crop() { return &m_crop; }
    QImage viewfinderImage() const { return m_viewfinderImage; }
    QImage croppedImage() const { return m_croppedImage; }
    QImage capturedImage() const { return m_capturedImage; }
    bool capturedPhoto() const { return m_capturedPhoto; }
    bool isImportedPhoto() const { return m_isImportedPhoto; }
    bool isCameraEnabled() const { return m_isCameraEnabled; }
    // Access is granted but no camera works: none is connected, it failed to start, or
    // no frame came within the first-frame timeout. A later frame clears it.
    bool cameraMissing() const { return m_cameraMissing; }
    void setFirstFrameTimeout(int ms) { m_firstFrameTimer.setInterval(ms); }
    bool launchScreenPresented() const { return m_launchScreenPresented; }
    bool answerViewPresented() const { return m_answerViewPresented; }
    bool historyViewPresented() const { return m_historyViewPresented; }
    bool settingsViewPresented() const { return m_settingsViewPresented; }
    bool manualQuestionViewPresented() const { return m_manualQuestionViewPresented; }
    bool onboardingViewPresented() const { return m_onboardingViewPresented; }
    bool keyboardShortcutsPresented() const { return m_keyboardShortcutsPresented; }
    bool anyScreenPresented() const;
    bool fetchFailed() const { return m_fetchFailed; }
    void setFetchFailed(bool failed);
    QString alertMessage() const { return m_alertMessage; }
    QString manualQuestionPrompt() const { return m_manualQuestionPrompt; }
    void setManualQuestionPrompt(const QString &prompt);
    QString instructionText() const;
    QString continuedConversationId() const { return m_continuedConversationId; }
    double barHeightFactor() const { return kBarHeightFactor; }

    // Permission check, camera start, launch screen release.
    Q_INVOKABLE void start();
    // Starts once `window` has drawn its first frame (the launch screen), so the camera's
    // device discovery never holds up the window's appearance; at once without a window,
    // and after kStartDelayLimitMs at the latest when no frame comes.
    Q_INVOKABLE void startAfterFirstFrame(QQuickWindow *window);
    static constexpr int kStartDelayLimitMs = 500;
    Q_INVOKABLE void dismissLaunchScreen();
    void recordAppOpen();
    // Whether this screen presents the onboarding: on every launch until one has been shown
    // and closed (the onboarding screen records that).
    static bool onboardingDue();
    void checkOnboarding();
    Q_INVOKABLE void resetCapture();
    Q_INVOKABLE void openSettings();
    // The viewfinder area was laid out (points).
    Q_INVOKABLE void setViewfinderSize(qreal width, qreal height);

    // The controls.
    Q_INVOKABLE void shutterTapped();
    Q_INVOKABLE void settingsTapped();
    Q_INVOKABLE void historyTapped();
    Q_INVOKABLE void manualEntryTapped();
    Q_INVOKABLE void resetCropTapped();
    Q_INVOKABLE void retakeTapped();
    // F1 or Ctrl+?: the keyboard shortcuts sheet, over the home screen only.
    Q_INVOKABLE void showKeyboardShortcuts();
    // A photo chosen in the photo picker (an empty URL: nothing chosen).
    Q_INVOKABLE void importPhoto(const QUrl &url);
    Q_INVOKABLE void cropQuestion();
    // Continue in the history: the history closes and the answer screen opens with the
    // conversation whose first record is `conversationId`.
    Q_INVOKABLE void continueConversation(const QString &conversationId);

    // The presented screens closed.
    Q_INVOKABLE void answerViewClosed();
    Q_INVOKABLE void historyViewClosed();
    Q_INVOKABLE void settingsViewClosed();
    Q_INVOKABLE void manualQuestionViewClosed();
    Q_INVOKABLE void onboardingViewClosed();
    Q_INVOKABLE void keyboardShortcutsClosed();

    // Frames and photos, as the camera's streams deliver them.
    void handlePreviewImage(const QImage &image);
    void handlePhoto(const CameraPhoto &photo);

Q_SIGNALS:
    void viewfinderImageChanged();
    void croppedImageChanged();
    void capturedPhotoChanged();
    void isImportedPhotoChanged();
    void isCameraEnabledChanged();
    void cameraMissingChanged();
    void launchScreenPresentedChanged();
    void answerViewPresentedChanged();
    void historyViewPresentedChanged();
    void settingsViewPresentedChanged();
    void manualQuestionViewPresentedChanged();
    void onboardingViewPresentedChanged();
    void keyboardShortcutsPresentedChanged();
    void anyScreenPresentedChanged();
    void fetchFailedChanged();
    void alertMessageChanged();
    void manualQuestionPromptChanged();
    void instructionTextChanged();
    void continuedConversationIdChanged();

private:
    void connectCamera();
    void setViewfinderImage(const QImage &image);
    void setCapturedPhoto(bool captured);
    void setImportedPhoto(bool imported);
    void setCameraEnabled(bool enabled);
    void setCameraMissing(bool missing);
    void cameraFailed();
    void setLaunchScreenPresented(bool presented);
    void setPresented(bool &field, bool value, void (ScannerVM::*changed)());
    void setCroppedImage(const QImage &image);
    // An imported photo, decoded: shown and handed to the answer screen whole.
    void showImportedPhoto(const QImage &image);
    void setAlertMessage(const QString &message);
    void restartCamera();
    void setContinuedConversationId(const QString &conversationId);

    QPointer<Camera> m_camera;
    bool m_usesSharedCamera = false;
    bool m_started = false;
    QString m_continuedConversationId;
    CropWindowState m_crop;
    QImage m_viewfinderImage;
    QImage m_thumbnailImage;
    QImage m_lastViewfinderImage;
    QImage m_capturedImage;
    int m_capturedOrientation = 1;
    // Photos are decoded on the thread pool; a decoded photo is taken only if no newer
    // photo, import or retake came meanwhile.
    quint64 m_photoGeneration = 0;
    QImage m_croppedImage;
    bool m_capturedPhoto = false;
    bool m_isImportedPhoto = false;
    bool m_isCameraEnabled = true;
    bool m_cameraMissing = false;
    QTimer m_firstFrameTimer;
    bool m_launchScreenPresented = true;
    bool m_answerViewPresented = false;
    bool m_historyViewPresented = false;
    bool m_settingsViewPresented = false;
    bool m_manualQuestionViewPresented = false;
    bool m_onboardingViewPresented = false;
    bool m_keyboardShortcutsPresented = false;
    bool m_fetchFailed = false;
    QString m_alertMessage;
    QString m_manualQuestionPrompt;
};
