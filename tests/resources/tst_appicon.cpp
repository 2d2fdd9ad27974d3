#include "AppIcon.h"

#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <cstdlib>

namespace {

QImage svgAt(int size) {
    QImageReader reader(QStringLiteral(":/icons/orvane.svg"));
    reader.setScaledSize(QSize(size, size));
    return reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage pngAt(int size) {
    return QImage(QStringLiteral(":/icons/orvane-%1.png").arg(size))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Mean absolute difference per channel, 0..255, of two images of one size.
double meanDifference(const QImage& a, const QImage& b) {
    long long sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const uchar*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const uchar*>(b.constScanLine(y));
        for (int i = 0; i < a.width() * 4; ++i) {
            sum += std::abs(pa[i] - pb[i]);
        }
    }
    return double(sum) / (double(a.width()) * a.height() * 4);
}

} // namespace

class TestAppIcon : public QObject {
    Q_OBJECT
private slots:
    void servesRenderedSizes_data();
    void servesRenderedSizes();
    void drawsOtherSizesFromSvg();
    void paintsCentredInRect_data();
    void paintsCentredInRect();
    void renderingsMatchSvg_data();
    void renderingsMatchSvg();
};

void TestAppIcon::servesRenderedSizes_data() {
    QTest::addColumn<int>("size");
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        QTest::newRow(qPrintable(QString::number(size))) << size;
    }
}

// At each size a PNG was rendered for, the icon hands out that PNG unchanged, not a scaled
// neighbour.
void TestAppIcon::servesRenderedSizes() {
    QFETCH(int, size);
    const QIcon icon = appIcon();
    QVERIFY(!icon.isNull());
    QVERIFY(icon.availableSizes().contains(QSize(size, size)));
    const QImage served = icon.pixmap(QSize(size, size))
                              .toImage()
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage png = pngAt(size);
    QVERIFY(!png.isNull());
    QCOMPARE(served, png);
}

// Between and past the rendered sizes the SVG is drawn at the size asked for, not a PNG scaled
// (a pixmap-only icon would also stop at 256).
void TestAppIcon::drawsOtherSizesFromSvg() {
    for (const int size : {24, 512}) {
        const QPixmap drawn = appIcon().pixmap(QSize(size, size));
        QCOMPARE(drawn.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), svgAt(size));
    }
}

void TestAppIcon::paintsCentredInRect_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("normal") << 1.0;
    QTest::newRow("high dpi") << 2.0;
}

// Painted into a wider rectangle, the icon keeps its square centred in it, drawn from the PNG
// of the size it covers on the device, and leaves the rest of the rectangle untouched.
void TestAppIcon::paintsCentredInRect() {
    QFETCH(qreal, ratio);
    const int logical = int(48 / ratio);
    QImage canvas(QSize(96, 48), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    canvas.setDevicePixelRatio(ratio);
    {
        QPainter painter(&canvas);
        appIcon().paint(&painter, QRect(0, 0, 2 * logical, logical));
    }
    canvas.setDevicePixelRatio(1.0);
    QCOMPARE(canvas.copy(24, 0, 48, 48), pngAt(48));
    QImage empty(24, 48, canvas.format());
    empty.fill(Qt::transparent);
    QCOMPARE(canvas.copy(0, 0, 24, 48), empty);
    QCOMPARE(canvas.copy(72, 0, 24, 48), empty);
}

void TestAppIcon::renderingsMatchSvg_data() {
    servesRenderedSizes_data();
}

// The committed PNGs come from render.sh; an SVG edited without rendering again shows here.
// librsvg and Qt antialias edges a little differently, hence a tolerance.
void TestAppIcon::renderingsMatchSvg() {
    QFETCH(int, size);
    const QImage svg = svgAt(size);
    const QImage png = pngAt(size);
    QVERIFY(!svg.isNull());
    QCOMPARE(png.size(), svg.size());
    const double difference = meanDifference(png, svg);
    QVERIFY2(difference < 1.5, qPrintable(QStringLiteral("mean difference %1").arg(difference)));
}

QTEST_MAIN(TestAppIcon)
#include "tst_appicon.moc"
