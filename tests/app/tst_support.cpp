/*
 * Checks the support mail from its parts up to the screen: the diagnostic text, the mailto link,
 * the desktop composer with its handler lookup, the view model and the QML page. The view model
 * and screen tests put a fake composer into Services and read the drafts it recorded, so no mail
 * program opens. The support address and the device name come from environment variables, which
 * are put in place before each test. Settings on the fake are made before a view model or a page
 * is created.
 */
#include "app/MailView.h"
#include "app/SupportDiagnostics.h"
#include "app/SupportVM.h"
#include "fakes/FakeMailComposer.h"
#include "fakes/FakeUrlOpener.h"
#include "fakes/QuickTestSupport.h"
#include "fakes/TestEnvironment.h"
#include "platform/MailComposer.h"

#include <QQmlExtensionPlugin>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/utsname.h>

// References the static QML plugin so that the linker keeps it; the "import Owlvana" in screen()
// depends on it.
Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

namespace {
// The .test domain is reserved for testing, so no real mailbox can be behind this address.
const QString kAddress = QStringLiteral("help@owlvana.test");

// Asks the kernel directly, so the expected values fit whatever machine runs the tests.
QString unameField(bool machine)
{
    // Zeroed first, so a failing uname() leaves empty strings rather than random bytes.
    struct utsname info {};
    uname(&info);
    return QString::fromLocal8Bit(machine ? info.machine : info.release);
}
} // namespace

class TestSupport : public QObject {
    Q_OBJECT

private:
    // Shared with Services: the test steers and reads the same object the code under test uses. A
    // new one for each test keeps recorded drafts apart.
    std::shared_ptr<FakeMailComposer> m_composer;

private Q_SLOTS:
    void init()
    {
        TestEnvironment::reset();
        m_composer = std::make_shared<FakeMailComposer>();
        Services::install<MailComposer>(m_composer);
        qputenv("OWLVANA_SUPPORT_EMAIL", kAddress.toUtf8());
        // Set even to an empty value this variable wins over the host's hardware name, and other
        // tests here set it without clearing it.
        qunsetenv("SIMULATOR_MODEL_IDENTIFIER");
        QCoreApplication::setApplicationVersion(QStringLiteral("1.4.2"));
    }
    void cleanup() { qunsetenv("OWLVANA_SUPPORT_EMAIL"); }

    // Spells the text out in full except for the OS version, which differs by host and goes
    // through versionTriple(), itself tested below.
    void bodyIsExactToTheByte()
    {
        qputenv("SIMULATOR_MODEL_IDENTIFIER", "iPhone15,2");
        const QString expected =
            QStringLiteral("\n\n\n\n\n\n\n\n\n\n\n\n"
                           "------------------------------------"
                           "\n\nPlease don't remove the info below for debug purposes:\n\n"
                           "Owlvana Version: 1.4.2"
                           "\nDevice Type: iPhone15,2"
                           "\nOS Version: ") +
            SupportDiagnostics::versionTriple(unameField(false));
        QCOMPARE(SupportDiagnostics::mailBody(QStringLiteral("Owlvana")).toUtf8(),
                 expected.toUtf8());
    }

    void diagnosticValues()
    {
        // The host's hardware identifier unless the simulator variable is set (even empty).
        QCOMPARE(SupportDiagnostics::deviceModelIdentifier(), unameField(true));
        // Set but empty is not the same as unset: the identifier becomes empty and does not fall
        // back to the host's name.
        qputenv("SIMULATOR_MODEL_IDENTIFIER", "");
        QCOMPARE(SupportDiagnostics::deviceModelIdentifier(), QString());
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"))
                    .match(SupportDiagnostics::osVersion())
                    .hasMatch());
        // With no version the label stays and its line simply ends, so the lines below it keep
        // their places.
        QCoreApplication::setApplicationVersion(QString());
        QVERIFY(SupportDiagnostics::mailBody(QStringLiteral("Owlvana"))
                    .contains(QStringLiteral("\nOwlvana Version: \nDevice Type: ")));
    }

    void versionTriples_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<QString>("triple");
        // Reading stops at the dash: "6.1.0-18-amd64" gives 6, 1 and 0, and the package suffix is
        // dropped.
        QTest::newRow("debian kernel") << "6.1.0-18-amd64"
                                       << "6.1.0";
        QTest::newRow("two parts") << "5.15"
                                   << "5.15.0";
        QTest::newRow("one part") << "17"
                                  << "17.0.0";
        QTest::newRow("four parts") << "4.19.250.1"
                                    << "4.19.250";
        // Each part is read as a number, so "06" becomes 6 and "07" becomes 7.
        QTest::newRow("leading zeros") << "06.01.07"
                                       << "6.1.7";
        // Missing parts count as 0, so even an empty release has the three-part form that
        // osVersion() is checked for.
        QTest::newRow("nothing") << ""
                                 << "0.0.0";
    }
    void versionTriples()
    {
        QFETCH(QString, release);
        QFETCH(QString, triple);
        QCOMPARE(SupportDiagnostics::versionTriple(release), triple);
    }

    void buttonsOpenTheMailWithTheirSubject_data()
    {
        QTest::addColumn<int>("topic");
        QTest::addColumn<QString>("subject");
        QTest::newRow("question") << int(SupportVM::Question) << "Owlvana Question";
        QTest::newRow("bug") << int(SupportVM::BugReport) << "Owlvana Bug Report";
        QTest::newRow("feature") << int(SupportVM::FeatureRequest) << "Owlvana Feature Request";
    }
    // Follows one topic through write(), the mail view and the composer. The fake answers at once,
    // so everything is over when write() returns and no waiting is needed.
    void buttonsOpenTheMailWithTheirSubject()
    {
        QFETCH(int, topic);
        QFETCH(QString, subject);
        SupportVM support;
        QVERIFY(support.canSendMail());
        // Must exist before write(), because both changes happen inside that call.
        QSignalSpy presented(&support, &SupportVM::mailViewPresentedChanged);
        support.write(SupportVM::Topic(topic));
        QCOMPARE(support.mailSubject(), subject);
        QCOMPARE(presented.size(), 2); // presented, then closed once the mail is handed over
        QVERIFY(!support.mailViewPresented());
        QCOMPARE(m_composer->composed.size(), 1);
        const MailDraft &draft = m_composer->composed.first();
        QCOMPARE(draft.recipients, QStringList{kAddress});
        QCOMPARE(draft.subject, subject);
        QCOMPARE(draft.body, SupportDiagnostics::mailBody(QStringLiteral("Owlvana")));
        QCOMPARE(support.mailView()->result(), MailView::Result::HandedOver);
    }

    // A composer that refuses still closes the mail view; the reason stays readable in the view's
    // result and error text.
    void composerFailureIsOnlyRecorded()
    {
        m_composer->failWith = QStringLiteral("No mail program could be opened.");
        SupportVM support;
        support.write(SupportVM::BugReport);
        QCOMPARE(support.mailView()->result(), MailView::Result::Failed);
        QCOMPARE(support.mailView()->errorString(), m_composer->failWith);
        QVERIFY(!support.mailViewPresented());
    }

    // Either lack alone is enough to switch mail off, so each row takes away one and leaves the
    // other in place.
    void noMailMeansNoButtons_data()
    {
        QTest::addColumn<bool>("mailProgram");
        QTest::addColumn<QString>("address");
        QTest::newRow("no mail program") << false << kAddress;
        QTest::newRow("no support address") << true << QString();
    }
    void noMailMeansNoButtons()
    {
        QFETCH(bool, mailProgram);
        QFETCH(QString, address);
        m_composer->canSend = mailProgram;
        qputenv("OWLVANA_SUPPORT_EMAIL", address.toUtf8());
        SupportVM support;
        QVERIFY(!support.canSendMail());
        // Calls write() directly, as if a button had been pressed anyway: it must refuse by itself
        // and not rely on the buttons being disabled.
        support.write(SupportVM::Question);
        QVERIFY(m_composer->composed.isEmpty());
        QVERIFY(!support.mailViewPresented());
    }

    void mailtoLinkCarriesTheDraft()
    {
        // The body holds characters that have a meaning in a query. A raw "&" would end the body
        // after "A ", and a raw "%" would start an escape.
        MailDraft draft{{kAddress},
                        QStringLiteral("Owlvana Bug Report"),
                        QStringLiteral("\n\nA & B = 100%?\nDevice Type: x86_64")};
        const QUrl url = MailComposer::mailtoUrl(draft);
        QVERIFY(url.isValid());
        const QByteArray encoded = url.toEncoded();
        QVERIFY2(
            encoded.startsWith("mailto:help@owlvana.test?subject=Owlvana%20Bug%20Report&body="),
            encoded.constData());
        // Each "\n" leaves as %0D%0A, the line break mailto links use, and spaces as %20, because
        // a "+" would be shown as a plus sign.
        QVERIFY(encoded.endsWith(
            "%0D%0A%0D%0AA%20%26%20B%20%3D%20100%25%3F%0D%0ADevice%20Type%3A%20x86_64"));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                 draft.subject);
        // Decoding yields the CRLF pairs of the link, so they are turned back into "\n" before the
        // comparison with the draft.
        QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded)
                     .replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                 draft.body);
    }

    // Uses the real desktop composer over a fake opener: whether mail can be sent follows from
    // whether the opener can open mailto.
    void desktopComposerGoesThroughTheUrlOpener()
    {
        auto opener = std::make_shared<FakeUrlOpener>();
        Services::install<UrlOpener>(opener);
        DesktopMailComposer composer;
        QVERIFY(composer.canSendMail());
        QString error;
        QVERIFY(composer.compose({{kAddress}, QStringLiteral("S"), QStringLiteral("B")}, &error));
        QCOMPARE(opener->opened.size(), 1);
        QCOMPARE(opener->opened.first().scheme(), QStringLiteral("mailto"));

        // The same composer is asked again, which shows that the answer is not remembered from the
        // first call.
        opener->openableSchemes.remove(QStringLiteral("mailto"));
        QVERIFY(!composer.canSendMail());
        QVERIFY(!composer.compose({{kAddress}, QStringLiteral("S"), QStringLiteral("B")}, &error));
        QVERIFY(!error.isEmpty());
    }

    // Builds a private XDG tree and shows the two ways a scheme counts as handled: a desktop entry
    // that lists it, or a default in mimeapps.list.
    void desktopHandlersAreFoundInXdgFolders()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString data = home.filePath(QStringLiteral("data"));
        const QString config = home.filePath(QStringLiteral("config"));
        QDir().mkpath(data + QStringLiteral("/applications"));
        QDir().mkpath(config);
        // The home and the system-wide variables both point into the temporary folder. Otherwise a
        // mail program installed on the host would already be found by the first check.
        qputenv("XDG_DATA_HOME", data.toUtf8());
        qputenv("XDG_DATA_DIRS", data.toUtf8());
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        qputenv("XDG_CONFIG_DIRS", config.toUtf8());
        // In test mode QStandardPaths ignores the XDG home variables and uses its own folders, so
        // the mode is off while they matter and on again at the end.
        QStandardPaths::setTestModeEnabled(false);
        QVERIFY(!UrlSchemeHandlers::isRegistered(QStringLiteral("mailto")));

        QFile entry(data + QStringLiteral("/applications/mailer.desktop"));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Mailer\nExec=mailer %u\n"
                    "MimeType=text/plain;x-scheme-handler/mailto;\n");
        // Closing flushes the buffered text to disk; the lookup reads the file by its path.
        entry.close();
        QVERIFY(UrlSchemeHandlers::isRegistered(QStringLiteral("mailto")));
        QVERIFY(!UrlSchemeHandlers::isRegistered(QStringLiteral("app-prefs")));
        QVERIFY(!UrlSchemeHandlers::isRegistered(QStringLiteral("bad scheme;")));

        QFile list(config + QStringLiteral("/mimeapps.list"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        // No settings.desktop exists in the data folder, so the line in this list is enough by
        // itself.
        list.write("[Default Applications]\nx-scheme-handler/app-prefs=settings.desktop\n");
        list.close();
        QVERIFY(UrlSchemeHandlers::isRegistered(QStringLiteral("app-prefs")));
        QStandardPaths::setTestModeEnabled(true);
    }

    void screen_data()
    {
        QTest::addColumn<bool>("canSend");
        QTest::newRow("mail available") << true;
        QTest::newRow("no mail") << false;
    }
    // Clicks through the real page in both states. The bug button must reach the composer only
    // when mail is available, while closing works either way.
    void screen()
    {
        QFETCH(bool, canSend);
        m_composer->canSend = canSend;
        QQmlEngine engine;
        QuickTestSupport::prepareEngine(engine);
        auto window = QuickTestSupport::show(engine, QByteArray(R"(
            import QtQuick
            import Owlvana
            SupportView {
                objectName: "supportView"
                property int dismissals: 0
                onDismissRequested: dismissals += 1
            }
        )"));
        QVERIFY(window);
        auto *view = QuickTestSupport::find(window.get(), QStringLiteral("supportView"));
        auto *bug = QuickTestSupport::find(window.get(), QStringLiteral("reportBug"));
        QVERIFY(view && bug);
        // Separate names keep the picture of one row from replacing that of the other.
        QuickTestSupport::screenshot(window.get(), canSend ? QStringLiteral("support")
                                                           : QStringLiteral("support_disabled"));
        QuickTestSupport::click(bug);
        if (canSend) {
            QCOMPARE(m_composer->composed.size(), 1);
            QCOMPARE(m_composer->composed.first().subject, QStringLiteral("Owlvana Bug Report"));
        } else {
            QVERIFY(m_composer->composed.isEmpty());
        }
        QuickTestSupport::click(
            QuickTestSupport::find(window.get(), QStringLiteral("closeButton")));
        QCOMPARE(view->property("dismissals").toInt(), 1);
    }
};

// The class is declared in a .cpp file, so the moc output has to be included below it for its
// slots to be known.
QTEST_MAIN(TestSupport)
#include "tst_support.moc"
