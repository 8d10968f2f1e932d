/*
 * Checks the arithmetic that turns a focus window on screen into pixels of a photo, and the state
 * object that moves and resizes that window. The CropGeometry tests follow the data along its
 * path: default window, window to image rectangle, rectangle to pixel cut, upright turning, and
 * cropQuestion, which joins these steps. Table-driven tests come in pairs: a _data slot fills the
 * rows and Qt Test runs the slot of the same name once per row. The last test drives
 * CropWindowState through services shared by the whole process, so it resets and installs them
 * before it builds the state.
 */
#include "fakes/FakeHaptics.h"
#include "fakes/TestEnvironment.h"
#include "intake/CameraImageItem.h"
#include "intake/CropGeometry.h"
#include "intake/CropWindowState.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using CropGeometry::FocusArea;

// The class has no data members, so one test can affect another only through the shared Services.
class TestCropGeometry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The default window is 44 points narrower than the viewfinder but at most 600 wide, half as
    // high as it is wide, and centred 44 points above the middle. For 390 x 844 that gives 390 -
    // 44 = 346, 346 / 2 = 173 and a centre at (390 / 2, 844 / 2 - 44) = (195, 378).
    void defaultPlacement_data()
    {
        QTest::addColumn<QSizeF>("viewfinder");
        QTest::addColumn<QSizeF>("window");
        // A FocusArea is placed by its centre, not by its top-left corner.
        QTest::addColumn<QPointF>("centre");
        QTest::newRow("phone 390x844") << QSizeF(390, 844) << QSizeF(346, 173) << QPointF(195, 378);
        // 1024 - 44 = 980 is over the cap, so the width is 600. The height follows the capped
        // width (300), while the centre still follows the viewfinder: 1366 / 2 - 44 = 639.
        QTest::newRow("tablet 1024x1366 capped at 600")
            << QSizeF(1024, 1366) << QSizeF(600, 300) << QPointF(512, 639);
        // The boundary of the cap: 644 - 44 is exactly 600, so the capped and the uncapped formula
        // must agree here.
        QTest::newRow("exactly 644 wide")
            << QSizeF(644, 900) << QSizeF(600, 300) << QPointF(322, 406);
    }
    void defaultPlacement()
    {
        QFETCH(QSizeF, viewfinder);
        QFETCH(QSizeF, window);
        QFETCH(QPointF, centre);
        const FocusArea area =
            CropGeometry::resetFocusArea(viewfinder.width(), viewfinder.height());
        QCOMPARE(QSizeF(area.width, area.height), window);
        QCOMPARE(area.location, centre);
    }

    // The expected rectangles are built around the centres, because the centre of the photo lies
    // under the centre of the viewfinder. A window edge goes to image centre + scale * (edge -
    // viewfinder centre), where scale is image pixels per point. For an aspect-filled photo that
    // scale is the smaller of the width and height ratios: for the phone 4032 / 844 = 4.78, not
    // 3024 / 390 = 7.75.
    void cropRectangle_data()
    {
        QTest::addColumn<QSizeF>("image");
        QTest::addColumn<QSizeF>("viewfinder");
        QTest::addColumn<QRectF>("window");
        QTest::addColumn<QRectF>("expected");
        // The photo is taller relative to the viewfinder: scaled by height, sides cut off.
        const qreal s = 4032.0 / 844.0;
        QTest::newRow("phone, default window")
            << QSizeF(3024, 4032) << QSizeF(390, 844) << QRectF(22, 291.5, 346, 173)
            << QRectF(1512 + s * (22 - 195), 2016 + s * (291.5 - 422), s * 346, s * 173);
        // 1024 / 1366 is a hair narrower than 3 : 4, so this photo too is scaled by height.
        const qreal t = 4032.0 / 1366.0;
        // The two ratios nearly tie: 4032 / 1366 = 2.9517 against 3024 / 1024 = 2.9531. Taking the
        // wrong one shifts the left edge by about 0.4 pixels, which the 1e-6 tolerance of the test
        // still catches.
        QTest::newRow("tablet, default window")
            << QSizeF(3024, 4032) << QSizeF(1024, 1366) << QRectF(212, 489, 600, 300)
            << QRectF(1512 + t * (212 - 512), 2016 + t * (489 - 683), t * 600, t * 300);
        // A viewfinder wider than the photo: scaled by width, top and bottom cut off.
        const qreal u = 3024.0 / 1024.0;
        // Here the width ratio is the smaller one, 2.95 against 4032 / 700 = 5.76, so this row
        // covers the other branch of the scale choice.
        QTest::newRow("landscape viewfinder")
            << QSizeF(3024, 4032) << QSizeF(1024, 700) << QRectF(212, 150, 600, 300)
            << QRectF(1512 + u * (212 - 512), 2016 + u * (150 - 350), u * 600, u * 300);
        // The same window as in the first row, described from its bottom-right corner: 368 - 346 =
        // 22 and 464.5 - 173 = 291.5. The result must therefore equal that of the first row.
        QTest::newRow("negative size is normalised")
            << QSizeF(3024, 4032) << QSizeF(390, 844) << QRectF(368, 464.5, -346, -173)
            << QRectF(1512 + s * (22 - 195), 2016 + s * (291.5 - 422), s * 346, s * 173);
        // Image and viewfinder have the same size, so the scale is 1 and the window comes back
        // unchanged, negative origin included. Limiting it to the photo is the work of cut(), not
        // of cropRect().
        QTest::newRow("window outside the photo is not clamped")
            << QSizeF(100, 200) << QSizeF(100, 200) << QRectF(-50, -20, 40, 10)
            << QRectF(-50, -20, 40, 10);
    }
    void cropRectangle()
    {
        QFETCH(QSizeF, image);
        QFETCH(QSizeF, viewfinder);
        QFETCH(QRectF, window);
        QFETCH(QRectF, expected);
        const QRectF r = CropGeometry::cropRect(image, window, QRectF(QPointF(0, 0), viewfinder));
        // An absolute tolerance is used because the expected value and the result reach the same
        // number by different floating-point steps. On failure the message shows the value that
        // came out.
        QVERIFY2(qAbs(r.x() - expected.x()) < 1e-6, qPrintable(QString::number(r.x())));
        QVERIFY2(qAbs(r.y() - expected.y()) < 1e-6, qPrintable(QString::number(r.y())));
        QVERIFY(qAbs(r.width() - expected.width()) < 1e-6);
        QVERIFY(qAbs(r.height() - expected.height()) < 1e-6);
    }

    // The phone case again with literal numbers, so that a mistake shared by the formula in the
    // table above and the code under test would still show. The scale is 4032 / 844 = 4.77725, so
    // x = 1512 - 173 * 4.77725 = 685.54 and the width is 346 * 4.77725 = 1652.93.
    void workedExampleNumbers()
    {
        const QRectF r = CropGeometry::cropRect(QSizeF(3024, 4032), QRectF(22, 291.5, 346, 173),
                                                QRectF(0, 0, 390, 844));
        QVERIFY(qAbs(r.x() - 685.54) < 0.01);
        QVERIFY(qAbs(r.y() - 1392.57) < 0.01);
        QVERIFY(qAbs(r.width() - 1652.93) < 0.01);
        QVERIFY(qAbs(r.height() - 826.46) < 0.01);
    }

    // The viewfinder draws the photo aspect-filled and centred; the crop rectangle must
    // be exactly the window seen through that placement.
    void cropMatchesWhatTheViewfinderShows_data()
    {
        QTest::addColumn<QSizeF>("image");
        QTest::addColumn<QSizeF>("viewfinder");
        QTest::newRow("portrait photo, phone") << QSizeF(3024, 4032) << QSizeF(390, 844);
        QTest::newRow("portrait photo, tablet") << QSizeF(3024, 4032) << QSizeF(1024, 1366);
        // The photo is much wider than the viewfinder: at 844 points high it is about 1125 points
        // wide, so shown.left() is about -368 and most of the picture lies off screen.
        QTest::newRow("landscape photo, phone") << QSizeF(4032, 3024) << QSizeF(390, 844);
        QTest::newRow("test pattern, wide window") << QSizeF(1080, 1920) << QSizeF(800, 600);
    }
    // Reaches the crop by a second route, through the rectangle in which CameraImageItem places
    // the photo. If drawing and cropping ever used different scales or centring, the user would
    // get other pixels than the ones in the window, and this test would fail.
    void cropMatchesWhatTheViewfinderShows()
    {
        QFETCH(QSizeF, image);
        QFETCH(QSizeF, viewfinder);
        const QRectF bounds(QPointF(0, 0), viewfinder);
        const QRectF shown = CameraImageItem::placement(image, bounds, false);
        // The bounds are shrunk by 0.01 first, since rounding may leave the placed photo a hair
        // short of an edge.
        QVERIFY(shown.contains(bounds.adjusted(0.01, 0.01, -0.01, -0.01))); // fills
        const FocusArea area =
            CropGeometry::resetFocusArea(viewfinder.width(), viewfinder.height());
        const QRectF window = CropGeometry::windowRect(area);
        // Image pixels per point on screen. Dividing the widths is enough because the placement
        // keeps the aspect ratio.
        const qreal s = image.width() / shown.width();
        // A window edge is first measured from the left or top edge of the placed photo, which may
        // be negative, and then scaled. For the landscape photo on the phone: (22 + 367.67) *
        // 3.583 = about 1396.
        const QRectF expected((window.left() - shown.left()) * s, (window.top() - shown.top()) * s,
                              window.width() * s, window.height() * s);
        const QRectF r = CropGeometry::cropRect(image, window, bounds);
        QVERIFY(qAbs(r.x() - expected.x()) < 1e-6);
        QVERIFY(qAbs(r.y() - expected.y()) < 1e-6);
        QVERIFY(qAbs(r.width() - expected.width()) < 1e-6);
        QVERIFY(qAbs(r.height() - expected.height()) < 1e-6);
        // Aspect fit (imported photos) shows the whole image inside the area.
        QVERIFY(bounds.adjusted(-0.01, -0.01, 0.01, 0.01)
                    .contains(CameraImageItem::placement(image, bounds, true)));
    }

    // Left and top are rounded down, right and bottom up, and the result is then intersected with
    // the 3024 x 4032 photo. Partly covered pixels are thus kept, and an intersection without
    // pixels yields a null image.
    void cutRoundsOutwardAndIntersects_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QRect>("pixels"); // null: nothing is cut
        // The right edge is 685.54 + 1652.93 = 2338.47, rounded up to 2339, so the width is 2339 -
        // 685 = 1654. The bottom edge 2219.03 goes to 2220, so the height is 828. Rounding the
        // size alone would give 1653 x 827 and lose the last column and row.
        QTest::newRow("worked example")
            << QRectF(685.54, 1392.57, 1652.93, 826.46) << QRect(685, 1392, 1654, 828);
        QTest::newRow("whole pixels stay") << QRectF(10, 20, 30, 40) << QRect(10, 20, 30, 40);
        // The span -500.5 to 499.5 grows to -501 to 500, and the part from 0 on remains, which is
        // 500 columns.
        QTest::newRow("half outside on the left")
            << QRectF(-500.5, 100, 1000, 50) << QRect(0, 100, 500, 50);
        // The end is cut at the photo's size: 3024 - 2900 = 124 columns and 4032 - 3900 = 132
        // rows.
        QTest::newRow("past the bottom right")
            << QRectF(2900.2, 3900.7, 500, 500) << QRect(2900, 3900, 124, 132);
        QTest::newRow("wholly outside") << QRectF(-600, 100, 500, 50) << QRect();
        // The last column is 3023, so a rectangle starting at 3024 touches the photo without
        // sharing a pixel with it.
        QTest::newRow("beyond the right edge") << QRectF(3024, 0, 10, 10) << QRect();
        QTest::newRow("empty rectangle") << QRectF(100, 100, 0, 0) << QRect();
    }
    void cutRoundsOutwardAndIntersects()
    {
        QFETCH(QRectF, rect);
        QFETCH(QRect, pixels);
        QImage photo(3024, 4032, QImage::Format_RGB32);
        photo.fill(Qt::white);
        // Mark the pixel at the expected top-left corner so the cut's origin is checked.
        if (!pixels.isNull())
            photo.setPixel(pixels.topLeft(), qRgb(255, 0, 0));
        const QImage cut = CropGeometry::cut(photo, rect);
        if (pixels.isNull()) {
            QVERIFY(cut.isNull());
            return;
        }
        QCOMPARE(cut.size(), pixels.size());
        QCOMPARE(cut.pixel(0, 0), qRgb(255, 0, 0));
        // The neighbour must still be white, which shows that the red pixel was copied and not
        // spread by scaling.
        QCOMPARE(cut.pixel(1, 0), qRgb(255, 255, 255));
    }

    // A 3 x 2 image with a distinct colour in every pixel, read upright per orientation tag.
    void orientation_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QSize>("uprightSize");
        QTest::addColumn<QPoint>("whereTopLeftGoes");
        QTest::addColumn<QPoint>("whereTopRightGoes");
        QTest::newRow("1 up") << 1 << QSize(3, 2) << QPoint(0, 0) << QPoint(2, 0);
        QTest::newRow("2 up mirrored") << 2 << QSize(3, 2) << QPoint(2, 0) << QPoint(0, 0);
        QTest::newRow("3 down") << 3 << QSize(3, 2) << QPoint(2, 1) << QPoint(0, 1);
        QTest::newRow("4 down mirrored") << 4 << QSize(3, 2) << QPoint(0, 1) << QPoint(2, 1);
        QTest::newRow("5 left mirrored") << 5 << QSize(2, 3) << QPoint(0, 0) << QPoint(0, 2);
        QTest::newRow("6 right") << 6 << QSize(2, 3) << QPoint(1, 0) << QPoint(1, 2);
        QTest::newRow("7 right mirrored") << 7 << QSize(2, 3) << QPoint(1, 2) << QPoint(1, 0);
        QTest::newRow("8 left") << 8 << QSize(2, 3) << QPoint(0, 2) << QPoint(0, 0);
        // A tag outside 1 to 8 leaves the image as stored, with the same expectations as tag 1.
        QTest::newRow("unknown tag") << 0 << QSize(3, 2) << QPoint(0, 0) << QPoint(2, 0);
    }
    void orientation()
    {
        QFETCH(int, tag);
        QFETCH(QSize, uprightSize);
        QFETCH(QPoint, whereTopLeftGoes);
        QFETCH(QPoint, whereTopRightGoes);
        QImage stored(3, 2, QImage::Format_RGB32);
        stored.fill(Qt::black);
        stored.setPixel(0, 0, qRgb(255, 0, 0));
        stored.setPixel(2, 0, qRgb(0, 255, 0));
        const QImage upright = CropGeometry::fixedOrientation(stored, tag);
        QCOMPARE(upright.size(), uprightSize);
        QCOMPARE(upright.pixel(whereTopLeftGoes), qRgb(255, 0, 0));
        QCOMPARE(upright.pixel(whereTopRightGoes), qRgb(0, 255, 0));
    }

    // The window is cut out of the stored bitmap before it is turned: for every tag and a
    // few windows (inside, across an edge, at a corner) the pixels are those of the turned
    // photo cut the plain way.
    void cutBeforeTurningMatchesTurningFirst()
    {
        QImage stored(37, 23, QImage::Format_RGB32); // odd sizes catch off-by-one mappings
        // Red grows with x and green with y without overflowing (at most 216 and 242), so each
        // pixel has its own colour and a shift by one pixel in any direction shows. Blue would
        // reach 318, hence the modulo.
        for (int y = 0; y < stored.height(); ++y)
            for (int x = 0; x < stored.width(); ++x)
                stored.setPixel(x, y, qRgb(x * 6, y * 11, (x * 7 + y * 3) % 256));
        // Fractional centres bring the outward rounding into play, which must go the right way
        // even when the cut is made in the turned coordinates. Tags 5 to 8 make the upright image
        // 23 x 37, so the second window then crosses its right edge and the fourth lies wholly
        // outside, where both ways must give a null image.
        const QList<FocusArea> windows = {{10, 6, QPointF(12.3, 9.7)},
                                          {30, 8, QPointF(20, 5)},
                                          {12, 12, QPointF(-3, -2)},
                                          {9, 14, QPointF(30, 25)}};
        for (int tag = 1; tag <= 8; ++tag) {
            const QImage upright = CropGeometry::fixedOrientation(stored, tag);
            const QSizeF viewfinder = upright.size(); // one image pixel per point
            for (const FocusArea &window : windows) {
                // The reference result: turn the whole photo, then crop it with the functions
                // tested above.
                const QImage expected = CropGeometry::cut(
                    upright,
                    CropGeometry::cropRect(upright.size(), CropGeometry::windowRect(window),
                                           QRectF(QPointF(0, 0), viewfinder)));
                const QImage cut = CropGeometry::cropQuestion(stored, tag, window, viewfinder);
                QVERIFY2(cut == expected, qPrintable(QStringLiteral("tag %1, window at %2,%3")
                                                         .arg(tag)
                                                         .arg(window.location.x())
                                                         .arg(window.location.y())));
            }
        }
    }

    // A landscape bitmap tagged "right" is shown as portrait; the window refers to what
    // is on screen.
    void cropUsesTheUprightPhoto()
    {
        // Stored 400 x 300 landscape; upright it is 300 x 400 with the mark near the top.
        QImage stored(400, 300, QImage::Format_RGB32);
        stored.fill(Qt::white);
        // The unnamed painter is destroyed at the end of the statement, so painting has finished
        // before the image is read. Tag 6 takes stored (x, y) to (299 - y, x), which turns x
        // 10..29, y 140..159 into upright x 140..159, y 10..29.
        QPainter(&stored).fillRect(QRect(10, 140, 20, 20), Qt::red); // upright: (140..160, 10..30)
        // Centred on the mark: 150 - 10 = 140 and 20 - 10 = 10, so the cut holds just the red
        // square.
        FocusArea area{20, 20, QPointF(150, 20)};
        const QImage cut = CropGeometry::cropQuestion(stored, 6, area, QSizeF(300, 400));
        QCOMPARE(cut.size(), QSize(20, 20));
        QCOMPARE(cut.pixel(10, 10), qRgb(255, 0, 0));
        FocusArea outside{20, 20, QPointF(-100, -100)};
        QVERIFY(CropGeometry::cropQuestion(stored, 6, outside, QSizeF(300, 400)).isNull());
        QVERIFY(CropGeometry::cropQuestion(QImage(), 1, area, QSizeF(300, 400)).isNull());
    }

    // Each axis is worked out on its own: the travel is added, a result below 75 becomes 75, and a
    // result that reaches the viewfinder size is refused, which leaves that axis at its current
    // size.
    void resize_data()
    {
        QTest::addColumn<QSizeF>("current");
        QTest::addColumn<QPointF>("translation");
        QTest::addColumn<QSizeF>("expected");
        QTest::newRow("grows both") << QSizeF(346, 173) << QPointF(20, 30) << QSizeF(366, 203);
        QTest::newRow("shrink stops at 75")
            << QSizeF(346, 173) << QPointF(-300, -150) << QSizeF(75, 75);
        // 346 + 44 = 390 equals the viewfinder width, so the width stays at 346 instead of being
        // limited to a maximum. The height still takes its 10 points.
        QTest::newRow("width reaching the viewfinder width is refused")
            << QSizeF(346, 173) << QPointF(44, 10) << QSizeF(346, 183);
        QTest::newRow("just under the maximum is taken")
            << QSizeF(346, 173) << QPointF(43.5, 0) << QSizeF(389.5, 173);
        QTest::newRow("height reaching the viewfinder height is refused")
            << QSizeF(100, 800) << QPointF(-10, 44) << QSizeF(90, 800);
    }
    void resize()
    {
        QFETCH(QSizeF, current);
        QFETCH(QPointF, translation);
        QFETCH(QSizeF, expected);
        QCOMPARE(CropGeometry::resizedSize(current, translation, QSizeF(390, 844)), expected);
    }

    void stateGesturesOnlyAfterAPhoto()
    {
        TestEnvironment::reset();
        auto haptics = std::make_shared<FakeHaptics>();
        // Installed before the state is built and used, so that its ticks are counted in this
        // fake.
        Services::install<Haptics>(haptics);
        CropWindowState state;
        // The height comes first because the default placement needs it: once the width arrives,
        // the window is placed at 844 / 2 - 44 = 378 with a single change signal.
        state.setImageHeight(844);
        QSignalSpy changed(&state, &CropWindowState::focusAreaChanged);
        state.setImageWidth(390);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(state.focusLocation(), QPointF(195, 378));

        // Live picture: the window stays put.
        state.moveBy(50, 50);
        state.resizeBy(50, 50);
        QCOMPARE(state.focusLocation(), QPointF(195, 378));
        QCOMPARE(state.focusAreaWidth(), 346.0);

        state.setCapturedPhoto(true);
        // One move drag: every change is relative to where the window was at its start.
        state.moveBy(12, 0);
        // The second event replaces the first one: 195 + 30 = 225, not 195 + 12 + 30. The state
        // has to keep the starting place until endMove().
        state.moveBy(30, -20);
        QCOMPARE(state.focusLocation(), QPointF(225, 358));
        QVERIFY(state.moving());
        state.endMove();
        QVERIFY(!state.moving());
        QCOMPARE(haptics->played.count(), 1);
        // The next drag starts from the new place; no bounds.
        state.moveBy(-1000, 0);
        state.endMove();
        QCOMPARE(state.focusLocation(), QPointF(-775, 358));

        // One resize drag moving steadily right: each event adds the whole travel so far.
        state.resizeBy(10, 0);
        state.resizeBy(20, 0);
        QCOMPARE(state.focusAreaWidth(), 346.0 + 10 + 20);
        QCOMPARE(state.focusAreaHeight(), 173.0);
        state.endResize();
        // Two finished moves and one finished resize, with one tick for each.
        QCOMPARE(haptics->played.count(), 3);

        // The preference silences the tick.
        Services::get<Preferences>().setValue(QStringLiteral("hapticFeedback"), false);
        state.moveBy(1, 1);
        state.endMove();
        QCOMPARE(haptics->played.count(), 3);

        // A new width places the window afresh and drops the earlier move and resize: 1024 - 44 is
        // capped at 600.
        state.setImageWidth(1024);
        QCOMPARE(state.focusAreaWidth(), 600.0);
    }
};

QTEST_MAIN(TestCropGeometry)
#include "tst_cropgeometry.moc"
