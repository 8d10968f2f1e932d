/*
 * Pins down the order in which SettingsPreferences looks for a value: the stored one first, then a
 * registered default, then the fallback passed to the getter. It also checks that values survive a
 * reopen and when the change signal is sent. Each test works on a file in its own temporary
 * directory, so none of them touches real settings or the values of another.
 */
#include "platform/SettingsPreferences.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestPreferences : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void registeredDefaultsNeverOverwriteStoredValues()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.ini"));
        {
            // The inner block destroys this object before the second one opens the file, so the
            // second can only know what was written to disk.
            SettingsPreferences first(path);
            first.registerDefaults({{QStringLiteral("hapticFeedback"), true}});
            QCOMPARE(first.boolValue(QStringLiteral("hapticFeedback")), true);
            first.setValue(QStringLiteral("hapticFeedback"), false);
            first.sync();
        }
        // A later launch registers the same default again: the stored false wins.
        SettingsPreferences second(path);
        second.registerDefaults(
            {{QStringLiteral("hapticFeedback"), true}, {QStringLiteral("appOpenCount"), 0}});
        // The fallbacks differ from the expected results, so a lookup that fell through to them
        // would be noticed: true against the stored false, and -1 against the registered 0.
        QCOMPARE(second.boolValue(QStringLiteral("hapticFeedback"), true), false);
        QCOMPARE(second.intValue(QStringLiteral("appOpenCount"), -1), 0);
        // Registered defaults are not written to the file.
        QVERIFY(!second.hasStoredValue(QStringLiteral("appOpenCount")));
    }

    // The getters must return the number, text and truth value that were set, whatever form the
    // file gives them. "13-17" has to stay a text.
    void valuesSurviveAReopenWithTheirTypes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.ini"));
        {
            SettingsPreferences prefs(path);
            prefs.setValue(QStringLiteral("appOpenCount"), 7);
            prefs.setValue(QStringLiteral("selectedVoiceSpeed"), 0.35);
            prefs.setValue(QStringLiteral("selectedAgeLevel"), QStringLiteral("13-17"));
            prefs.setValue(QStringLiteral("onboardingPresented"), true);
            prefs.sync();
        }
        SettingsPreferences prefs(path);
        QCOMPARE(prefs.intValue(QStringLiteral("appOpenCount")), 7);
        QCOMPARE(prefs.doubleValue(QStringLiteral("selectedVoiceSpeed")), 0.35);
        QCOMPARE(prefs.stringValue(QStringLiteral("selectedAgeLevel")), QStringLiteral("13-17"));
        QCOMPARE(prefs.boolValue(QStringLiteral("onboardingPresented")), true);
    }

    void fallbackWhenNeitherStoredNorRegistered()
    {
        QTemporaryDir dir;
        SettingsPreferences prefs(dir.filePath(QStringLiteral("p.ini")));
        QCOMPARE(prefs.doubleValue(QStringLiteral("selectedVoicePitch"), 1.0), 1.0);
        QCOMPARE(prefs.stringValue(QStringLiteral("selectedVoiceID")), QString());
        // An invalid QVariant is how value() tells a missing key from one that holds an empty
        // value.
        QVERIFY(!prefs.value(QStringLiteral("missing")).isValid());
    }

    // The signal carries the key first and the value now in force second. What counts is that
    // value and not the act of writing: registering a default for an unknown key is a change,
    // while storing the same value as the default is not.
    void changeSignalNamesTheKeyOnlyWhenTheValueChanges()
    {
        QTemporaryDir dir;
        SettingsPreferences prefs(dir.filePath(QStringLiteral("p.ini")));
        QSignalSpy spy(&prefs, &Preferences::changed);
        prefs.registerDefaults({{QStringLiteral("hapticFeedback"), true}});
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("hapticFeedback"));

        prefs.setValue(QStringLiteral("hapticFeedback"), true); // same as the default
        QCOMPARE(spy.count(), 1);
        prefs.setValue(QStringLiteral("hapticFeedback"), false);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(1).toBool(), false);
        prefs.setValue(QStringLiteral("appOpenCount"), 1);
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(2).at(0).toString(), QStringLiteral("appOpenCount"));

        // Removing the stored value falls back to the registered default: a change.
        prefs.remove(QStringLiteral("hapticFeedback"));
        QCOMPARE(spy.count(), 4);
        QCOMPARE(spy.at(3).at(1).toBool(), true);
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
