// The video panel as a Wayland client of a compositor that renders: what it shows, read from the
// compositor's output, and when, by its presentation feedback.

#include "CompositorScreen.h"
#include "VideoPanel.h"

#include <QThread>
#include <QtTest>

namespace {

constexpr QRgb kRed = 0xff0000;
constexpr QRgb kBlue = 0x0000ff;
constexpr QRgb kMagenta = 0xff00ff;

QImage filled(QSize size, QRgb colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(colour));
    return image;
}

} // namespace

class PanelOnCompositorTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void thePictureIsOnTheScreenUntilTheNextFrame();
    void eachPresentationIsToldOnceInTheScreensOrder();

private:
    void present(QRgb colour) {
        panel_->presentVideoFrame(filled(panel_->size(), colour), panel_->rect(), true);
    }
    // The panel's pixels inside its bevel, at the compositor's scale 1.
    qsizetype insideTheBevel() const {
        return qsizetype(panel_->width() - 2) * (panel_->height() - 2);
    }

    QWidget* window_ = nullptr;
    VideoPanel* panel_ = nullptr;
    struct Shown {
        VideoPanel::Layer top;
        std::uint64_t msc;
        VideoPanel::Clock::time_point at;
    };
    QList<Shown> shown_;
};

void PanelOnCompositorTest::init() {
    window_ = new QWidget;
    window_->resize(320, 240);
    panel_ = new VideoPanel(window_);
    panel_->setGeometry(10, 10, 301, 201);
    shown_.clear();
    panel_->setShownObserver([this](VideoPanel::Layer top, std::uint64_t msc, auto at) {
        QVERIFY(QThread::currentThread() == thread());
        shown_.append({top, msc, at});
    });
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    present(kBlue);
    QTRY_VERIFY2(!shown_.isEmpty(), "the compositor never told of a paint shown");
}

void PanelOnCompositorTest::cleanup() {
    delete window_;
    window_ = nullptr;
    panel_ = nullptr;
}

// Over a video that does not run the picture shows at once and stays; the next frame covers it.
void PanelOnCompositorTest::thePictureIsOnTheScreenUntilTheNextFrame() {
    present(kRed);
    panel_->showPicture(filled(QSize(8, 8), kMagenta));
    QTRY_VERIFY(!shown_.isEmpty() && shown_.last().top == VideoPanel::Layer::Picture);
    QImage screen = compositorScreen();
    QVERIFY2(!screen.isNull(), "no screenshot from the compositor");
    QCOMPARE(pixelsOf(screen, kMagenta), insideTheBevel());
    QCOMPARE(panel_->topLayer(), VideoPanel::Layer::Picture);

    present(kBlue);
    QTRY_VERIFY(shown_.last().top == VideoPanel::Layer::Video);
    screen = compositorScreen();
    QVERIFY(!screen.isNull());
    QCOMPARE(pixelsOf(screen, kMagenta), 0);
    QVERIFY(pixelsOf(screen, kBlue) >= insideTheBevel());
}

// A frame that comes while the picture is on its way to the screen follows it: the picture is
// shown, never replaced unseen. Every paint is told once, shown later
// than the one before.
void PanelOnCompositorTest::eachPresentationIsToldOnceInTheScreensOrder() {
    constexpr int kFlashes = 5;
    panel_->setReloadTick(std::chrono::milliseconds(40));
    panel_->setVideoRunning(true);
    int frames = 0;
    QTimer video;
    video.setTimerType(Qt::PreciseTimer);
    connect(&video, &QTimer::timeout, this, [&] {
        present(++frames % 2 ? kRed : kBlue);
        // Loaded just after a frame: it waits for the next and takes its place.
        if (frames % 12 == 6 && frames / 12 < kFlashes)
            panel_->showPicture(filled(QSize(8, 8), kMagenta));
    });
    video.start(40);
    QTRY_VERIFY_WITH_TIMEOUT(frames >= 12 * kFlashes + 6, 15000);
    video.stop();
    QTRY_VERIFY(shown_.last().top == VideoPanel::Layer::Video);

    int pictures = 0;
    for (qsizetype i = 1; i < shown_.size(); ++i) {
        // A headless compositor counts no refreshes: its times tell the order.
        QVERIFY2(shown_[i].at > shown_[i - 1].at, "two paints told for one refresh");
        if (shown_[i].top != VideoPanel::Layer::Picture)
            continue;
        ++pictures;
        QVERIFY2(i + 1 < shown_.size() && shown_[i + 1].top == VideoPanel::Layer::Video,
                 "the picture was not followed by a frame");
    }
    QCOMPARE(pictures, kFlashes);
}

QTEST_MAIN(PanelOnCompositorTest)
#include "tst_panel_on_compositor.moc"
