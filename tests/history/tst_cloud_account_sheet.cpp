/*
 * Loads the account sheet's QML into a real window and drives it with key and mouse events through
 * one sign-in and one sign-out. A fake account is installed as the CloudAccount service before the
 * component is created. Typed text has to reach the view model, a click has to reach the fake's
 * connectionValue, and the label and buttons have to follow the status that the test sets by hand.
 * The steps build on one another, so their order matters.
 */
#include "fakes/FakeCloudAccount.h"
#include "fakes/TestEnvironment.h"
#include "history/CloudAccountVM.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// A statically linked QML module needs this reference in the executable, or its types may be
// missing when the sheet is loaded.
Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

// The account sheet on screen (offscreen): fields, buttons and the status follow the
// account.
class TestCloudAccountSheet : public QObject {
    Q_OBJECT
private:
    static void click(QQuickWindow *window, QQuickItem *item)
    {
        // The click is sent to the window, so the item's centre is mapped from item to scene
        // coordinates: a 100 by 40 item at (20, 300) is clicked at (70, 320).
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }

private Q_SLOTS:
    void init() { TestEnvironment::reset(); }

    void signInAndOut()
    {
        auto account = std::make_shared<FakeCloudAccount>();
        account->status = {CloudAccountStatus::NoAccount, std::nullopt};
        Services::install<CloudAccount>(account);

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine,
                                QUrl(QStringLiteral("qrc:/Owlvana/history/CloudAccountSheet.qml")));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *sheet = qobject_cast<QQuickItem *>(object.get());
        QVERIFY(sheet);
        QQuickWindow window;
        window.resize(390, 844);
        // This sets the visual parent only. `object` keeps ownership, and the window, declared
        // later, is destroyed before it.
        sheet->setParentItem(window.contentItem());
        sheet->setSize(QSizeF(390, 844));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto *vm = sheet->property("vm").value<CloudAccountVM *>();
        QVERIFY(vm);
        auto *status = sheet->findChild<QQuickItem *>(QStringLiteral("statusLabel"));
        auto *signInButton = sheet->findChild<QQuickItem *>(QStringLiteral("signInButton"));
        auto *signOutButton = sheet->findChild<QQuickItem *>(QStringLiteral("signOutButton"));
        auto *password = sheet->findChild<QQuickItem *>(QStringLiteral("passwordField"));
        QVERIFY(status && signInButton && signOutButton && password);
        QTRY_COMPARE(status->property("text").toString(), QStringLiteral("No Account"));
        QVERIFY(!signInButton->isEnabled());
        QVERIFY(!signOutButton->isVisible());
        QCOMPARE(password->property("echoMode").toInt(), 2); // TextInput.Password

        // Typing into the fields fills the view model.
        for (const auto &[name, text] :
             {std::pair{"serverField", "https://dav.example.org/dav/"},
              std::pair{"userField", "student"}, std::pair{"passwordField", "app-pw"}}) {
            auto *field = sheet->findChild<QQuickItem *>(QLatin1String(name));
            QVERIFY(field);
            // Keys are sent to the window, which hands them to the item with active focus, so each
            // field needs the focus before its text.
            field->forceActiveFocus();
            for (const char *c = text; *c; ++c)
                QTest::keyClick(&window, *c);
        }
        QCOMPARE(vm->serverAddress(), QStringLiteral("https://dav.example.org/dav/"));
        QCOMPARE(vm->password(), QStringLiteral("app-pw"));
        QTRY_VERIFY(signInButton->isEnabled());

        // Set before the click, so that a status query following the sign-in already finds the
        // account available.
        account->status = {CloudAccountStatus::Available, std::nullopt};
        click(&window, signInButton);
        QTRY_VERIFY(account->connectionValue.has_value());
        QCOMPARE(account->connectionValue->password, QStringLiteral("app-pw"));
        QTRY_COMPARE(status->property("text").toString(), QStringLiteral("Available"));
        // After a sign-in the password no longer stands in the field, and the same button now
        // offers to change it.
        QCOMPARE(password->property("text").toString(), QString());
        QTRY_VERIFY(signOutButton->isVisible());
        QCOMPARE(signInButton->property("text").toString(), QStringLiteral("Change Password"));

        account->status = {CloudAccountStatus::NoAccount, std::nullopt};
        click(&window, signOutButton);
        QTRY_VERIFY(!account->connectionValue.has_value());
        QTRY_COMPARE(status->property("text").toString(), QStringLiteral("No Account"));
        QTRY_VERIFY(!signOutButton->isVisible());
    }
};

QTEST_MAIN(TestCloudAccountSheet)
#include "tst_cloud_account_sheet.moc"
