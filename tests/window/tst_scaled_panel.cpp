#include "Application.h"
#include "BoundaryMediaHost.h"
#include "DialogDriver.h"
#include "DisplayPathExpected.h"
#include "EngineOptions.h"
#include "ErrorBoxWatcher.h"
#include "MpvDevice.h"
#include "PanelImage.h"
#include "Unit1.h"
#include "VideoFixtures.h"
#include "VideoPanel.h"
#include "WaylandShmOnly.h"
#include "XDisplay.h"
#include "Xcb.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <xcb/xcb.h>

// On a screen scaled by QT_SCALE_FACTOR, the video and the picture are drawn at the screen's
// device pixels: patterns of one device pixel stay one pixel wide instead of being doubled.

namespace {

constexpr int kWaitMs = 5000;

// How many neighbours along the middle row (vertical stripes) or the middle column (horizontal
// ones) differ clearly, `margin` pixels from each end left out: one-pixel stripes shown at
// device pixels differ almost everywhere, stripes resampled or shown at half resolution much
// less often.
double stripeDetail(const QImage& image, Qt::Orientation stripes, int margin) {
    const bool along = stripes == Qt::Vertical;
    const int length = along ? image.width() : image.height();
    const auto at = [&](int i) {
        return qGray(along ? image.pixel(i, image.height() / 2)
                           : image.pixel(image.width() / 2, i));
    };
    int changes = 0;
    for (int i = margin; i < length - margin - 1; ++i)
        if (std::abs(at(i) - at(i + 1)) > 96)
            ++changes;
    return double(changes) / double(length - 2 * margin - 1);
}

// Black and white one device pixel apart: from column to column, from row to row, or both (a
// chequerboard).
enum class Alternates { Columns, Rows, Both };

QImage alternating(QSize size, Alternates along) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int step = along == Alternates::Columns ? x
                             : along == Alternates::Rows  ? y
                                                          : x + y;
            image.setPixel(x, y, step % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    return image;
}

QImage stripes(QSize size, Qt::Orientation orientation) {
    return alternating(size, orientation == Qt::Vertical ? Alternates::Columns : Alternates::Rows);
}

// The rows and the columns of the picture that do not show exactly, each pixel as it is, in an
// image where the picture's top left pixel is at `at`.
struct LinesOff {
    int rows = 0;
    int columns = 0;
    int total() const { return rows + columns; }
};

LinesOff linesOff(const QImage& shown, const QImage& picture, QPoint at) {
    QList<bool> rowOff(picture.height()), columnOff(picture.width());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QPoint p = at + QPoint(x, y);
            if (!shown.rect().contains(p) ||
                (shown.pixel(p) & 0xffffff) != (picture.pixel(x, y) & 0xffffff))
                rowOff[y] = columnOff[x] = true;
        }
    return {int(rowOff.count(true)), int(columnOff.count(true))};
}

// The fewest lines off with the picture where a rectangle whose top left is at `inside`, in
// device pixels and fractional at a fractional scale, begins: rounded either way.
LinesOff fewestLinesOff(const QImage& shown, const QImage& picture, QPointF inside) {
    LinesOff fewest{picture.height(), picture.width()};
    for (int y = int(std::floor(inside.y())); y <= int(std::ceil(inside.y())); ++y)
        for (int x = int(std::floor(inside.x())); x <= int(std::ceil(inside.x())); ++x)
            if (const LinesOff off = linesOff(shown, picture, QPoint(x, y));
                off.total() < fewest.total())
                fewest = off;
    return fewest;
}

} // namespace

class ScaledPanelTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pictureIsScaledAtDevicePixels_data() { stripesBothWays(); }
    void pictureIsScaledAtDevicePixels();
    void videoIsRenderedAtDevicePixels_data() { stripesBothWays(); }
    void videoIsRenderedAtDevicePixels();
    void pictureShowsEveryDevicePixelInsideTheBevel_data();
    void pictureShowsEveryDevicePixelInsideTheBevel();

private:
    static void stripesBothWays() {
        QTest::addColumn<Qt::Orientation>("orientation");
        QTest::newRow("vertical stripes") << Qt::Vertical;
        QTest::newRow("horizontal stripes") << Qt::Horizontal;
    }
    QSize devicePixels(QSize size) const {
        return (QSizeF(size) * form_->Panel1->devicePixelRatioF()).toSize();
    }
    QImage panelImage() const { return ::panelImage(*form_->Panel1); }
    // The main window as the X server shows it, at the screen's pixels; null where it does not
    // answer.
    QImage windowOnScreen(xcb_connection_t* connection, const xcb_screen_t* screen) const;

    QTemporaryDir dir_;
    TForm1* form_ = nullptr;
    ErrorBoxWatcher* boxes_ = nullptr;
};

void ScaledPanelTest::init() {
    QVERIFY(dir_.isValid());
    form_ = new TForm1(std::make_unique<MpvDevice>(boundaryMediaHost(), testEngineOptions()));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    // The panel as designed, an odd number of device pixels wide at 1.25x (871).
    QCOMPARE(form_->Panel1->devicePixelRatioF(),
             qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    QVERIFY(onTheExpectedDisplayPath(*form_->Panel1));
    boxes_ = new ErrorBoxWatcher;
}

void ScaledPanelTest::cleanup() {
    delete boxes_;
    delete form_;
    form_ = nullptr;
}

void ScaledPanelTest::pictureIsScaledAtDevicePixels() {
    QFETCH(Qt::Orientation, orientation);
    const QSize inside = devicePixels(form_->Panel1->rect().adjusted(1, 1, -1, -1).size());
    const QString path = dir_.filePath(QStringLiteral("stripes.bmp"));
    QVERIFY(
        stripes(orientation == Qt::Vertical ? QSize(inside.width(), 8) : QSize(8, inside.height()),
                orientation)
            .save(path, "BMP"));
    acceptNextFileDialog(path);
    form_->findChild<QAction*>("Open25image1")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return form_->Panel1->topLayer() == VideoPanel::Layer::Picture; },
                            3000));
    const QImage image = panelImage();
    QCOMPARE(image.size(), devicePixels(form_->Panel1->size()));
    const int edge = int(std::ceil(form_->Panel1->devicePixelRatioF()));
    const double detail = stripeDetail(image, orientation, edge + 1);
    QVERIFY2(detail > 0.9, qPrintable(QString::number(detail)));
    QCOMPARE(boxes_->boxes().size(), 0);
}

void ScaledPanelTest::videoIsRenderedAtDevicePixels() {
    QFETCH(Qt::Orientation, orientation);
    // A video of the panel's own size in device pixels, which is shown without a resample.
    const QSize panel = devicePixels(form_->Panel1->size());
    const QString path = dir_.filePath(QStringLiteral("stripes.avi"));
    QVERIFY(VideoFixtures::makeClip(
        path,
        {QStringLiteral("nullsrc=s=%1x%2:r=10:d=3,geq=lum='255*mod(%3,2)':cb=128:cr=128")
             .arg(panel.width())
             .arg(panel.height())
             .arg(orientation == Qt::Vertical ? QLatin1Char('X') : QLatin1Char('Y'))},
        {"-c:v", "rawvideo", "-pix_fmt", "bgr24", "-f", "avi"}));
    acceptNextFileDialog(path);
    form_->findChild<QAction*>("Openvideofile1")->trigger();
    QCOMPARE(boxes_->boxes().size(), 0);
    // The software path renders its frames at that size; the OpenGL one draws at the surface's.
    if (!form_->Panel1->videoDrawnBySurface())
        QCOMPARE(form_->MediaPlayer1.device().frame().size(), panel);
    QVERIFY(QTest::qWaitFor([&] { return form_->MediaPlayer1.Position() > 300; }, kWaitMs));
    const QImage image = panelImage();
    QCOMPARE(image.size(), panel);
    const double detail = stripeDetail(image, orientation, 2);
    QVERIFY2(detail > 0.9, qPrintable(QString::number(detail)));
}

QImage ScaledPanelTest::windowOnScreen(xcb_connection_t* connection,
                                       const xcb_screen_t* screen) const {
    const auto origin = reply(xcb_translate_coordinates_reply(
        connection,
        xcb_translate_coordinates(connection, xcb_window_t(form_->winId()), screen->root, 0, 0),
        nullptr));
    if (!origin)
        return {};
    return screenArea(connection, screen->root,
                      QRect(QPoint(origin->dst_x, origin->dst_y), devicePixels(form_->size())));
}

void ScaledPanelTest::pictureShowsEveryDevicePixelInsideTheBevel_data() {
    QTest::addColumn<Alternates>("along");
    QTest::addColumn<bool>("fromTheScreen");
    const struct {
        const char* name;
        Alternates along;
    } patterns[] = {{"columns", Alternates::Columns},
                    {"rows", Alternates::Rows},
                    {"chequerboard", Alternates::Both}};
    for (const auto& pattern : patterns) {
        QTest::addRow("%s, painted", pattern.name) << pattern.along << false;
        QTest::addRow("%s, on screen", pattern.name) << pattern.along << true;
    }
}

// A picture of the device size inside the bevel is shown as it is, without a resample: every
// one of its pixels where the bevel ends, as the panel paints it (read back from the OpenGL
// surface's framebuffer, or grabbed) and as the X server shows it. One line lost or doubled
// anywhere shows as a row or a column off.
void ScaledPanelTest::pictureShowsEveryDevicePixelInsideTheBevel() {
    QFETCH(Alternates, along);
    QFETCH(bool, fromTheScreen);
    VideoPanel& panel = *form_->Panel1;
    const QImage picture =
        alternating(devicePixels(panel.rect().adjusted(1, 1, -1, -1).size()), along);
    const QString path = dir_.filePath(QStringLiteral("alternating.bmp"));
    QVERIFY(picture.save(path, "BMP"));
    acceptNextFileDialog(path);
    form_->findChild<QAction*>("Open25image1")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return panel.topLayer() == VideoPanel::Layer::Picture; }, 3000));
    const QImage painted = panelImage();
    QCOMPARE(painted.size(), devicePixels(panel.size()));
    const qreal ratio = panel.devicePixelRatioF();
    LinesOff off;
    bool exact = false;
    if (!fromTheScreen) {
        off = fewestLinesOff(painted, picture, QPointF(1, 1) * ratio);
        exact = off.total() == 0;
    } else {
        const XDisplay x = connectToX(nullptr);
        QVERIFY(x.connection);
        const QPointF inside = QPointF(panel.mapTo(form_, QPoint(1, 1))) * ratio;
        // Until the server has the window's latest pixels.
        exact = QTest::qWaitFor(
            [&] {
                off = fewestLinesOff(windowOnScreen(x.connection, x.screen), picture, inside);
                return off.total() == 0;
            },
            3000);
        xcb_disconnect(x.connection);
    }
    QVERIFY2(exact, qPrintable(QStringLiteral("%1 of %2 rows and %3 of %4 columns off")
                                   .arg(off.rows)
                                   .arg(picture.height())
                                   .arg(off.columns)
                                   .arg(picture.width())));
    QCOMPARE(boxes_->boxes().size(), 0);
}

int main(int argc, char* argv[]) {
    // As the program starts.
    useShmOnlyOnWayland();
    QApplication app(argc, argv);
    MpvDevice::prepareProcess();
    TApplication application(app);
    if (!VideoFixtures::ffmpegAvailable())
        return 1;
    ScaledPanelTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scaled_panel.moc"
