/*
 * Checks sign-in, sign-out and status of the WebDAV account over in-memory preferences and an
 * in-memory credential store, then the view model of the account sheet on top of them, and last
 * the keychain with its session bus cut off. init() rebuilds preferences, store and account before
 * each test function and data row, so nothing carries over. Answers arrive through callbacks, so
 * the helpers and the QTRY macros run the event loop until one has come.
 */
#include "fakes/MemoryCredentialStore.h"
#include "fakes/TestEnvironment.h"
#include "history/CloudAccountVM.h"
#include "platform/CredentialStore.h"
#include "platform/WebDavCloudAccount.h"

#include <QSignalSpy>
#include <QTest>

// The WebDAV cloud account without a server: addresses, where the password goes, and
// how it fails where no secret service runs.
class TestCloudAccount : public QObject {
    Q_OBJECT
private:
    std::shared_ptr<MemoryPreferences> m_preferences;
    // Shared with the account, so a test can look at the stored secrets or make the store fail
    // underneath it.
    std::shared_ptr<MemoryCredentialStore> m_credentials;
    // Can be replaced within a test to imitate a new launch over the same preferences and store.
    std::unique_ptr<WebDavCloudAccount> m_account;

    // Turns the callback into a return value: the success flag and the error text. If no answer
    // comes within five seconds, the result is a failure reading "timed out", so a test expecting
    // success fails instead of hanging.
    std::pair<bool, QString> signIn(const QUrl &url, const QString &user, const QString &password)
    {
        std::optional<std::pair<bool, QString>> result;
        m_account->signIn(url, user, password, this, [&](bool ok, const QString &error) {
            result = {ok, error};
        });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 5'000))
            return {false, QStringLiteral("timed out")};
        return *result;
    }

    // Waits like signIn(), but up to 20 seconds. A timeout gives CouldNotDetermine, the same
    // status a failing store gives, so a test expecting that status should check the error text
    // too.
    CloudAccount::StatusResult status()
    {
        std::optional<CloudAccount::StatusResult> result;
        m_account->accountStatus(this, [&](const CloudAccount::StatusResult &r) { result = r; });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 20'000))
            return {CloudAccountStatus::CouldNotDetermine, QStringLiteral("timed out")};
        return *result;
    }

private Q_SLOTS:
    void init()
    {
        m_preferences = TestEnvironment::reset();
        // reset() puts another credential store into Services and returns only the preferences.
        // This one is handed straight to the account, and it is the one the tests inspect.
        m_credentials = std::make_shared<MemoryCredentialStore>();
        m_account = std::make_unique<WebDavCloudAccount>(m_preferences, m_credentials);
    }

    // Plain http passes only for this machine: the 127.x addresses, ::1 and localhost. A private
    // LAN address is still another machine and is refused.
    void serverAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://dav.example.org/files/student/" << true;
        QTest::newRow("https with port") << "https://dav.example.org:8443/dav" << true;
        QTest::newRow("http on 127.0.0.1") << "http://127.0.0.1:8080/dav/" << true;
        QTest::newRow("http on another loopback") << "http://127.0.0.2/dav/" << true;
        QTest::newRow("http on ::1") << "http://[::1]:8080/dav/" << true;
        QTest::newRow("http on localhost") << "http://localhost/dav/" << true;
        QTest::newRow("http elsewhere") << "http://dav.example.org/dav/" << false;
        QTest::newRow("http on a LAN address") << "http://192.168.1.10/dav/" << false;
        QTest::newRow("credentials in the URL") << "https://student:pw@dav.example.org/" << false;
        QTest::newRow("ftp") << "ftp://dav.example.org/" << false;
        // The third slash starts the path, so the host is empty.
        QTest::newRow("no host") << "https:///dav/" << false;
        // Without a scheme QUrl takes the whole text as a relative path, leaving scheme and host
        // empty.
        QTest::newRow("not a URL") << "dav.example.org" << false;
    }

    // serverUrlProblem() and signIn() have to agree on each address, and a refused sign-in must
    // leave the account unconfigured. Accepted rows succeed with no server behind them, so signing
    // in must not depend on reaching one.
    void serverAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        QCOMPARE(WebDavCloudAccount::serverUrlProblem(QUrl(url)).isEmpty(), accepted);
        const auto [ok, error] = signIn(QUrl(url), QStringLiteral("student"), QStringLiteral("pw"));
        QCOMPARE(ok, accepted);
        QCOMPARE(error.isEmpty(), accepted);
        QCOMPARE(m_account->isConfigured(), accepted);
    }

    void thePasswordGoesOnlyToTheCredentialStore()
    {
        const QString password = QStringLiteral("app-password-1234");
        QSignalSpy changed(m_account.get(), &CloudAccount::accountChanged);
        QVERIFY(signIn(QUrl("https://dav.example.org/files"), QStringLiteral(" student "), password)
                    .first);
        QCOMPARE(changed.count(), 1);
        // The spaces around the name are trimmed and the address gains a closing slash:
        // ".../files" is kept as ".../files/".
        QCOMPARE(m_account->userName(), QStringLiteral("student"));
        QCOMPARE(m_account->serverUrl(), QUrl("https://dav.example.org/files/"));
        for (const QVariant &value : m_preferences->stored())
            QVERIFY(!value.toString().contains(password));
        QCOMPARE(m_credentials->secrets.size(), 1);
        QCOMPARE(m_credentials->secrets.begin().value(), password);

        // A changed password replaces the stored one and is announced.
        QVERIFY(signIn(QUrl("https://dav.example.org/files/"), QStringLiteral("student"),
                       "new-password")
                    .first);
        // The address now has its slash and so equals the kept one; only the password differs, yet
        // accountChanged must fire again. One secret in the store shows it was overwritten, not
        // added beside the old one.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(m_credentials->secrets.size(), 1);
        QCOMPARE(m_credentials->secrets.begin().value(), QStringLiteral("new-password"));

        // Another account's sign-in removes the previous password.
        QVERIFY(
            signIn(QUrl("https://other.example.org/"), QStringLiteral("student"), "third").first);
        QCOMPARE(m_credentials->secrets.size(), 1);
        QCOMPARE(changed.count(), 3);

        std::optional<bool> signedOut;
        m_account->signOut(this, [&](bool ok, const QString &) { signedOut = ok; });
        // A failing QTRY_VERIFY returns from the test, so the optional is not dereferenced while
        // empty.
        QTRY_VERIFY(signedOut.has_value());
        QVERIFY(*signedOut);
        QCOMPARE(changed.count(), 4);
        QVERIFY(m_credentials->secrets.isEmpty());
        QVERIFY(!m_account->isConfigured());
        QCOMPARE(status().status, CloudAccountStatus::NoAccount);
    }

    // A name of blanks counts as missing, as does an empty password. Neither attempt may leave a
    // secret or a half-configured account behind.
    void missingFieldsAreRefused()
    {
        QVERIFY(!signIn(QUrl("https://dav.example.org/"), QStringLiteral("  "), "pw").first);
        QVERIFY(
            !signIn(QUrl("https://dav.example.org/"), QStringLiteral("student"), QString()).first);
        QVERIFY(m_credentials->secrets.isEmpty());
        QVERIFY(!m_account->isConfigured());
    }

    void withoutASecretServiceTheStatusCannotBeDetermined()
    {
        // Must come while the store still works, since it fills the preferences and the store that
        // the next account object starts from.
        QVERIFY(signIn(QUrl("http://127.0.0.1:9/dav/"), QStringLiteral("student"), "pw").first);
        // A fresh account object (a new launch) has no password in memory.
        m_account = std::make_unique<WebDavCloudAccount>(m_preferences, m_credentials);
        m_credentials->unavailable = true;
        const CloudAccount::StatusResult result = status();
        QCOMPARE(result.status, CloudAccountStatus::CouldNotDetermine);
        QVERIFY(result.error.has_value());
        // The store's own text has to reach the caller, which also rules out the helper's "timed
        // out" result.
        QVERIFY(result.error->contains(MemoryCredentialStore::unavailableError));

        const auto [ok, error] = signIn(QUrl("https://dav.example.org/"), "student", "pw");
        QVERIFY(!ok);
        QVERIFY(error.contains(MemoryCredentialStore::unavailableError));
    }

    // Address and user name are written directly to the preferences, so the store works but holds
    // no entry. That is NoAccount, unlike a store that fails, which gives CouldNotDetermine.
    void aMissingPasswordMeansNoAccount()
    {
        m_preferences->setValue(QLatin1String(WebDavCloudAccount::serverUrlKey),
                                "https://dav.example.org/");
        m_preferences->setValue(QLatin1String(WebDavCloudAccount::userNameKey), "student");
        QCOMPARE(status().status, CloudAccountStatus::NoAccount);
    }

    void theSheetSignsInAndShowsTheStatus()
    {
        auto account = std::make_shared<WebDavCloudAccount>(m_preferences, m_credentials);
        CloudAccountVM vm(account);
        // The first status also arrives asynchronously, so it is waited for.
        QTRY_COMPARE(vm.statusText(), CloudAccountVM::noAccountText);
        QVERIFY(!vm.canSignIn());

        // Plain http to another machine is refused with a message.
        vm.setServerAddress(QStringLiteral("http://dav.example.org/"));
        // Name and password are entered once and serve both sign-ins below. The second one
        // succeeds only if the refusal has left them in place.
        vm.setUserName(QStringLiteral("student"));
        vm.setPassword(QStringLiteral("pw"));
        QVERIFY(vm.canSignIn());
        vm.signIn();
        QTRY_VERIFY(vm.errorPresented());
        QVERIFY(vm.errorMessage().contains(QStringLiteral("https://")));
        QVERIFY(!vm.signedIn());
        vm.setErrorPresented(false);

        // A loopback port where nothing listens: signed in, status undetermined.
        vm.setServerAddress(QStringLiteral("http://127.0.0.1:9/dav"));
        vm.signIn();
        QTRY_VERIFY(vm.signedIn());
        QCOMPARE(vm.password(), QString()); // not kept once handed over
        QCOMPARE(vm.serverAddress(), QStringLiteral("http://127.0.0.1:9/dav/"));
        // The sign-in stands although the server cannot be reached; only the status shows the
        // trouble. The wait is longer than the QTRY default to leave time for the connection to
        // fail.
        QTRY_COMPARE_WITH_TIMEOUT(vm.statusText(), CloudAccountVM::couldNotDetermineText, 20'000);
        QVERIFY(!vm.statusDetail().isEmpty());

        vm.signOut();
        QTRY_VERIFY(!vm.signedIn());
        QTRY_COMPARE(vm.statusText(), CloudAccountVM::noAccountText);
    }

    void theKeychainFailsClearlyWithoutASessionBus()
    {
        // No secret service is reachable here: the keychain must answer with an error,
        // never store the password anywhere else.
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        // Changes the environment of the whole process, so it is set before the keychain is used
        // and put back afterwards.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/owlvana-test-bus");
        KeychainCredentialStore keychain(QStringLiteral("owlvana-test"));
        std::optional<CredentialStore::Result> result;
        keychain.writeSecret(QStringLiteral("probe"), QStringLiteral("pw"), this,
                             [&](const CredentialStore::Result &r) { result = r; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30'000);
        std::optional<CredentialStore::Result> read;
        keychain.readSecret(QStringLiteral("probe"), this,
                            [&](const CredentialStore::Result &r) { read = r; });
        QTRY_VERIFY_WITH_TIMEOUT(read.has_value(), 30'000);
        // qgetenv gives an empty array for an unset variable, so empty is restored by unsetting.
        // This happens before the results are checked, because a failing QVERIFY leaves the
        // function at once.
        if (bus.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
        QVERIFY(!result->ok());
        QVERIFY(!result->error->isEmpty());
        QVERIFY(!read->ok());
        QVERIFY(!read->notFound); // a failure, not an empty keychain
        QVERIFY(!read->secret.has_value());
    }
};

// Runs with a QCoreApplication: an event loop for the queued answers, but no display needed.
QTEST_GUILESS_MAIN(TestCloudAccount)
#include "tst_cloud_account.moc"
