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

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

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

QImage stripes(QSize size, Qt::Orientation orientation) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y,
                           (orientation == Qt::Vertical ? x : y) % 2 ? qRgb(255, 255, 255)
                                                                     : qRgb(0, 0, 0));
    return image;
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

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    MpvDevice::prepareProcess();
    TApplication application(app);
    if (!VideoFixtures::ffmpegAvailable())
        return 1;
    ScaledPanelTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scaled_panel.moc"
