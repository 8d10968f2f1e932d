/*
 * Steps through the introduction's pages and ends it with a camera request. callToAction()
 * advances the selection until the last page; there the camera's answer leads to finish(), which
 * sends the analytics signal and asks for dismissal. The presented flag is not written there but
 * in disappeared(), so the screen must call that when it goes away. The preferences' change signal
 * then tells the bindings about the new flag.
 */
#include "app/OnboardingVM.h"

#include "intake/Camera.h"
#include "platform/Analytics.h"
#include "platform/AnalyticsSignals.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/Services.h"
#include "shared/HapticTick.h"

#include <QVariantMap>

namespace {

// These are only marked for translation here; buttonTitle() passes them to tr() on each read, so
// the text follows the translator installed at that time.
const char *const kContinue = QT_TRANSLATE_NOOP("OnboardingVM", "Continue");
const char *const kEnableCamera = QT_TRANSLATE_NOOP("OnboardingVM", "Enable Camera");

struct Page {
    const char *title;
    const char *subtitle;
    const char *image; // symbol name; empty for the app icon
    bool isAppIcon;
};

// The array's size is pageCount, from which lastSelection() is derived too. A page missing here
// would leave a zero-filled entry with null texts, and one too many would not compile, so change
// both together.
const Page kPages[OnboardingVM::pageCount] = {
    {QT_TRANSLATE_NOOP("OnboardingVM", "Welcome to Owlvana"),
     QT_TRANSLATE_NOOP("OnboardingVM",
                       "Your AI-powered learning companion, personalized to your needs."),
     "", true},
    {QT_TRANSLATE_NOOP("OnboardingVM", "Scan and Learn"),
     QT_TRANSLATE_NOOP(
         "OnboardingVM",
         "Quickly scan questions using your camera and get instant, AI-powered answers."),
     "doc.viewfinder.fill", false},
    {QT_TRANSLATE_NOOP("OnboardingVM", "Ask Your Way"),
     QT_TRANSLATE_NOOP(
         "OnboardingVM",
         "Type or paste questions, whether handwritten or digital, and get clear explanations."),
     "person.wave.2.fill", false},
    {QT_TRANSLATE_NOOP("OnboardingVM", "Learn at Your Pace"),
     QT_TRANSLATE_NOOP("OnboardingVM", "Master subjects on your own schedule with personalized "
                                       "help and step-by-step guidance."),
     "graduationcap.fill", false},
    {QT_TRANSLATE_NOOP("OnboardingVM", "Enable Camera Access"),
     QT_TRANSLATE_NOOP("OnboardingVM", "Turn on camera access to scan questions and unlock your "
                                       "full learning experience."),
     "camera.shutter.button.fill", false},
};

} // namespace

OnboardingVM::OnboardingVM(QObject *parent) : QObject(parent)
{
    connect(&Services::get<Preferences>(), &Preferences::changed, this, [this](const QString &key) {
        if (key == PreferenceKeys::onboardingPresented)
            Q_EMIT onboardingShownChanged();
    });
}

bool OnboardingVM::onboardingShown() const
{
    return Services::get<Preferences>().boolValue(PreferenceKeys::onboardingPresented, false);
}

void OnboardingVM::setSelection(int selection)
{
    // With five pages the range is 0 to 4, so 7 becomes 4 and -1 becomes 0. Clamping before the
    // comparison means that a step past the end while on page 4 emits nothing.
    selection = qBound(0, selection, lastSelection());
    if (selection == m_selection)
        return;
    m_selection = selection;
    Q_EMIT selectionChanged();
}

QString OnboardingVM::buttonTitle() const
{
    return onLastPage() ? tr(kEnableCamera) : tr(kContinue);
}

QVariantList OnboardingVM::pages() const
{
    QVariantList pages;
    for (const Page &page : kPages) {
        pages.append(QVariantMap{
            {QStringLiteral("title"), tr(page.title)},
            {QStringLiteral("subtitle"), tr(page.subtitle)},
            {QStringLiteral("image"), QString::fromLatin1(page.image)},
            {QStringLiteral("isAppIcon"), page.isAppIcon},
        });
    }
    return pages;
}

void OnboardingVM::callToAction()
{
    if (onLastPage()) {
        // A second tap while the question is open changes nothing: the onboarding finishes
        // once, with one signal.
        if (!m_requesting) {
            // Raised before the request goes out, so that even an answer delivered at once finds
            // the flag up and finish() has the last word on it.
            m_requesting = true;
            Q_EMIT requestingCameraAccessChanged();
            Camera *camera = m_camera ? m_camera.data() : &Camera::shared();
            // The answer does not matter here: the home screen deals with a refusal.
            camera->requestCameraAccess(this, [this](bool) { finish(); });
        }
    } else {
        setSelection(m_selection + 1);
    }
    HapticTick::selection();
}

void OnboardingVM::finish()
{
    Services::get<Analytics>().send(AnalyticsSignals::finishedOnboarding);
    // Lowered before the dismissal is requested, so whoever handles dismissRequested() already
    // sees the camera request as over.
    m_requesting = false;
    Q_EMIT requestingCameraAccessChanged();
    Q_EMIT dismissRequested();
}

void OnboardingVM::disappeared()
{
    Services::get<Preferences>().setValue(PreferenceKeys::onboardingPresented, true);
}
