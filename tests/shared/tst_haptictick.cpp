/*
 * Checks that the haptic calls reach the installed `Haptics` service only while the user's
 * preference allows it, from C++ and from QML. `init` gives each row a new preference store and a
 * new recording fake. The tests then write the preference, trigger ticks and compare what the fake
 * has recorded. That record only grows within a test, so later checks count the earlier ticks too.
 */
#include "fakes/FakeHaptics.h"
#include "fakes/TestEnvironment.h"
#include "platform/PreferenceKeys.h"
#include "shared/HapticTick.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

using Kind = Haptics::Kind;

class TestHapticTick : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<MemoryPreferences> m_preferences;
    std::shared_ptr<FakeHaptics> m_haptics;

    // The order of the calls matters, because the expected list is compared element by element.
    static void playAll()
    {
        HapticTick::selection();
        HapticTick::impactMedium();
        HapticTick::success();
    }

private Q_SLOTS:
    void init()
    {
        m_preferences = TestEnvironment::reset();
        m_haptics = std::make_shared<FakeHaptics>();
        Services::install<Haptics>(m_haptics);
    }

    void everyKindPlaysWhilePreferenceIsOn_data()
    {
        QTest::addColumn<QVariant>("stored");
        // An invalid `QVariant` stands for a preference that was never written; the test then
        // leaves the store alone, so the default decides.
        QTest::newRow("never set (default on)") << QVariant();
        QTest::newRow("set on") << QVariant(true);
    }

    void everyKindPlaysWhilePreferenceIsOn()
    {
        QFETCH(QVariant, stored);
        if (stored.isValid())
            m_preferences->setValue(PreferenceKeys::hapticFeedback, stored);
        playAll();
        QCOMPARE(m_haptics->played,
                 (QList<Kind>{Kind::Selection, Kind::ImpactMedium, Kind::NotificationSuccess}));
    }

    void preferenceOffSilencesEveryKind()
    {
        m_preferences->setValue(PreferenceKeys::hapticFeedback, false);
        playAll();
        QVERIFY(m_haptics->played.isEmpty());

        // The switch takes effect at the next tick, with no restart.
        m_preferences->setValue(PreferenceKeys::hapticFeedback, true);
        HapticTick::selection();
        QCOMPARE(m_haptics->played, QList<Kind>{Kind::Selection});
        // Switching off again must add nothing: the list still holds the single selection from the
        // step before.
        m_preferences->setValue(PreferenceKeys::hapticFeedback, false);
        playAll();
        QCOMPARE(m_haptics->played, QList<Kind>{Kind::Selection});
    }

    void qmlSingletonFollowsThePreference()
    {
        QQmlEngine engine;
        // Lets the engine find the `Owlvana` module among the resources compiled into the program.
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml
            import Owlvana
            QtObject {
                function tickAll() {
                    HapticFeedback.selection()
                    HapticFeedback.impactMedium()
                    HapticFeedback.success()
                }
            }
        )",
                          QUrl(QStringLiteral("qrc:/test/Ticks.qml")));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));

        QMetaObject::invokeMethod(object.get(), "tickAll");
        // Three ticks are recorded while the preference is unset. The second `tickAll` runs with
        // it off, so the total has to stay at 3 and not reach 6.
        QCOMPARE(m_haptics->played.size(), 3);
        m_preferences->setValue(PreferenceKeys::hapticFeedback, false);
        QMetaObject::invokeMethod(object.get(), "tickAll");
        QCOMPARE(m_haptics->played.size(), 3);
    }
};

QTEST_MAIN(TestHapticTick)
#include "tst_haptictick.moc"
