/*
 * Shows the crop window over a photo in a real Quick window, sends it mouse drags and checks both
 * the resulting state and the pixels on screen. init() builds a fresh scene for each test and
 * keeps a pointer to its CropWindowState; drag() feeds the gestures and grab() reads the picture
 * back. Gestures work only after setCapturedPhoto(true), so tests that expect movement call that
 * first. Positions are in points of a 390 x 844 scene, while grabbed pixels have to be scaled by
 * the device pixel ratio.
 */
#include "fakes/FakeHaptics.h"
#include "fakes/QuestionPhoto.h"
#include "fakes/TestEnvironment.h"
#include "intake/CameraImageItem.h"
#include "intake/CropWindowState.h"
#include "platform/CameraFileSource.h"

#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

// Pulls the statically linked QML plugin into the test program; the import of Owlvana in the scene
// depends on it.
Q_IMPORT_QML_PLUGIN(OwlvanaPlugin)

using QuestionPhoto::Line;

namespace {

// The fixed size gives the default window known numbers: 346 x 173 centred at (195, 378), so x
// 22..368 and y 291.5..464.5. The alias lets C++ reach the state, and the object name lets it find
// the viewfinder.
const char *const scene = R"(
import QtQuick
import Owlvana

Rectangle {
    width: 390
    height: 844
    color: "gray"
    property alias crop: cropState
    CropWindowState { id: cropState }
    CameraImageItem { objectName: "viewfinder"; anchors.fill: parent }
    CropWindow { anchors.fill: parent; crop: cropState }
}
)";

// A phone-sized photo of a worksheet, as the camera shows it.
QImage worksheet()
{
    // Exactly three times 390 x 844, so the photo fills the viewfinder without losing an edge and
    // a photo pixel is a third of a point.
    QImage photo = QuestionPhoto::page(
        QSize(1170, 2532), {Line{"Worksheet 3: Linear equations", {90, 700}, 64},
                            Line{"1. Solve for x: 4x - 9 = 31", {90, 1010}, 60},
                            Line{"2. Solve for y: 2(y + 3) = 18", {90, 1110}, 60},
                            Line{"3. Explain why 0x = 5 has no solution.", {90, 1500}, 52}});
    return photo;
}

// Screenshots go to the build directory if the environment names one, otherwise to the current
// directory.
QString buildDir()
{
    return qEnvironmentVariable("OWLVANA_BUILD_DIR", QDir::currentPath());
}

int brightness(QRgb c)
{
    return (qRed(c) + qGreen(c) + qBlue(c)) / 3;
}

} // namespace

class TestCropWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<QQuickView> view;
    // Belongs to the scene, so it is valid only from init() until cleanup() destroys the view.
    CropWindowState *crop = nullptr;
    std::shared_ptr<FakeHaptics> haptics;

    QImage grab() { return view->grabWindow(); }

    // Moves step by step with 16 ms between events, so the gesture sees a path and not one jump.
    // The list must not be empty, because the release happens at its last point.
    void drag(QPoint from, QList<QPoint> through)
    {
        QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
        for (const QPoint &p : through)
            QTest::mouseMove(view.get(), p, 16);
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, through.last(), 16);
    }

private Q_SLOTS:
    void init()
    {
        TestEnvironment::reset();
        haptics = std::make_shared<FakeHaptics>();
        // Has to come before the scene is created, so that the ticks of the gestures reach this
        // fake.
        Services::install<Haptics>(haptics);
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(view->engine());
        component.setData(scene, QUrl(QStringLiteral("qrc:/tst_cropwindow/Scene.qml")));
        QObject *root = component.create();
        QVERIFY2(root, qPrintable(component.errorString()));
        view->setContent(QUrl(), &component, root);
        crop = root->property("crop").value<CropWindowState *>();
        QVERIFY(crop);
        root->findChild<CameraImageItem *>("viewfinder")->setImage(worksheet());
        // Height before width: setting the width places the default window, which also depends on
        // the height.
        crop->setImageHeight(844);
        crop->setImageWidth(390);
        view->show();
        // Without an exposed window there would be no rendered picture to grab and no reliable
        // delivery of mouse events.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    void cleanup() { view.reset(); }

    void liveWindowIsFixedWhiteAndClear()
    {
        QCOMPARE(crop->focusLocation(), QPointF(195, 378));
        const QImage shot = grab();
        shot.save(buildDir() + "/cropwindow-live.png");
        const qreal dpr = shot.devicePixelRatio();
        // Takes scene points and converts them to pixels of the grabbed image, which is larger
        // than the scene on a high-density display.
        auto at = [&](int x, int y) { return shot.pixel(int(x * dpr), int(y * dpr)); };
        // White paper inside the window, the same paper dimmed to half outside it.
        QVERIFY(brightness(at(40, 320)) > 240);
        // White at half brightness is about 128. The two points lie above the window (250 < 291.5)
        // and below it (500 > 464.5).
        QVERIFY(qAbs(brightness(at(40, 250)) - 128) < 12);
        QVERIFY(qAbs(brightness(at(195, 500)) - 128) < 12);
        // The white outline on the left edge, over the dimmed area just outside it.
        QVERIFY(brightness(at(23, 378)) > 240);
        QVERIFY(!view->rootObject()->findChild<QQuickItem *>("cropHandle")->isVisible());

        // No gestures while the picture is live.
        drag(QPoint(195, 378), {QPoint(205, 378), QPoint(230, 400), QPoint(260, 420)});
        QCOMPARE(crop->focusLocation(), QPointF(195, 378));
    }

    void afterAPhotoTheWindowMovesAndResizes()
    {
        crop->setCapturedPhoto(true);
        // Retries for a while, since the handle may become visible only after the bindings and the
        // scene have caught up.
        QTRY_VERIFY(view->rootObject()->findChild<QQuickItem *>("cropHandle")->isVisible());

        // Shorter than 10 points: nothing.
        drag(QPoint(195, 378), {QPoint(198, 380), QPoint(200, 382)});
        QCOMPARE(crop->focusLocation(), QPointF(195, 378));
        QCOMPARE(haptics->played.size(), 0);

        // A longer drag moves the centre by exactly the finger's travel.
        drag(QPoint(195, 378), {QPoint(183, 378), QPoint(160, 390), QPoint(135, 418)});
        QCOMPARE(crop->focusLocation(), QPointF(135, 418));
        QCOMPARE(haptics->played.size(), 1);

        // The handle: bottom-trailing corner of the window. Each change adds the whole
        // travel so far to the current width.
        const QPointF corner(135 + 346 / 2.0 - 15, 418 + 173 / 2.0 - 15);
        const QPoint handle = corner.toPoint();
        drag(handle, {handle + QPoint(0, 12), handle + QPoint(0, 20)});
        QCOMPARE(crop->focusAreaWidth(), 346.0);
        QCOMPARE(crop->focusAreaHeight(), 173.0 + 12 + 20);
        QCOMPARE(crop->focusLocation(), QPointF(135, 418)); // grows about its centre
        QCOMPARE(haptics->played.size(), 2);

        // Shrinking stops at 75 x 75.
        const QPoint handle2 = QPointF(135 + 346 / 2.0 - 15, 418 + 205 / 2.0 - 15).toPoint();
        drag(handle2, {handle2 - QPoint(150, 150), handle2 - QPoint(300, 300)});
        QCOMPARE(crop->focusAreaWidth(), 75.0);
        QCOMPARE(crop->focusAreaHeight(), 75.0);
    }

    void screenshot()
    {
        view->rootObject()
            ->findChild<CameraImageItem *>("viewfinder")
            ->setImage(CameraFileSource::testPattern());
        crop->setCapturedPhoto(true);
        // Up over the question.
        drag(QPoint(195, 378), {QPoint(195, 366), QPoint(195, 330), QPoint(195, 300)});
        QTRY_VERIFY(view->rootObject()->findChild<QQuickItem *>("cropHandle")->isVisible());
        const QImage shot = grab();
        QVERIFY(shot.save(buildDir() + "/cropwindow-photo-taken.png"));
        const qreal dpr = shot.devicePixelRatio();
        auto at = [&](int x, int y) { return shot.pixel(int(x * dpr), int(y * dpr)); };
        // The hole follows the window: clear inside its new place, dimmed where it was.
        QVERIFY(brightness(at(340, 250)) > 235);
        // y = 440 was inside the window before the drag (down to 464.5) and is below it now, so
        // dimming here shows that the old hole has closed.
        QVERIFY(qAbs(brightness(at(340, 440)) - 123) < 12);
        // The accent outline and the handle in the accent colour.
        const QColor handlePixel =
            QColor(shot.pixel(int((195 + 173 - 6) * dpr), int((300 + 86 - 26) * dpr)));
        QVERIFY2(handlePixel.blue() > handlePixel.green() + 60, qPrintable(handlePixel.name()));
    }
};

QTEST_MAIN(TestCropWindow)
#include "tst_cropwindow.moc"
