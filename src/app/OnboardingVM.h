#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

class Camera;

// The state of the five-page introduction: the current page, the call-to-action button,
// the camera access request on the last page and the "onboardingPresented" preference.
class OnboardingVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(int lastSelection READ lastSelection CONSTANT)
    Q_PROPERTY(bool onLastPage READ onLastPage NOTIFY selectionChanged)
    Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY selectionChanged)
    // One map per page: title, subtitle, image (a symbol name; empty for the app icon),
    // isAppIcon.
    Q_PROPERTY(QVariantList pages READ pages CONSTANT)
    Q_PROPERTY(bool requestingCameraAccess READ requestingCameraAccess NOTIFY
                   requestingCameraAccessChanged)
    Q_PROPERTY(bool onboardingShown READ onboardingShown NOTIFY onboardingShownChanged)

public:
    static constexpr int pageCount = 5;

    explicit OnboardingVM(QObject *parent = nullptr);

    int selection() const { return m_selection; }
    void setSelection(int selection);
    int lastSelection() const { return pageCount - 1; }
    bool onLastPage() const { return m_selection >= lastSelection(); }
    QString buttonTitle() const;
    QVariantList pages() const;
    bool requestingCameraAccess() const { return m_requesting; }
    bool onboardingShown() const;

    // The camera asked for access; Camera::shared() unless set (tests hand in their own).
    void setCamera(Camera *camera) { m_camera = camera; }

    // The call-to-action button: the next page, or on the last page the camera access
    // request, then "finishedOnboarding" and dismissRequested(). The haptic tick plays at
    // once in both cases.
    Q_INVOKABLE void callToAction();
    // The screen went away, by whatever means: the onboarding counts as presented.
    Q_INVOKABLE void disappeared();

Q_SIGNALS:
    void selectionChanged();
    void requestingCameraAccessChanged();
    void onboardingShownChanged();
    // The onboarding is finished and asks its presenter to close it.
    void dismissRequested();

private:
    void finish();

    int m_selection = 0;
    bool m_requesting = false;
    QPointer<Camera> m_camera;
};
