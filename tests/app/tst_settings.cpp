/*
 * Tests the settings screen at two levels: SettingsVM alone, and the QML SettingsView loaded in a
 * window and driven by clicks, keys of the preferences and accessibility actions. Fakes stand at
 * the edges: a test changes a preference, an environment variable or a sync event, then checks the
 * view model, the rows and what the fakes recorded. init() replaces the preferences and most fakes
 * before each test, while the three fakes behind the sync monitor live as long as the test object.
 * The monitor itself is shared by the whole process, so the sync state one test leaves behind is
 * what later tests see. Results that arrive through the event loop are polled with the QTRY
 * macros; plain comparisons mark what must hold at once.
 */
#include "app/SettingsVM.h"
#include "fakes/FakeCloudAccount.h"
#include "fakes/FakeHaptics.h"
#include "fakes/FakeMirroringEvents.h"
#include "fakes/FakeNetworkPath.h"
#include "fakes/FakePasteboard.h"
#include "fakes/FakeSpeechEngine.h"
#include "fakes/FakeUrlOpener.h"
#include "fakes/QuickTestSupport.h"
#include "fakes/TestEnvironment.h"
#include "history/SyncMonitor.h"
#include "platform/PreferenceKeys.h"
#include "platform/SettingsPreferences.h"
#include "shared/HapticTick.h"

#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <functional>

// Refers to the statically linked QML plugin by name, so the linker keeps it; without that
// reference "import Owlvana" in the scene could not be resolved.
Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

Q_DECLARE_METATYPE(SyncState)

namespace {

// The object name is how tests find the root and, through its "vm" property, the view model.
// setDark exists because Theme is reachable from QML but not directly from the C++ side here.
const char *const scene = R"(
import QtQuick
import Owlvana

SettingsView {
    objectName: "settings"
    width: 390
    height: 844
    function setDark(dark) { Theme.dark = dark }
}
)";

// init() unsets these before each test; a link set by one test would otherwise enable rows and
// buttons in the next.
const char *const linkVariables[] = {"OWLVANA_STORE_URL", "OWLVANA_REVIEW_URL",
                                     "OWLVANA_PRIVACY_URL", "OWLVANA_TERMS_URL"};

QDateTime at(int hour, int minute)
{
    // The date is fixed and in local time, so the formatted text is the same in any time zone:
    // at(9, 41) reads "12/14/26 9:41 AM".
    return QDateTime(QDate(2026, 12, 14), QTime(hour, minute), Qt::LocalTime);
}

// The two dates and the flag choose the state the screen shows: a start without an end is an
// import still running, and an end together with succeeded is a finished one. The flag defaults to
// false, so a successful import has to say so.
MirroringEvent importEvent(std::optional<QDateTime> start, std::optional<QDateTime> end,
                           bool succeeded = false)
{
    MirroringEvent event;
    event.type = MirroringEvent::Type::Import;
    event.startDate = start;
    event.endDate = end;
    event.succeeded = succeeded;
    return event;
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

    // The process's sync monitor keeps the services it was created with.
    std::shared_ptr<FakeMirroringEvents> events = std::make_shared<FakeMirroringEvents>();
    std::shared_ptr<FakeNetworkPath> path = std::make_shared<FakeNetworkPath>();
    std::shared_ptr<FakeCloudAccount> account = std::make_shared<FakeCloudAccount>();
    // This and the fakes below are created anew by init(), so what a test finds recorded in them
    // comes from that test alone.
    std::shared_ptr<MemoryPreferences> preferences;
    std::shared_ptr<FakeHaptics> haptics;
    std::shared_ptr<FakeUrlOpener> opener;
    std::shared_ptr<FakePasteboard> pasteboard;

    // Puts the same three instances back after every TestEnvironment::reset(). New instances here
    // would leave the monitor listening to the old ones, and events posted by a test would go
    // unheard.
    void installMonitorServices()
    {
        Services::install<MirroringEvents>(events);
        Services::install<NetworkPath>(path);
        Services::install<CloudAccount>(account);
    }

    // Scrolls the settings list, as the student would, until `item` is on screen.
    static QQuickItem *scrolledTo(QQuickWindow *window, const char *name)
    {
        auto *item = QuickTestSupport::find<QQuickItem>(window, QString::fromLatin1(name));
        auto *list = QuickTestSupport::find<QQuickItem>(window, "settingsList");
        // Without the item or the list there is nothing to scroll; the item, possibly null, goes
        // back for the caller to check.
        if (!item || !list)
            return item;
        // Measured from the top of the list's visible area, not of its content, so an item
        // scrolled out above has a negative value.
        const qreal top = item->mapToItem(list, QPointF(0, 0)).y();
        // Only an item that is not wholly visible moves the list; otherwise the position stays as
        // the test left it.
        if (top < 0 || top + item->height() > list->height()) {
            // Aims to place the item a third of the way down. With a list 600 high at contentY 0
            // and an item at 900, the target is 0 + 900 - 200 = 700, which would show the item at
            // 200.
            const qreal contentY = list->property("contentY").toReal() + top - list->height() / 3;
            const qreal end = list->property("contentHeight").toReal() - list->height();
            // The target is kept within the scrollable range: with content 1200 high in a list of
            // 600, a target of 700 becomes 600. The inner max covers content shorter than the
            // list, where the end is negative and std::clamp would be given an upper bound below
            // its lower one, which is undefined.
            list->setProperty("contentY", std::clamp<qreal>(contentY, 0, std::max<qreal>(0, end)));
        }
        return item;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // What an assistive technology switches on: controls then publish their states.
        QAccessible::setActive(true);
        TestEnvironment::reset();
        // The monitor's fakes have to be in the registry before anything first asks for
        // SyncMonitor::shared(), since it keeps the ones it finds then.
        installMonitorServices();
        // The expected dates, such as "12/14/26 1:05 PM", are in US format; the machine's own
        // locale must not decide them.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void init()
    {
        preferences = TestEnvironment::reset();
        // Haptics are on unless the student turns them off, and that default is registered rather
        // than stored, so it has to be supplied again for each new set of preferences.
        preferences->registerDefaults({{PreferenceKeys::hapticFeedback, true}});
        installMonitorServices();
        haptics = std::make_shared<FakeHaptics>();
        Services::install<Haptics>(haptics);
        opener = std::make_shared<FakeUrlOpener>();
        Services::install<UrlOpener>(opener);
        pasteboard = std::make_shared<FakePasteboard>();
        Services::install<Pasteboard>(pasteboard);
        Services::install<SpeechEngine>(std::make_shared<FakeSpeechEngine>());
        for (const char *variable : linkVariables)
            qunsetenv(variable);
        // Restored for each test, because cleanInstallShowsTheDefaults clears the version and the
        // application object outlives the test.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    }

    void statusTextFollowsTheImportState_data()
    {
        QTest::addColumn<SyncState>("state");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("date"); // empty: no second line

        QTest::newRow("not started") << SyncState::notStarted() << "Sync Did Not Start"
                                     << "";
        // While an import runs there is no end to show, so the second line carries its start.
        QTest::newRow("in progress: the start")
            << SyncState::inProgress(at(9, 41)) << "Sync In Progress"
            << "12/14/26 9:41 AM";
        // Two different times show which one is used: 13:05, the end, appears as 1:05 PM, and 9:41
        // must not appear.
        QTest::newRow("succeeded: the end")
            << SyncState::succeeded(at(9, 41), at(13, 5)) << "Sync Successful"
            << "12/14/26 1:05 PM";
        // The error text is handed in but expected in neither line, and the row below without an
        // error gives the same result.
        QTest::newRow("failed: the end, never the error")
            << SyncState::failed(at(9, 41), at(9, 44), QStringLiteral("Quota exceeded"))
            << "Sync Failed"
            << "12/14/26 9:44 AM";
        QTest::newRow("failed without an error")
            << SyncState::failed(at(9, 41), at(9, 44), std::nullopt) << "Sync Failed"
            << "12/14/26 9:44 AM";
    }

    void statusTextFollowsTheImportState()
    {
        QFETCH(SyncState, state);
        QFETCH(QString, title);
        QFETCH(QString, date);
        const SettingsVM::StatusText text = SettingsVM::statusText(state);
        QCOMPARE(text.title, title);
        // Presence is checked before the value is read, since dereferencing an empty optional is
        // undefined.
        QCOMPARE(text.date.has_value(), !date.isEmpty());
        if (text.date)
            QCOMPARE(*text.date, date);

        SettingsVM vm;
        // QML gets the same status as a map. A missing date is a missing key there, not an empty
        // value, so contains() is what tells the two cases apart.
        const QVariantMap forQml = vm.statusTextOf(state);
        QCOMPARE(forQml.value("title").toString(), title);
        QCOMPARE(forQml.contains("date"), !date.isEmpty());
    }

    void cleanInstallShowsTheDefaults()
    {
        SettingsVM vm;
        QCOMPARE(vm.selectedAgeLevel(), QStringLiteral("18+"));
        QVERIFY(vm.hapticsEnabled());
        // The order is part of the check.
        QCOMPARE(vm.ageLevels(), QStringList({"18+", "14-17", "11-13", "4-10"}));
        QVERIFY(!vm.supportViewPresented());
        QVERIFY(!vm.voicesViewPresented());
        QVERIFY(!vm.cloudAccountViewPresented());
        QCOMPARE(vm.versionText(), QStringLiteral("v1.0.0"));
        // The version is read when versionText() is called, so the same view model follows the
        // change.
        QCoreApplication::setApplicationVersion(QString());
        QCOMPARE(vm.versionText(), QStringLiteral("v"));
    }

    void choicesAreStoredAndSurviveARestart()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("owlvana.conf"));
        // Stands for one start of the app: a new preferences object on the same file, with the
        // default registered again and the object put in the registry. Only the file carries
        // anything from one launch to the next.
        auto launch = [&] {
            auto stored = std::make_shared<SettingsPreferences>(file);
            stored->registerDefaults({{PreferenceKeys::hapticFeedback, true}});
            Services::install<Preferences>(stored);
            return stored;
        };

        launch();
        {
            SettingsVM vm;
            QSignalSpy age(&vm, &SettingsVM::selectedAgeLevelChanged);
            QSignalSpy hapticsChanged(&vm, &SettingsVM::hapticsEnabledChanged);
            // Two calls but one signal expected below: "4-10" is in the list of age levels and is
            // stored, while the next value is not and must neither emit nor overwrite it.
            vm.setSelectedAgeLevel(QStringLiteral("4-10"));
            vm.setSelectedAgeLevel(QStringLiteral("99+")); // not a choice: ignored
            vm.setHapticsEnabled(false);
            QCOMPARE(age.size(), 1);
            QCOMPARE(hapticsChanged.size(), 1);
            QCOMPARE(Services::get<Preferences>().value(PreferenceKeys::selectedAgeLevel),
                     QVariant(QStringLiteral("4-10")));

            // Every other screen's haptic tick is silent at once.
            HapticTick::selection();
            // HapticTick is called directly, as other screens would do, to show that the
            // preference silences it without the view model being involved.
            HapticTick::impactMedium();
            HapticTick::success();
            QVERIFY(haptics->played.isEmpty());
        }

        launch()->sync();
        {
            // A new view model on the newly launched preferences. Haptics being off here
            // contradicts the registered default of on, so the value must have come from what was
            // stored.
            SettingsVM vm;
            QCOMPARE(vm.selectedAgeLevel(), QStringLiteral("4-10"));
            QVERIFY(!vm.hapticsEnabled());
            HapticTick::selection();
            QVERIFY(haptics->played.isEmpty());
            // Turned back on so that the third launch can show the tick working again.
            vm.setHapticsEnabled(true);
        }

        launch();
        SettingsVM vm;
        QVERIFY(vm.hapticsEnabled());
        HapticTick::selection();
        // The fake has been recording since init(), so an exact list also proves that none of the
        // earlier silenced ticks were merely delayed.
        QCOMPARE(haptics->played, QList<Haptics::Kind>{Haptics::Kind::Selection});
    }

    void aChangeElsewhereReachesTheScreen()
    {
        SettingsVM vm;
        QSignalSpy hapticsChanged(&vm, &SettingsVM::hapticsEnabledChanged);
        // The write goes past the view model, straight to the preferences. The signal is expected
        // before setValue returns, as the next line compares without waiting.
        preferences->setValue(PreferenceKeys::hapticFeedback, false);
        QCOMPARE(hapticsChanged.size(), 1);
        QVERIFY(!vm.hapticsEnabled());
    }

    void linksComeFromTheDeployment_data()
    {
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("review");
        QTest::addColumn<QString>("privacy");
        QTest::addColumn<QString>("terms");
        QTest::addColumn<QString>("expectedReview");
        QTest::addColumn<bool>("canShare");
        QTest::addColumn<bool>("canOpenPrivacy");
        QTest::addColumn<bool>("canOpenTerms");

        QTest::newRow("none configured") << ""
                                         << ""
                                         << ""
                                         << ""
                                         << "" << false << false << false;
        // With no review link of its own, the app derives one by adding
        // "?mt=8&action=write-review" to the store page.
        QTest::newRow("store page only: review link made from it")
            << "https://store.example/app/owlvana/id100200300"
            << ""
            << ""
            << ""
            << "https://store.example/app/owlvana/id100200300?mt=8&action=write-review" << true
            << false << false;
        // A configured review link wins over the derived one and may use the itms-apps scheme,
        // which a web address would not.
        QTest::newRow("all configured, a store deep link for reviews")
            << "https://store.example/app/id1"
            << "itms-apps://store.example/app/id1?action=write-review"
            << "https://maker.example/privacy"
            << "https://maker.example/terms"
            << "itms-apps://store.example/app/id1?action=write-review" << true << true << true;
        // Each value fails by its scheme or by having none, and a rejected store page must not
        // yield a derived review link either.
        QTest::newRow("values that are not web or store links") << "file:///etc/passwd"
                                                                << "javascript:alert(1)"
                                                                << "not a link"
                                                                << "mailto:someone@maker.example"
                                                                << "" << false << false << false;
    }

    void linksComeFromTheDeployment()
    {
        QFETCH(QString, store);
        QFETCH(QString, review);
        QFETCH(QString, privacy);
        QFETCH(QString, terms);
        QFETCH(QString, expectedReview);
        QFETCH(bool, canShare);
        QFETCH(bool, canOpenPrivacy);
        QFETCH(bool, canOpenTerms);
        qputenv("OWLVANA_STORE_URL", store.toUtf8());
        qputenv("OWLVANA_REVIEW_URL", review.toUtf8());
        qputenv("OWLVANA_PRIVACY_URL", privacy.toUtf8());
        qputenv("OWLVANA_TERMS_URL", terms.toUtf8());

        // The view model is created after the variables are set, so the links are already in place
        // however early it reads them.
        SettingsVM vm;
        QCOMPARE(vm.reviewUrl().toString(), expectedReview);
        QCOMPARE(vm.canReview(), !expectedReview.isEmpty());
        QCOMPARE(vm.canShare(), canShare);
        QCOMPARE(vm.canOpenPrivacyPolicy(), canOpenPrivacy);
        QCOMPARE(vm.canOpenTermsOfUse(), canOpenTerms);

        // The fake opens only the schemes listed in it; without this one the store deep link would
        // be refused and missing from the opened list.
        opener->openableSchemes.insert(QStringLiteral("itms-apps"));
        // All three are called whatever is configured, so a missing link also has to be harmless
        // to open. The expected list is built in the same order because the comparison includes
        // order.
        vm.openReview();
        vm.openPrivacyPolicy();
        vm.openTermsOfUse();
        QList<QUrl> expected;
        if (!expectedReview.isEmpty())
            expected.append(QUrl(expectedReview));
        if (canOpenPrivacy)
            expected.append(QUrl(privacy));
        if (canOpenTerms)
            expected.append(QUrl(terms));
        QCOMPARE(opener->opened, expected);

        vm.copyShareLink();
        // Without a store page nothing may be copied, which leaves the fake pasteboard as init()
        // made it; with one, the address is copied unchanged.
        QCOMPARE(pasteboard->contents.has_value(), canShare);
        if (canShare)
            QCOMPARE(*pasteboard->contents, store);
    }

    void linksMayComeFromThePreferencesFile()
    {
        // init() has unset the environment variables, so this preference is the only possible
        // source of the link. The terms link gets no value from either place and stays
        // unavailable.
        preferences->setValue(QStringLiteral("deployment/privacyPolicyUrl"),
                              QStringLiteral("https://maker.example/privacy"));
        SettingsVM vm;
        QVERIFY(vm.canOpenPrivacyPolicy());
        QVERIFY(!vm.canOpenTermsOfUse());
    }

    void sharingByMailCarriesTheStorePage()
    {
        qputenv("OWLVANA_STORE_URL", "https://store.example/app/owlvana?id=1&lang=en");
        SettingsVM vm;
        vm.mailShareLink();
        QCOMPARE(opener->opened.size(), 1);
        const QUrl mail = opener->opened.constFirst();
        QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
        // Parsing the query and decoding the item does what a mail program does, so the check
        // covers the escaping as well as the text.
        QCOMPARE(QUrlQuery(mail).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
                 QStringLiteral("https://store.example/app/owlvana?id=1&lang=en"));
    }

    void anUnopenableLinkShowsNothing()
    {
        qputenv("OWLVANA_TERMS_URL", "https://maker.example/terms");
        opener->openableSchemes.clear();
        SettingsVM vm;
        // Whether a link can be offered depends on its being configured, not on whether the system
        // has something to open it with.
        QVERIFY(vm.canOpenTermsOfUse());
        vm.openTermsOfUse(); // refused by the system: no crash, no state change
        // The refusal is recorded by the fake, which shows that the request did get as far as the
        // opener.
        QCOMPARE(opener->refused, QList<QUrl>{QUrl("https://maker.example/terms")});
    }

    void screenFollowsSyncAndPreferences()
    {
        // Shared with every other test in the process. The "Sync Did Not Start" check below holds
        // only while no earlier test has posted an event; this is the one test that does, and its
        // final state stays for those that follow.
        SyncMonitor &monitor = SyncMonitor::shared();
        QQmlEngine engine;
        QuickTestSupport::prepareEngine(engine);
        auto window = QuickTestSupport::show(engine, scene);
        QVERIFY(window);
        auto *root = QuickTestSupport::find<QQuickItem>(window.get(), "settings");
        auto *vm = root->property("vm").value<SettingsVM *>();
        QVERIFY(vm);
        auto *cell = QuickTestSupport::find<QQuickItem>(window.get(), "cloudSyncCell");
        QVERIFY(cell);

        // Without links, the rows that need them are disabled; the others are not.
        for (const char *name : {"reviewRow", "shareRow", "privacyPolicyRow", "termsOfUseRow"})
            QVERIFY2(!QuickTestSupport::find<QQuickItem>(window.get(), name)->isEnabled(), name);
        for (const char *name : {"contactUsRow", "voicesRow", "ageLevelRow", "cloudSyncRow"})
            QVERIFY2(QuickTestSupport::find<QQuickItem>(window.get(), name)->isEnabled(), name);
        // Greyed rows say why.
        QVERIFY(QuickTestSupport::find<QQuickItem>(window.get(), "supportFootnote")->isVisible());
        // Matches the version init() sets, this time as it reaches the screen.
        QCOMPARE(QuickTestSupport::find<QQuickItem>(window.get(), "versionText")
                     ->property("text")
                     .toString(),
                 QStringLiteral("v1.0.0"));

        // The sync row: nothing seen yet, then an import running, then done.
        QCOMPARE(cell->property("title").toString(), QStringLiteral("Sync Did Not Start"));
        QCOMPARE(cell->property("subtitle").toString(), QString());
        QCOMPARE(cell->property("image").toString(), symbolName(monitor.summaryStatus()));
        // The network comes up first, because the icon reflects the connection as well as the
        // import, as the later step without a network shows.
        path->update(true);
        // No end date, so the import counts as running and the subtitle shows its start.
        events->post(importEvent(at(9, 41), std::nullopt));
        // The event reaches the cell through the event loop, hence the polling. The title is
        // awaited first; the subtitle can then be compared directly.
        QTRY_COMPARE(cell->property("title").toString(), QStringLiteral("Sync In Progress"));
        QCOMPARE(cell->property("subtitle").toString(), QStringLiteral("12/14/26 9:41 AM"));
        // The summary behind the icon is awaited separately from the title, so the icon is
        // compared only once it has settled.
        QTRY_COMPARE(monitor.summaryStatus(), SyncSummaryStatus::inProgress);
        QCOMPARE(cell->property("image").toString(), QStringLiteral("arrow.clockwise.icloud"));
        QuickTestSupport::screenshot(window.get(), QStringLiteral("settings-light"));

        // The same start with an end makes this the completion of that import, and the subtitle
        // moves from 9:41 to 9:43.
        events->post(importEvent(at(9, 41), at(9, 43), true));
        QTRY_COMPARE(cell->property("title").toString(), QStringLiteral("Sync Successful"));
        QCOMPARE(cell->property("subtitle").toString(), QStringLiteral("12/14/26 9:43 AM"));
        // No network: the icon says so, the title still tells the import.
        path->update(false);
        QTRY_COMPARE(cell->property("image").toString(), QStringLiteral("bolt.horizontal.icloud"));
        QCOMPARE(cell->property("title").toString(), QStringLiteral("Sync Successful"));

        // The haptics switch writes the preference; nothing on this screen plays a haptic.
        QuickTestSupport::click(QuickTestSupport::find<QQuickItem>(window.get(), "hapticsSwitch"));
        QTRY_VERIFY(!vm->hapticsEnabled());
        QCOMPARE(preferences->value(PreferenceKeys::hapticFeedback), QVariant(false));
        // The first click, on the switch, turned haptics off; this one, on the row around it, must
        // turn them on again, so both are working targets for the same choice.
        QuickTestSupport::click(QuickTestSupport::find<QQuickItem>(window.get(), "hapticsRow"));
        QTRY_VERIFY(vm->hapticsEnabled());
        QVERIFY(haptics->played.isEmpty());

        QMetaObject::invokeMethod(root, "setDark", Q_ARG(QVariant, true));
        QuickTestSupport::screenshot(window.get(), QStringLiteral("settings-dark"));
        auto *list = QuickTestSupport::find<QQuickItem>(window.get(), "settingsList");
        // The furthest scroll position is the content height less the visible height, which brings
        // the last rows into the picture.
        list->setProperty("contentY", list->property("contentHeight").toReal() - list->height());
        QuickTestSupport::screenshot(window.get(), QStringLiteral("settings-dark-end"));
        list->setProperty("contentY", 0);
        QMetaObject::invokeMethod(root, "setDark", Q_ARG(QVariant, false));
    }

    void sheetsOpenAndCloseBackToTheList()
    {
        QQmlEngine engine;
        QuickTestSupport::prepareEngine(engine);
        auto window = QuickTestSupport::show(engine, scene);
        QVERIFY(window);
        auto *root = QuickTestSupport::find<QQuickItem>(window.get(), "settings");
        auto *vm = root->property("vm").value<SettingsVM *>();
        auto *voicesSheet = QuickTestSupport::find<QQuickItem>(window.get(), "voicesSheet");
        auto *cloudSheet = QuickTestSupport::find<QQuickItem>(window.get(), "cloudAccountSheet");
        QVERIFY(voicesSheet);
        QVERIFY(cloudSheet);

        QuickTestSupport::click(QuickTestSupport::find<QQuickItem>(window.get(), "voicesRow"));
        QVERIFY(vm->voicesViewPresented());
        // The sheet creates its screen when it opens, so the property is null until then and has
        // to be polled.
        QTRY_VERIFY(voicesSheet->property("screen").value<QQuickItem *>());
        auto *voices = voicesSheet->property("screen").value<QQuickItem *>();
        // Emits the signal a screen sends when it wants to close, without depending on how its own
        // button looks or where it is.
        QMetaObject::invokeMethod(voices, "dismissRequested");
        QVERIFY(!vm->voicesViewPresented());
        QTRY_VERIFY(!voicesSheet->isVisible());
        // Being hidden is not enough: the screen must also be released, so that the next opening
        // starts with a new one.
        QTRY_VERIFY(!voicesSheet->property("screen").value<QQuickItem *>());

        QuickTestSupport::click(scrolledTo(window.get(), "cloudSyncRow"));
        // Read after the scroll to the sync row and compared at the end of the test, once two more
        // sheets have opened and closed over the list.
        const qreal scrolled = QuickTestSupport::find<QQuickItem>(window.get(), "settingsList")
                                   ->property("contentY")
                                   .toReal();
        QVERIFY(vm->cloudAccountViewPresented());
        QTRY_VERIFY(cloudSheet->property("screen").value<QQuickItem *>());
        QMetaObject::invokeMethod(cloudSheet->property("screen").value<QQuickItem *>(),
                                  "dismissRequested");
        QVERIFY(!vm->cloudAccountViewPresented());
        QTRY_VERIFY(!cloudSheet->isVisible());

        auto *supportSheet = QuickTestSupport::find<QQuickItem>(window.get(), "supportSheet");
        // Found without scrolledTo, which might move the list and so spoil the position that the
        // last check compares.
        QuickTestSupport::click(QuickTestSupport::find<QQuickItem>(window.get(), "contactUsRow"));
        QVERIFY(vm->supportViewPresented());
        QTRY_VERIFY(supportSheet->property("screen").value<QQuickItem *>());
        QTest::qWait(300); // the sheet's slide
        QuickTestSupport::screenshot(window.get(), QStringLiteral("settings-support-sheet"));
        // Its own Close button brings the settings back.
        QuickTestSupport::click(QuickTestSupport::findItem(
            supportSheet->property("screen").value<QQuickItem *>(), "closeButton"));
        // This close goes through a real click on the support screen, so the flag is polled here,
        // unlike after the two emitted signals above.
        QTRY_VERIFY(!vm->supportViewPresented());
        QTRY_VERIFY(!supportSheet->isVisible());

        // The list is where the student left it.
        QCOMPARE(QuickTestSupport::find<QQuickItem>(window.get(), "settingsList")
                     ->property("contentY")
                     .toReal(),
                 scrolled);
    }

    // Desktop words: the mirror's section is "Cloud Sync", and a machine without a haptic
    // device gets no haptics switch.
    void desktopWording_data()
    {
        QTest::addColumn<bool>("hapticDevice");
        QTest::newRow("with a haptic device") << true;
        QTest::newRow("without one") << false;
    }

    void desktopWording()
    {
        QFETCH(bool, hapticDevice);
        // Set before the scene is loaded, so the screen is built knowing whether there is a
        // device.
        haptics->device = hapticDevice;
        QQmlEngine engine;
        QuickTestSupport::prepareEngine(engine);
        auto window = QuickTestSupport::show(engine, scene);
        QVERIFY(window);
        QCOMPARE(QuickTestSupport::find<QQuickItem>(window.get(), "hapticsRow")->isVisible(),
                 hapticDevice);
        QVERIFY(QuickTestSupport::findAccessible(window.get(), QStringLiteral("Voices")));
        bool cloudSync = false;
        bool iCloud = false;
        // Walks the whole tree of items level by level: the first item is taken off, looked at,
        // and its children are added at the end.
        QList<QQuickItem *> pending{window->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            const QString text = item->property("text").toString();
            // The expected wording counts only where it is visible, while the unwanted one counts
            // on hidden items too. The latter is case-sensitive and looks at "text" only, so an
            // image name such as "arrow.clockwise.icloud" does not trip it.
            cloudSync = cloudSync || (item->isVisible() && text == QStringLiteral("Cloud Sync"));
            iCloud = iCloud || text.contains(QStringLiteral("iCloud"));
            pending.append(item->childItems());
        }
        QVERIFY(cloudSync);
        QVERIFY(!iCloud);
    }

    void ageMenuStoresTheChoice()
    {
        QQmlEngine engine;
        QuickTestSupport::prepareEngine(engine);
        auto window = QuickTestSupport::show(engine, scene);
        QVERIFY(window);
        auto *root = QuickTestSupport::find<QQuickItem>(window.get(), "settings");
        auto *vm = root->property("vm").value<SettingsVM *>();
        auto *value = QuickTestSupport::find<QQuickItem>(window.get(), "ageLevelValue");
        QCOMPARE(value->property("text").toString(), QStringLiteral("18+"));

        QuickTestSupport::click(QuickTestSupport::find<QQuickItem>(window.get(), "ageLevelRow"));
        QQuickItem *choice = nullptr;
        // The lookup sits inside the macro so that it is repeated on each poll: the entry may not
        // exist until the menu opens, and a height above zero shows that it has been laid out and
        // can be clicked.
        QTRY_VERIFY((choice = QuickTestSupport::find<QQuickItem>(window.get(), "ageLevel_4-10")) &&
                    choice->isVisible() && choice->height() > 0);
        QTest::qWait(300); // the menu's opening transition
        QuickTestSupport::screenshot(window.get(), QStringLiteral("settings-age-menu"));
        QuickTestSupport::click(choice);
        QTRY_COMPARE(vm->selectedAgeLevel(), QStringLiteral("4-10"));
        QCOMPARE(preferences->value(PreferenceKeys::selectedAgeLevel),
                 QVariant(QStringLiteral("4-10")));
        // The row's own value has to follow the stored choice, not just the preference.
        QTRY_COMPARE(value->property("text").toString(), QStringLiteral("4-10"));
    }

    // The settings at a laptop's size, a large monitor's and a narrow window's, light and
    // dark: rows no wider than the reading width and centred, the bar's Close on screen, and
    // a switch takes its click wherever the row has gone.
    void layoutAtEverySize_data() { QuickTestSupport::addSizeAndAppearanceRows(); }

    void layoutAtEverySize()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QQmlEngine engine;
        QuickTestSupport::prepareEngine(engine);
        auto window = QuickTestSupport::show(engine, scene, size);
        QVERIFY(window);
        // The scene's root is the first child of the window's content item.
        QObject *root = window->contentItem()->childItems().value(0);
        QMetaObject::invokeMethod(root, "setDark", Q_ARG(QVariant, dark));
        // Positions are final only after the pending layout has run, so measuring earlier could
        // pick up old geometry.
        QVERIFY(QQuickTest::qWaitForPolish(window.get()));
        QuickTestSupport::screenshotAt(window.get(), QStringLiteral("settings"), size, dark);
        const QRectF windowRect(QPointF(0, 0), QSizeF(size));
        auto *close = QuickTestSupport::find<QQuickItem>(window.get(), "closeButton");
        QVERIFY(close && windowRect.contains(QuickTestSupport::sceneRect(close)));
        for (const char *name : {"modelRow", "rememberConversationRow"}) {
            // Both rows may lie below the visible part at small sizes. They are scrolled into view
            // first, and the layout is awaited again before measuring.
            QQuickItem *row = scrolledTo(window.get(), name);
            QVERIFY2(row, name);
            QVERIFY(QQuickTest::qWaitForPolish(window.get()));
            const QRectF r = QuickTestSupport::sceneRect(row);
            // At most 720 wide, and at least the available width less a margin of 16 on each side,
            // with half a pixel for rounding. A window 360 wide asks for 327.5 or more, and one
            // 1280 wide for 687.5 to 720.
            QVERIFY2(r.width() <= 720 && r.width() >= qMin(size.width(), 720) - 2 * 16 - 0.5,
                     qPrintable(QStringLiteral("%1: %2").arg(name).arg(r.width())));
            // Allows one pixel for rounding: in a window 1280 wide the row's middle must lie
            // between 639 and 641.
            QVERIFY2(qAbs(r.center().x() - size.width() / 2.0) <= 1, name);
            QVERIFY2(windowRect.contains(r), name);
        }
        auto *toggle =
            QuickTestSupport::find<QQuickItem>(window.get(), "rememberConversationSwitch");
        QVERIFY(toggle);
        // The row's title wraps before the switch instead of running under it.
        QQuickItem *title = nullptr;
        // A std::function, because the lambda has to call itself by name. The class check leaves
        // out other items that carry the same words in a "text" property, so the rectangle
        // measured is that of the drawn title.
        const std::function<void(QQuickItem *)> findTitle = [&](QQuickItem *it) {
            if (it->property("text").toString() == QStringLiteral("Remember the Conversation") &&
                it->inherits("QQuickText"))
                title = it;
            for (QQuickItem *child : it->childItems())
                findTitle(child);
        };
        findTitle(scrolledTo(window.get(), "rememberConversationRow"));
        QVERIFY(title);
        QVERIFY2(QuickTestSupport::sceneRect(title).right() <=
                     QuickTestSupport::sceneRect(toggle).left(),
                 qPrintable(QStringLiteral("%1 > %2")
                                .arg(QuickTestSupport::sceneRect(title).right())
                                .arg(QuickTestSupport::sceneRect(toggle).left())));
        // Clicked after the row has been scrolled into view, so this also checks that the switch
        // answers at its new place and not only at its first one.
        QuickTestSupport::click(toggle);
        QTRY_VERIFY(preferences->value(PreferenceKeys::rememberConversation).toBool());
    }

    // The tutoring choices start off; the switch, the row and a screen reader's press on
    // the row each turn one, and only that one, and the preference follows.
    void tutoringSwitchesTurnTheirChoice_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("key");
        QTest::newRow("remember the conversation")
            << "rememberConversation" << PreferenceKeys::rememberConversation;
        QTest::newRow("explain for my age level")
            << "explainForAgeLevel" << PreferenceKeys::explainForAgeLevel;
        QTest::newRow("send the photo with the question")
            << "sendPhotoWithQuestion" << PreferenceKeys::sendPhotoWithQuestion;
    }

    void tutoringSwitchesTurnTheirChoice()
    {
        QFETCH(QString, row);
        QFETCH(QString, key);
        QQmlEngine engine;
        QuickTestSupport::prepareEngine(engine);
        auto window = QuickTestSupport::show(engine, scene);
        QVERIFY(window);
        // The data row holds the common stem: "rememberConversation" gives
        // "rememberConversationRow" here and "rememberConversationSwitch" below. The temporary
        // string behind qPrintable lives until the call is over, which is long enough for the
        // lookup.
        auto *rowItem = scrolledTo(window.get(), qPrintable(row + "Row"));
        auto *switchItem = QuickTestSupport::find<QQuickItem>(window.get(), row + "Switch");
        QVERIFY(rowItem && switchItem);
        QVERIFY(!switchItem->property("checked").toBool());
        // Nothing is stored yet, and a missing value converts to false, which matches the switch
        // being off.
        QVERIFY(!preferences->value(key).toBool());

        const QStringList keys{PreferenceKeys::rememberConversation,
                               PreferenceKeys::explainForAgeLevel,
                               PreferenceKeys::sendPhotoWithQuestion};
        // Checks all three preferences and the switch together. When on is true, only this row's
        // key may be true; when it is false, all three must be, so a switch wired to a neighbour's
        // key fails in either direction.
        const auto onlyThisOneIs = [&](bool on) {
            for (const QString &other : keys) {
                if (preferences->value(other).toBool() != (other == key && on))
                    return false;
            }
            return switchItem->property("checked").toBool() == on;
        };
        QuickTestSupport::click(switchItem);
        QTRY_VERIFY(onlyThisOneIs(true));
        QuickTestSupport::click(rowItem);
        QTRY_VERIFY(onlyThisOneIs(false));
        // A screen reader hears a check box that says whether it is on.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(rowItem);
        // The action interface is what a screen reader presses through; without it the row could
        // be read out but not operated.
        QVERIFY(accessible && accessible->actionInterface());
        QCOMPARE(accessible->role(), QAccessible::CheckBox);
        QVERIFY(accessible->state().checkable);
        QVERIFY(!accessible->state().checked);
        // Goes through the accessibility action and not the mouse, so it proves a third way to the
        // same choice. The choice was turned off by the row click, and this press must turn it on.
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(onlyThisOneIs(true));
        // The published state has to follow too, or a screen reader would go on announcing the box
        // as unchecked.
        QVERIFY(accessible->state().checked);
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
