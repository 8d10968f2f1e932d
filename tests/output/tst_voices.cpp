/*
 * Exercises the voice chooser at two levels: calls made straight on VoicesVM, and clicks and
 * property changes on the VoicesView screen that uses it. Before a test runs, init puts a new
 * speech engine, haptics and link opener into Services, and the members keep hold of those same
 * objects. A test then acts on the model or the screen and reads the outcome from the stored
 * preferences and from what the fakes recorded. The expected section and row numbers follow from
 * one fixed list of eleven voices, so a change to that list shifts many of them.
 */
#include "fakes/FakeHaptics.h"
#include "fakes/FakeSpeechEngine.h"
#include "fakes/FakeUrlOpener.h"
#include "fakes/QuickTestSupport.h"
#include "fakes/TestEnvironment.h"
#include "output/VoicesVM.h"
#include "platform/PreferenceKeys.h"

#include <QQmlExtensionPlugin>
#include <QSignalSpy>
#include <QtTest>

// A statically linked QML plugin is registered only if something references it. Without this line
// the "import Owlvana" in the inline QML below would not resolve in a static build.
Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

namespace {
// Builds the identifier from both language and name, so "Zoe" in "en-US" becomes "fake:en-US:Zoe".
// Several tests spell these identifiers out, as does the object name of a row in the screen test,
// so the format can't change on its own.
SpeechVoice voice(const QString &name, const QString &language)
{
    return {QStringLiteral("fake:") + language + QLatin1Char(':') + name, name, language};
}

// Keeps the order of the sections, so comparing the result with a list checks the sorting as well
// as the contents.
QStringList titles(const QList<VoiceSection> &sections)
{
    QStringList result;
    for (const VoiceSection &section : sections)
        result.append(section.title);
    return result;
}

QStringList names(const VoiceSection &section)
{
    QStringList result;
    for (const SpeechVoice &v : section.voices)
        result.append(v.name);
    return result;
}
} // namespace

class TestVoices : public QObject {
    Q_OBJECT

private:
    // Shared with the code under test: what the view model stores, speaks, plays or opens can be
    // read back through these four pointers.
    std::shared_ptr<MemoryPreferences> m_preferences;
    std::shared_ptr<FakeSpeechEngine> m_engine;
    std::shared_ptr<FakeHaptics> m_haptics;
    std::shared_ptr<FakeUrlOpener> m_opener;

    // Eleven voices in eight languages, in no sorted order so that grouping and sorting have work
    // to do. Three are "en-US" and two "fr-FR"; "alex" is lower-case to show how case affects the
    // order, and "de" has no region, which keeps it apart from "de-DE".
    static QList<SpeechVoice> severalLanguages()
    {
        return {voice(QStringLiteral("Thomas"), QStringLiteral("fr-FR")),
                voice(QStringLiteral("Samantha"), QStringLiteral("en-US")),
                voice(QStringLiteral("Anna"), QStringLiteral("de-DE")),
                voice(QStringLiteral("Amélie"), QStringLiteral("fr-CA")),
                voice(QStringLiteral("alex"), QStringLiteral("en-US")),
                voice(QStringLiteral("Zoe"), QStringLiteral("en-US")),
                voice(QStringLiteral("Kyoko"), QStringLiteral("ja-JP")),
                voice(QStringLiteral("Paulina"), QStringLiteral("es-MX")),
                voice(QStringLiteral("Daniel"), QStringLiteral("en-GB")),
                voice(QStringLiteral("Marie"), QStringLiteral("fr-FR")),
                voice(QStringLiteral("Helena"), QStringLiteral("de"))};
    }

private Q_SLOTS:
    // QtTest calls this before each test function and again before each data row, so no row sees
    // the choices or counters of the one before. The services are in place before a test
    // constructs its VoicesVM.
    void init()
    {
        m_preferences = TestEnvironment::reset();
        m_engine = std::make_shared<FakeSpeechEngine>();
        m_engine->installed = severalLanguages();
        Services::install<SpeechEngine>(m_engine);
        m_haptics = std::make_shared<FakeHaptics>();
        Services::install<Haptics>(m_haptics);
        m_opener = std::make_shared<FakeUrlOpener>();
        Services::install<UrlOpener>(m_opener);
        // Pins the locale so that the results don't depend on the language of the machine running
        // the tests.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }

    // The expected titles are in the language they name, not in the en_US default set by init.
    // Language names that are normally written in lower case, such as "norsk bokmål", must come
    // out with capitals, and a code that can't be resolved must come back unchanged.
    void sectionTitles_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::newRow("English, US") << "en-US"
                                     << "English (United States)";
        QTest::newRow("French, France") << "fr-FR"
                                        << "Français (France)";
        QTest::newRow("French, Canada") << "fr-CA"
                                        << "Français (Canada)";
        QTest::newRow("Spanish, Mexico") << "es-MX"
                                         << "Español (México)";
        QTest::newRow("Japanese") << "ja-JP"
                                  << "日本語 (日本)";
        QTest::newRow("Norwegian: every word capitalised") << "nb-NO"
                                                           << "Norsk Bokmål (Norge)";
        QTest::newRow("no region: language alone") << "de"
                                                   << "Deutsch";
        QTest::newRow("underscore form") << "it_IT"
                                         << "Italiano (Italia)";
        QTest::newRow("unknown language: the code") << "xx-YY"
                                                    << "xx-YY";
    }
    void sectionTitles()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QCOMPARE(VoicesVM::sectionTitle(language), title);
    }

    // The indexes used below follow from the sorted titles: 3 is "English (United States)" and 6
    // is "Français (France)". "Deutsch" comes before "Deutsch (Deutschland)" because a text sorts
    // before any longer text that starts with it.
    void sectionsGroupAndSortByPlainText()
    {
        const auto sections = VoicesVM::buildSections(severalLanguages());
        // Titles in their own languages, ordered by code point, not by the user's language:
        // "日本語" sorts after every Latin title.
        QCOMPARE(titles(sections),
                 (QStringList{"Deutsch", "Deutsch (Deutschland)", "English (United Kingdom)",
                              "English (United States)", "Español (México)", "Français (Canada)",
                              "Français (France)", "日本語 (日本)"}));
        // Names by code point, case-sensitive: upper-case before lower-case.
        QCOMPARE(names(sections.at(3)), (QStringList{"Samantha", "Zoe", "alex"}));
        // The id of a section is the language code and not the title that is shown.
        QCOMPARE(sections.at(3).id, QStringLiteral("en-US"));
        QCOMPARE(names(sections.at(6)), (QStringList{"Marie", "Thomas"}));
    }

    // An empty title list has two meanings here. With empty set to false it means that the titles
    // are not checked, and with empty set to true it means that no section may be left.
    void searchFiltersVoicesAndSections_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("sectionTitles");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("empty");
        QTest::newRow("no search") << "" << QStringList() << 11 << false;
        // "AN" finds Anna, Daniel and Samantha, one in each of three sections. "Français (France)"
        // contains "an" as well but is not expected, so the search must not look at section
        // titles.
        QTest::newRow("name, any case")
            << "AN"
            << QStringList{"Deutsch (Deutschland)", "English (United Kingdom)",
                           "English (United States)"}
            << 3 << false;
        // No name contains "fr", so the three hits, Amélie, Marie and Thomas, come from the codes
        // "fr-CA" and "fr-FR".
        QTest::newRow("language code")
            << "fr" << QStringList{"Français (Canada)", "Français (France)"} << 3 << false;
        QTest::newRow("region code") << "-mx" << QStringList{"Español (México)"} << 1 << false;
        QTest::newRow("nothing matches") << "qqq" << QStringList() << 0 << true;
    }
    void searchFiltersVoicesAndSections()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, sectionTitles);
        QFETCH(int, rows);
        QFETCH(bool, empty);
        VoicesVM model;
        model.appear();
        model.setSearchText(search);
        // Skips the titles for the "no search" row alone; "nothing matches" still compares them
        // with an empty list.
        if (!sectionTitles.isEmpty() || empty)
            QCOMPARE(titles(model.filteredSections()), sectionTitles);
        // The row count equals the number of matching voices, 11 without a search, so section
        // headings and the instructions row must not be counted in it.
        QCOMPARE(model.rows()->rowCount(), rows);
        QCOMPARE(model.showsEmptyState(), empty);
    }

    // The empty state stands for a search that found nothing. Having no voices installed is a
    // different case and must not trigger it.
    void noVoicesShowsNoEmptyState()
    {
        m_engine->installed.clear();
        VoicesVM model;
        model.appear();
        QVERIFY(model.voiceSections().isEmpty());
        QVERIFY(!model.showsEmptyState()); // only the instructions row
    }

    void choosingAVoiceStopsThePreviewAndStoresIt()
    {
        VoicesVM model;
        model.appear();
        // This test has not chosen a voice yet, so this is the one the model starts with.
        QCOMPARE(model.currentVoiceIdentifier(), QStringLiteral("fake:en-US:Samantha"));
        model.togglePreview();
        auto *synthesizer = m_engine->lastSynthesizer();
        QCOMPARE(m_engine->spoken.last().text, VoicesVM::previewSentence);
        QCOMPARE(m_engine->spoken.last().voiceIdentifier, QStringLiteral("fake:en-US:Samantha"));
        // Plays the engine's part by reporting that speech has begun; isSpeaking is checked after
        // that report.
        synthesizer->begin();
        QVERIFY(model.isSpeaking());

        // Attached after the setup, so the single signal expected below can only come from
        // selectVoice.
        QSignalSpy currentChanged(&model, &VoicesVM::currentVoiceIdentifierChanged);
        model.selectVoice(QStringLiteral("fake:fr-FR:Marie"));
        QVERIFY(!model.isSpeaking());
        QCOMPARE(synthesizer->stopCount, 1);
        QCOMPARE(m_preferences->stringValue(PreferenceKeys::selectedVoiceID),
                 QStringLiteral("fake:fr-FR:Marie"));
        QCOMPARE(currentChanged.size(), 1);
        QCOMPARE(m_haptics->played.size(), 1);
        QCOMPARE(m_engine->spoken.size(), 1); // choosing does not play

        // The same model must use the new choice for its next preview, without being rebuilt or
        // told to appear again.
        model.togglePreview();
        QCOMPARE(m_engine->spoken.last().voiceIdentifier, QStringLiteral("fake:fr-FR:Marie"));
        QVERIFY(m_haptics->played.size() == 1); // the preview gives no haptic
    }

    // The pickers work with indexes while the preferences hold numbers: speed index 2 is stored as
    // 0.6 and pitch index 0 as 0.3. With nothing set by the test, both stand at index 1.
    void speedAndPitchPickers()
    {
        VoicesVM model;
        QCOMPARE(model.speedIndex(), 1);
        QCOMPARE(model.pitchIndex(), 1);
        model.setSpeedIndex(2);
        model.setPitchIndex(0);
        QCOMPARE(m_preferences->doubleValue(PreferenceKeys::selectedVoiceSpeed), 0.6);
        QCOMPARE(m_preferences->doubleValue(PreferenceKeys::selectedVoicePitch), 0.3);
        QCOMPARE(model.speedIndex(), 2);
        QCOMPARE(model.pitchIndex(), 0);
        // Written past the model on purpose. The next speedIndex() has to reflect the stored
        // number, and as 0.45 equals none of the choices the result is -1 instead of the nearest
        // index.
        m_preferences->setValue(PreferenceKeys::selectedVoiceSpeed, 0.45);
        QCOMPARE(model.speedIndex(), -1); // a stored number matching no choice
    }

    // Two ways to refresh are told apart: appear() keeps the sections it already has, while
    // syncVoices() asks the engine to reload and rebuilds them.
    void syncVoicesPicksUpNewVoices()
    {
        VoicesVM model;
        model.appear();
        // A language that is not in the list yet, so picking up the voice shows as a ninth
        // section. Another "en-US" voice would leave the count at 8.
        m_engine->installed.append(voice(QStringLiteral("Luca"), QStringLiteral("it-IT")));
        model.appear(); // sections are kept while the screen is open
        QCOMPARE(model.voiceSections().size(), 8);
        model.syncVoices();
        QCOMPARE(model.voiceSections().size(), 9);
        // One reload in total, so neither of the two appear() calls may have caused one.
        QCOMPARE(m_engine->reloadCount, 1);
        QCOMPARE(m_haptics->played.size(), 1);
    }

    void speechSettingsLink()
    {
        VoicesVM model;
        model.openSpeechSettings();
        QVERIFY(m_opener->opened.isEmpty()); // nothing here opens phone settings links
        QCOMPARE(m_opener->refused.size(), 1);
        QCOMPARE(m_opener->refused.first(), QUrl(VoicesVM::speechSettingsUrl));
        // The address has no "//" and no "?", so QUrl treats everything after the scheme as the
        // path, including the part that looks like a query.
        QCOMPARE(m_opener->refused.first().path(),
                 QStringLiteral("root=General&path=ACCESSIBILITY/SPEECH"));
        // The opener now accepts the scheme, and the same call must end up in opened.
        m_opener->openableSchemes.insert(QStringLiteral("app-prefs"));
        model.openSpeechSettings();
        QCOMPARE(m_opener->opened.size(), 1);
    }

    // Both rows run the whole scenario below, so the interaction is checked in either theme and
    // not just the screenshot.
    void screen_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // One long scenario in which the steps build on each other. The preview started by the button
    // goes on through the search and scrolling steps, because the hiding step needs a running
    // preview to stop.
    void screen()
    {
        QFETCH(bool, dark);
        // Stored before the view is created, so the screen has to open with Zoe as its current
        // voice.
        m_preferences->setValue(PreferenceKeys::selectedVoiceID, QStringLiteral("fake:en-US:Zoe"));
        // Declared before the window, so it is destroyed after it: QML items must not outlive
        // their engine.
        QQmlEngine engine;
        QuickTestSupport::prepareEngine(engine);
        auto window = QuickTestSupport::show(engine, QByteArray(R"(
            import QtQuick
            import Owlvana
            VoicesView {
                objectName: "voicesView"
                property int dismissals: 0
                onDismissRequested: dismissals += 1
                function setDark(dark) { Theme.dark = dark }
            }
        )"),
                                             QSize(390, 560));
        QVERIFY(window);
        auto *view = QuickTestSupport::find(window.get(), QStringLiteral("voicesView"));
        QVERIFY(view);
        // The untyped parameter of a QML function is a QVariant to the meta-object system. Passing
        // a plain bool argument would not match the signature and the call would fail at run time.
        QMetaObject::invokeMethod(view, "setDark", Q_ARG(QVariant, dark));
        // The view's own model, not a second one, so the test can both drive the screen through it
        // and watch what the screen does to it.
        auto *model = view->property("vm").value<VoicesVM *>();
        QVERIFY(model);
        // The test never calls appear(), so the view itself must have loaded the sections.
        QCOMPARE(model->voiceSections().size(), 8);

        // The checkmark is on the chosen voice; tapping another moves it.
        QTRY_VERIFY(QuickTestSupport::find(window.get(), QStringLiteral("voice:fake:en-US:Zoe")));
        auto *zoe = QuickTestSupport::find(window.get(), QStringLiteral("voice:fake:en-US:Zoe"));
        QVERIFY(zoe->property("isCurrent").toBool());
        auto *samantha =
            QuickTestSupport::find(window.get(), QStringLiteral("voice:fake:en-US:Samantha"));
        QVERIFY(samantha);
        QVERIFY(!samantha->property("isCurrent").toBool());
        // Waiting until that move is over keeps the rows still for the screenshot and for the
        // click after it.
        QTest::qWait(150); // the list centres the current row 0.1 s after it appears
        QuickTestSupport::screenshot(window.get(), dark ? QStringLiteral("voices_dark")
                                                        : QStringLiteral("voices_light"));

        QuickTestSupport::click(samantha);
        QCOMPARE(m_preferences->stringValue(PreferenceKeys::selectedVoiceID),
                 QStringLiteral("fake:en-US:Samantha"));
        QVERIFY(samantha->property("isCurrent").toBool());
        QVERIFY(!zoe->property("isCurrent").toBool());

        // The preview button speaks and turns into "Stop Preview".
        auto *preview = QuickTestSupport::find(window.get(), QStringLiteral("previewButton"));
        QVERIFY(preview);
        QCOMPARE(preview->property("text").toString(), QStringLiteral("Preview Voice"));
        QuickTestSupport::click(preview);
        // The label is expected to change once speech has been reported as begun, not merely on
        // the click.
        m_engine->lastSynthesizer()->begin();
        QCOMPARE(preview->property("text").toString(), QStringLiteral("Stop Preview"));
        QCOMPARE(preview->property("symbol").toString(), QStringLiteral("stop.fill"));

        // A search without matches shows only the empty state.
        auto *search = QuickTestSupport::find(window.get(), QStringLiteral("searchField"));
        QVERIFY(search);
        // Sets the text on the field itself, so the check also covers the way from the field to
        // the model's search text.
        search->setProperty("text", QStringLiteral("zzz"));
        QVERIFY(model->showsEmptyState());
        QTRY_VERIFY(
            QuickTestSupport::find(window.get(), QStringLiteral("emptyState"))->isVisible());
        QVERIFY(!QuickTestSupport::find(window.get(), QStringLiteral("voiceList"))->isVisible());
        if (!dark)
            QuickTestSupport::screenshot(window.get(), QStringLiteral("voices_empty"));
        // Brings the list back; it is hidden while the empty state shows, and the scrolling below
        // needs it.
        search->setProperty("text", QString());

        // "Download More" brings the instructions row back into view, every time.
        auto *list = QuickTestSupport::find(window.get(), QStringLiteral("voiceList"));
        QVERIFY(list);
        // The second round matters: after the list has been moved away again, the same request
        // must work once more. A flag that is set once and stays set would pass the first round
        // and fail the second.
        for (int round = 0; round < 2; ++round) {
            QMetaObject::invokeMethod(list, "positionViewAtEnd");
            // A ListView may shift its origin while it estimates row heights, so its top is
            // originY and not always 0.
            const qreal origin = list->property("originY").toReal();
            // Makes sure the list has really moved more than 100 pixels from the top. Otherwise
            // the return to the top would prove nothing.
            QVERIFY(list->property("contentY").toReal() > origin + 100);
            model->downloadMore();
            QTRY_COMPARE(list->property("contentY").toReal(), origin);
            QVERIFY(QuickTestSupport::find(window.get(), QStringLiteral("instructionsRow"))
                        ->isVisible());
        }

        // Hiding the screen stops the preview.
        QVERIFY(model->isSpeaking());
        view->setVisible(false);
        QVERIFY(!model->isSpeaking());
        // Showing the view again and starting another preview gives the close button something to
        // stop.
        view->setVisible(true);
        model->togglePreview();
        m_engine->lastSynthesizer()->begin();
        QVERIFY(model->isSpeaking());

        // Close stops the preview and dismisses the screen.
        QuickTestSupport::click(
            QuickTestSupport::find(window.get(), QStringLiteral("closeButton")));
        QVERIFY(!model->isSpeaking());
        QCOMPARE(view->property("dismissals").toInt(), 1);
    }

    void titleMenuScreenshot()
    {
        QQmlEngine engine;
        QuickTestSupport::prepareEngine(engine);
        auto window = QuickTestSupport::show(engine, QByteArray(R"(
            import QtQuick
            import Owlvana
            VoicesView { objectName: "voicesView" }
        )"),
                                             QSize(390, 560));
        QVERIFY(window);
        auto *bar = QuickTestSupport::find(window.get(), QStringLiteral("voicesBar"));
        QVERIFY(bar);
        // Triggers the title by name through the meta-object, so no click position in the bar is
        // needed.
        QMetaObject::invokeMethod(bar, "titleClicked");
        // Looked up as a plain QObject because a Qt Quick Controls popup is not an item itself.
        auto *menu = QuickTestSupport::find<QObject>(window.get(), QStringLiteral("titleMenu"));
        QVERIFY(menu);
        // Waits until the menu reports that it is open, so the screenshot doesn't catch it half
        // way.
        QTRY_VERIFY(menu->property("opened").toBool());
        QuickTestSupport::screenshot(window.get(), QStringLiteral("voices_menu"));
    }
};

// Creates an application object with GUI support, which the Qt Quick windows above need. The
// include after it is there because a Q_OBJECT class defined in a .cpp file needs its generated
// code in the same file.
QTEST_MAIN(TestVoices)
#include "tst_voices.moc"
