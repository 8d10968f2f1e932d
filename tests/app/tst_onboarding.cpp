/*
 * Exercises the onboarding flow at two levels: the cases that build an OnboardingVM directly, and
 * the last two, which load the QML view in a window and drive or close it. Fakes for camera
 * permission, analytics and haptics are installed as services before each case, so a case sets
 * their state first, acts, then reads what they recorded. Finishing and being presented are
 * checked as separate events: finishing sends the analytics signal and asks for dismissal, while
 * disappearing stores the preference that ScannerVM::onboardingDue() reflects. The permission
 * answer arrives through the event loop, so results of the final tap are awaited rather than read
 * at once.
 */
#include "app/OnboardingVM.h"
#include "fakes/FakeAnalytics.h"
#include "fakes/FakeCameraPlatform.h"
#include "fakes/FakeHaptics.h"
#include "fakes/QuickTestSupport.h"
#include "fakes/TestEnvironment.h"
#include "intake/Camera.h"
#include "intake/ScannerVM.h"
#include "platform/AnalyticsSignals.h"
#include "platform/PreferenceKeys.h"
#include "platform/SettingsPreferences.h"

#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Links the statically built QML plugin into the test, so that "import Owlvana" in the scene below
// can be resolved.
Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

using Permission = CameraPlatform::Permission;

namespace {

// The swipe coordinates in the screen case are chosen for this 390-wide item, and its lookup of
// the root uses this objectName. Change either together with that case.
const char *const scene = R"(
import QtQuick
import Owlvana

OnboardingView {
    objectName: "onboarding"
    width: 390
    height: 844
}
)";

} // namespace

// Qt Test runs each private slot as a case, with init() before every case and before every data
// row. The members are shared by all cases, so whatever a case changes must be put back in init().
class TestOnboarding : public QObject {
    Q_OBJECT

    // The process's camera keeps the platform it was created with: one fake for all cases.
    std::shared_ptr<FakeCameraPlatform> platform = std::make_shared<FakeCameraPlatform>();
    // The store returned by TestEnvironment::reset(), kept so that cases can seed preferences and
    // see what was written.
    std::shared_ptr<MemoryPreferences> preferences;
    std::shared_ptr<FakeAnalytics> analytics;
    std::shared_ptr<FakeHaptics> haptics;

    // Runs the onboarding to its last page and taps "Enable Camera" `taps` times.
    void finishWith(OnboardingVM &vm, int taps)
    {
        // A fresh view model starts on page 0 of 5, so this takes four taps. The haptic totals in
        // the cases follow from it: 4 + taps, which is 5 for one final tap and 7 for three.
        while (!vm.onLastPage())
            vm.callToAction();
        for (int i = 0; i < taps; ++i)
            vm.callToAction();
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestEnvironment::reset();
        // The fake has to be installed before the first call to Camera::shared(), because the
        // camera created there holds on to its platform for the whole process.
        Services::install<CameraPlatform>(platform);
        Camera::shared();
    }

    void init()
    {
        preferences = TestEnvironment::reset();
        // Registered defaults are not stored values. That lets a case use hasStoredValue() to tell
        // a preference that was really written from one that merely reads as false.
        preferences->registerDefaults(
            {{PreferenceKeys::hapticFeedback, true}, {PreferenceKeys::onboardingPresented, false}});
        // The same platform object goes back in after the reset, since the shared camera still
        // refers to it. Analytics and haptics are replaced by new objects, so their records start
        // empty.
        Services::install<CameraPlatform>(platform);
        analytics = std::make_shared<FakeAnalytics>();
        Services::install<Analytics>(analytics);
        haptics = std::make_shared<FakeHaptics>();
        Services::install<Haptics>(haptics);
        // The platform outlives each case, so its state is reset by hand. Without this, the
        // request count and permission of one case would leak into the next.
        platform->status = Permission::Authorized;
        platform->answer = true;
        platform->requests = 0;
    }

    void buttonPagesThroughToEnableCamera()
    {
        OnboardingVM vm;
        QSignalSpy dismissed(&vm, &OnboardingVM::dismissRequested);
        QCOMPARE(vm.selection(), 0);
        QCOMPARE(vm.lastSelection(), 4);
        QCOMPARE(vm.pages().size(), 5);
        // Four rounds: the title is checked on pages 0 to 3 before each tap, and the tap must then
        // move exactly one page on. Page 4 is left for the checks after the loop.
        for (int page = 1; page <= 4; ++page) {
            QCOMPARE(vm.buttonTitle(), QStringLiteral("Continue"));
            vm.callToAction();
            QCOMPARE(vm.selection(), page);
        }
        QCOMPARE(vm.buttonTitle(), QStringLiteral("Enable Camera"));
        QVERIFY(vm.onLastPage());
        // One haptic tick per tap; paging asks nothing and finishes nothing.
        QCOMPARE(haptics->played, QList<Haptics::Kind>(4, Haptics::Kind::Selection));
        QCOMPARE(platform->requests.load(), 0);
        QVERIFY(analytics->sent.isEmpty());
        QCOMPARE(dismissed.size(), 0);
    }

    void swipingMovesEitherWayWithinThePages()
    {
        OnboardingVM vm;
        QSignalSpy changed(&vm, &OnboardingVM::selectionChanged);
        vm.setSelection(4);
        QCOMPARE(vm.buttonTitle(), QStringLiteral("Enable Camera"));
        vm.setSelection(2);
        QCOMPARE(vm.buttonTitle(), QStringLiteral("Continue"));
        vm.setSelection(9);
        QCOMPARE(vm.selection(), 4);
        vm.setSelection(-1);
        QCOMPARE(vm.selection(), 0);
        // Out-of-range values are clamped, and each call here lands on a different page: 0 to 4, 4
        // to 2, 2 to 4 (asked for 9), 4 to 0 (asked for -1). That makes four change signals.
        QCOMPARE(changed.size(), 4);
        QVERIFY(haptics->played.isEmpty()); // swiping is not the button
    }

    void pagesCarryTheirTextsAndPictures()
    {
        OnboardingVM vm;
        const QVariantList pages = vm.pages();
        const QStringList titles = {"Welcome to Owlvana", "Scan and Learn", "Ask Your Way",
                                    "Learn at Your Pace", "Enable Camera Access"};
        const QStringList images = {"", "doc.viewfinder.fill", "person.wave.2.fill",
                                    "graduationcap.fill", "camera.shutter.button.fill"};
        // The loop follows the number of pages, so a page added to the view model needs an entry
        // in both lists, or at(i) would run past their end.
        for (int i = 0; i < pages.size(); ++i) {
            const QVariantMap page = pages.at(i).toMap();
            QCOMPARE(page.value("title").toString(), titles.at(i));
            QCOMPARE(page.value("image").toString(), images.at(i));
            QCOMPARE(page.value("isAppIcon").toBool(), i == 0);
            QVERIFY(!page.value("subtitle").toString().isEmpty());
        }
        QCOMPARE(pages.at(4).toMap().value("subtitle").toString(),
                 QStringLiteral("Turn on camera access to scan questions and unlock your full "
                                "learning experience."));
    }

    void enableCameraAsksThenFinishes_data()
    {
        // Permission must be a type known to Qt's meta-type system to serve as a data column.
        QTest::addColumn<Permission>("status");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("questionsAsked");

        // Only an undecided permission leads to a question. The refused, denied and restricted
        // rows matter because onboarding must finish the same way whatever the outcome.
        QTest::newRow("already granted") << Permission::Authorized << true << 0;
        QTest::newRow("never decided, granted") << Permission::NotDetermined << true << 1;
        QTest::newRow("never decided, refused") << Permission::NotDetermined << false << 1;
        QTest::newRow("denied") << Permission::Denied << false << 0;
        QTest::newRow("restricted") << Permission::Restricted << false << 0;
    }

    void enableCameraAsksThenFinishes()
    {
        QFETCH(Permission, status);
        QFETCH(bool, answer);
        QFETCH(int, questionsAsked);
        platform->status = status;
        platform->answer = answer;

        OnboardingVM vm;
        QSignalSpy dismissed(&vm, &OnboardingVM::dismissRequested);
        finishWith(vm, 1);
        // The tap plays its haptic at once, before the answer.
        QCOMPARE(haptics->played.size(), 5);
        // Holds for the already granted row too: even when no question is needed, the result is
        // not handled inside the tap. An immediate finish would break this check and the next.
        QVERIFY(vm.requestingCameraAccess());
        QVERIFY(analytics->sent.isEmpty());

        // Waits while running the event loop, which is what lets the pending answer be delivered.
        QTRY_COMPARE(dismissed.size(), 1);
        QCOMPARE(platform->requests.load(), questionsAsked);
        QCOMPARE(analytics->sent, QStringList{AnalyticsSignals::finishedOnboarding});
        QVERIFY(!vm.requestingCameraAccess());
        // Finishing does not write the preference: disappearing does.
        QVERIFY(!preferences->hasStoredValue(PreferenceKeys::onboardingPresented));
    }

    void repeatedTapsWhileAskingFinishOnce()
    {
        // Undecided, so that a question is really asked and a second one would show up in the
        // request count.
        platform->status = Permission::NotDetermined;
        OnboardingVM vm;
        QSignalSpy dismissed(&vm, &OnboardingVM::dismissRequested);
        finishWith(vm, 3);
        QTRY_COMPARE(dismissed.size(), 1);
        // Gives a surplus dismissal time to arrive; the wait above ends as soon as the first one
        // is seen.
        QTest::qWait(50);
        QCOMPARE(dismissed.size(), 1);
        QCOMPARE(platform->requests.load(), 1);
        QCOMPARE(analytics->sent, QStringList{AnalyticsSignals::finishedOnboarding});
        // Four paging taps plus three on the last page: taps made while the request is pending
        // still tick, though they start nothing new.
        QCOMPARE(haptics->played.size(), 7);
    }

    void noHapticWhileHapticsAreOff()
    {
        // A stored value takes precedence over the default of true registered in init().
        preferences->setValue(PreferenceKeys::hapticFeedback, false);
        OnboardingVM vm;
        QSignalSpy dismissed(&vm, &OnboardingVM::dismissRequested);
        finishWith(vm, 1);
        QTRY_COMPARE(dismissed.size(), 1);
        QVERIFY(haptics->played.isEmpty());
    }

    void presentedOnEveryLaunchUntilOnceShown()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("owlvana.conf"));
        // Imitates an app start: a new store over the same file replaces the installed one, so
        // only what reached the file carries over. The default is registered each time because it
        // is not part of the file.
        auto launch = [&] {
            auto stored = std::make_shared<SettingsPreferences>(file);
            stored->registerDefaults({{PreferenceKeys::onboardingPresented, false}});
            Services::install<Preferences>(stored);
            return stored;
        };

        launch();
        QVERIFY(ScannerVM::onboardingDue());
        {
            // Paged through but never closed: the next launch shows it again.
            OnboardingVM vm;
            vm.callToAction();
        }
        launch();
        QVERIFY(ScannerVM::onboardingDue());
        {
            OnboardingVM vm;
            QSignalSpy shown(&vm, &OnboardingVM::onboardingShownChanged);
            // This call, not the destruction of the view model, marks onboarding as shown; the
            // block above destroyed one without it and onboarding stayed due.
            vm.disappeared();
            QVERIFY(vm.onboardingShown());
            QCOMPARE(shown.size(), 1);
        }
        QVERIFY(!ScannerVM::onboardingDue());
        // The two launches from here on check that the flag is read back from the file, not just
        // from the store that wrote it.
        launch()->sync();
        QVERIFY(!ScannerVM::onboardingDue());
        launch();
        QVERIFY(!ScannerVM::onboardingDue());
    }

    void screenPagesByButtonAndSwipeAndClosesAfterTheLastPage()
    {
        // Overrides the Authorized state from init(), so the final tap has to ask and the request
        // count becomes 1.
        platform->status = Permission::NotDetermined;
        // Declared before the window, so that on any return the window is destroyed first and its
        // items never outlive their engine.
        QQmlEngine engine;
        QuickTestSupport::prepareEngine(engine);
        auto window = QuickTestSupport::show(engine, scene);
        QVERIFY(window);
        auto *root = QuickTestSupport::find<QQuickItem>(window.get(), "onboarding");
        QVERIFY(root);
        // The view's own view model, so the checks see the same state that the button and pager
        // work on.
        auto *vm = root->property("vm").value<OnboardingVM *>();
        QVERIFY(vm);
        auto *button = QuickTestSupport::find<QQuickItem>(window.get(), "callToAction");
        auto *pager = QuickTestSupport::find<QQuickItem>(window.get(), "pager");
        QVERIFY(button);
        QVERIFY(pager);
        // The root is known here only as a QQuickItem, which has no such member to point to, so
        // the signal is connected by its string signature.
        QSignalSpy dismissed(root, SIGNAL(dismissRequested()));

        QCOMPARE(button->property("text").toString(), QStringLiteral("Continue"));
        QuickTestSupport::screenshot(window.get(), QStringLiteral("onboarding-welcome"));

        for (int tap = 1; tap <= 3; ++tap) {
            QuickTestSupport::click(button);
            QCOMPARE(vm->selection(), tap);
        }
        QTRY_COMPARE(pager->property("currentIndex").toInt(), 3);
        QCOMPARE(button->property("text").toString(), QStringLiteral("Continue"));

        // A swipe to the left brings the last page, and its label, without a tap.
        QTest::qWait(400); // let the paging animation settle before the finger goes down
        const int y = int(pager->height() / 2);
        QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(330, y));
        // Moves 300 pixels in steps of 20 with 10 ms between them, so the pager receives a gradual
        // drag instead of a single jump.
        for (int x = 310; x >= 30; x -= 20)
            QTest::mouseMove(window.get(), QPoint(x, y), 10);
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(30, y), 10);
        QTRY_COMPARE(vm->selection(), 4);
        QTRY_COMPARE(button->property("text").toString(), QStringLiteral("Enable Camera"));
        // Only the three button taps have ticked; the swipe added nothing.
        QCOMPARE(haptics->played.size(), 3);
        QTest::qWait(400);
        QuickTestSupport::screenshot(window.get(), QStringLiteral("onboarding-camera"));

        // And back again.
        QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(60, y));
        for (int x = 80; x <= 360; x += 20)
            QTest::mouseMove(window.get(), QPoint(x, y), 10);
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(360, y), 10);
        QTRY_COMPARE(vm->selection(), 3);
        QCOMPARE(button->property("text").toString(), QStringLiteral("Continue"));
        QuickTestSupport::click(button);
        QTRY_COMPARE(button->property("text").toString(), QStringLiteral("Enable Camera"));

        QuickTestSupport::click(button);
        QTRY_COMPARE(dismissed.size(), 1);
        QCOMPARE(platform->requests.load(), 1);
        QCOMPARE(analytics->sent, QStringList{AnalyticsSignals::finishedOnboarding});

        // The presenter closes it: from then on it counts as presented.
        QVERIFY(ScannerVM::onboardingDue());
        // Dismissal alone left onboarding due, as checked just above. Hiding the view is what
        // triggers the write.
        root->setVisible(false);
        QTRY_VERIFY(!ScannerVM::onboardingDue());
        QCOMPARE(preferences->value(PreferenceKeys::onboardingPresented), QVariant(true));
    }

    void closingTheScreenAnyOtherWayCountsAsPresented()
    {
        QQmlEngine engine;
        QuickTestSupport::prepareEngine(engine);
        auto window = QuickTestSupport::show(engine, scene);
        QVERIFY(window);
        QVERIFY(ScannerVM::onboardingDue());
        // Destroys the view without hiding it first or finishing. The next check does not wait, so
        // the preference has to be written during the destruction itself.
        window.reset();
        QVERIFY(!ScannerVM::onboardingDue());
        QVERIFY(analytics->sent.isEmpty());
    }
};

// The class with Q_OBJECT lives in a .cpp file, so its generated moc code has to be included after
// it.
QTEST_MAIN(TestOnboarding)
#include "tst_onboarding.moc"
