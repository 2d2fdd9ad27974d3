#include "Application.h"
#include "DialogDriver.h"
#include "EngineOptions.h"
#include "ErrorBoxWatcher.h"
#include "MpvDevice.h"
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

// How many neighbouring columns along the row differ clearly: one-pixel stripes shown at
// device pixels differ almost everywhere, stripes shown at half resolution every other column.
double stripeDetail(const QImage& image, int row, int from, int to) {
    int changes = 0;
    for (int x = from; x < to - 1; ++x) {
        const int a = qGray(image.pixel(x, row));
        const int b = qGray(image.pixel(x + 1, row));
        if (std::abs(a - b) > 96)
            ++changes;
    }
    return double(changes) / double(to - 1 - from);
}

QImage stripes(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return image;
}

} // namespace

class ScaledPanelTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pictureIsScaledAtDevicePixels();
    void videoIsRenderedAtDevicePixels();

private:
    QSize devicePixels(QSize size) const {
        return (QSizeF(size) * form_->Panel1->devicePixelRatioF()).toSize();
    }
    QImage panelImage() const { return form_->Panel1->grab().toImage(); }

    QTemporaryDir dir_;
    TForm1* form_ = nullptr;
    ErrorBoxWatcher* boxes_ = nullptr;
};

void ScaledPanelTest::init() {
    QVERIFY(dir_.isValid());
    form_ = new TForm1(std::make_unique<MpvDevice>(testEngineOptions()));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    // A panel an even number of device pixels wide at each of the scales: an odd width is
    // rendered one column wider and stretched, which one-pixel stripes would show.
    form_->resize(704, form_->height());
    QVERIFY(QTest::qWaitFor([&] { return form_->Panel1->width() == 704; }, kWaitMs));
    QCOMPARE(form_->Panel1->devicePixelRatioF(),
             qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    boxes_ = new ErrorBoxWatcher;
}

void ScaledPanelTest::cleanup() {
    delete boxes_;
    delete form_;
    form_ = nullptr;
}

void ScaledPanelTest::pictureIsScaledAtDevicePixels() {
    const QSize inside = devicePixels(form_->Panel1->rect().adjusted(1, 1, -1, -1).size());
    const QString path = dir_.filePath(QStringLiteral("stripes.bmp"));
    QVERIFY(stripes(QSize(inside.width(), 8)).save(path, "BMP"));
    acceptNextFileDialog(path);
    form_->findChild<QAction*>("Open25image1")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return form_->Panel1->topLayer() == VideoPanel::Layer::Picture; },
                            3000));
    const QImage image = panelImage();
    QCOMPARE(image.size(), devicePixels(form_->Panel1->size()));
    const int edge = int(std::ceil(form_->Panel1->devicePixelRatioF()));
    const double detail =
        stripeDetail(image, image.height() / 2, edge + 1, image.width() - edge - 1);
    QVERIFY2(detail > 0.9, qPrintable(QString::number(detail)));
    QCOMPARE(boxes_->boxes().size(), 0);
}

void ScaledPanelTest::videoIsRenderedAtDevicePixels() {
    const QSize panel = devicePixels(form_->Panel1->size());
    const QString path = dir_.filePath(QStringLiteral("stripes.avi"));
    QVERIFY(VideoFixtures::makeClip(
        path,
        {QStringLiteral("nullsrc=s=%1x16:r=10:d=3,geq=lum='255*mod(X,2)':cb=128:cr=128")
             .arg(panel.width())},
        {"-c:v", "rawvideo", "-pix_fmt", "bgr24", "-f", "avi"}));
    acceptNextFileDialog(path);
    form_->findChild<QAction*>("Openvideofile1")->trigger();
    QCOMPARE(boxes_->boxes().size(), 0);
    QCOMPARE(form_->MediaPlayer1.device().frame().size(), panel);
    QVERIFY(QTest::qWaitFor([&] { return form_->MediaPlayer1.Position() > 300; }, kWaitMs));
    const QImage image = panelImage();
    QCOMPARE(image.size(), panel);
    const double detail = stripeDetail(image, image.height() / 2, 2, image.width() - 2);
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
