/*
 * Checks which of two layers, the video or a picture laid over it, a panel shows as frames and
 * pictures arrive. The tests feed it through presentVideoFrame, showPicture and setVideoRunning,
 * then read topLayer for the choice and grab the panel for the pixels. A grab is also a paint, and
 * a new frame covers a picture only after the picture was painted, so the place of a grab is part
 * of the scenario. Time is read from a member that the tests move by hand, but a wait that no
 * frame ends runs out on a real timer and needs the event loop.
 */
#include "VideoPanel.h"

#include <QApplication>
#include <QSet>
#include <QTest>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// A new QImage holds undefined pixels, so the fill is what gives them a value. RGB32 has no
// transparency, so a colour read back from a shot equals the one passed in.
QImage solid(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A picture of two columns, to see the stretch and the absence of smoothing.
QImage twoColumns() {
    // One pixel for each column, so whatever lies between pure red and pure blue in a shot can
    // only come from the scaling.
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixelColor(0, 0, Qt::red);
    image.setPixelColor(1, 0, Qt::blue);
    return image;
}

QColor at(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

} // namespace

class VideoPanelTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void withoutVideoThePictureShowsAtOnceInsideTheBevel();
    void pictureIsStretchedWithoutSmoothing();
    void whilePlayingThePictureTakesTheNextFramesPlaceForOneFrame();
    void aFlashIsNeverLostBeforeItWasShown();
    void aPictureWaitingForItsFramePaintsNothingUntilThen();
    void stoppingWhileAFlashWaitsShowsItAtOnce();
    void overAStillThePictureShowsAtOnceUntilTheNextFrame();
    void overASlowVideoThePictureWaitsOnlyForAFrameDueWithinATick();
    void framesThatHaveStoppedAreNotWaitedFor();
    void aFrameThatDoesNotComeEndsTheWaitATickAfterItWasDue();
    void atTheStartThePictureWaitsForTheFirstFrames_data();
    void atTheStartThePictureWaitsForTheFirstFrames();
    void firstFramesThatDoNotComeEndTheWaitWhenAStartWouldHaveGivenThem();
    void anOpenedVideosFirstFrameCoversAPictureLeftOverTheFace();
    void aResizeRedrawsThePictureAtTheNewSize();
    void anEmptyPictureDrawsNothing();
    void videoFillsItsDisplayRectangle();

private:
    // The video runs at 25 frames a second: a few frames 40 ms apart, the last 10 ms ago.
    void runAt25Fps(QColor colour);
    // The last argument tells a new frame from a redraw of the one already there: tests that need
    // a redraw call presentVideoFrame themselves with false. The clock does not move here, so a
    // caller that wants a gap between frames has to step it first.
    void newFrame(QColor colour) {
        panel->presentVideoFrame(solid(panel->size(), colour), panel->rect(), true);
    }

    // Owned by the test: made in init, deleted in cleanup, so no layer or frame timing carries
    // over from one test to the next.
    VideoPanel* panel = nullptr;
    // The layers in the order they were painted, not in the order they were handed over: frames
    // that follow each other without a paint between them leave a single entry.
    QList<VideoPanel::Layer> presented;
    // What the panel takes for the present time. It is not set back between tests, which is
    // harmless as long as they rely on differences alone, so a new test should not expect the one
    // hour it starts with.
    VideoPanel::Clock::time_point now = VideoPanel::Clock::time_point(1h);
};

// Runs before each test, and before each row of a test with data. The observer, the tick and the
// clock have to be in place before the first frame, as what the tests expect is reckoned from a 40
// ms tick and the hand-moved clock.
void VideoPanelTest::init() {
    panel = new VideoPanel;
    panel->resize(100, 60);
    // Shown, so that a resize reaches the panel at once as it does in the window.
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    // The list belongs to the test object, which serves all tests, so it still holds the paints of
    // the previous one.
    presented.clear();
    panel->setPresentObserver([this](VideoPanel::Layer layer, auto) { presented.append(layer); });
    panel->setReloadTick(40ms);
    panel->setClock([this] { return now; });
}

// Three frames give two gaps of 40 ms, from which the panel can tell the pace. Nothing is painted
// here, so a test that counts paints finds one for all three.
void VideoPanelTest::runAt25Fps(QColor colour) {
    panel->setVideoRunning(true);
    for (int i = 0; i < 3; ++i) {
        now += 40ms;
        newFrame(colour);
    }
    // With the last frame 10 ms old, the next is due in 30 ms, which is within the 40 ms tick: a
    // picture shown now waits for it.
    now += 10ms;
}

void VideoPanelTest::cleanup() {
    delete panel;
}

void VideoPanelTest::withoutVideoThePictureShowsAtOnceInsideTheBevel() {
    // The middle of the empty panel, read before the picture comes, to prove that the green seen
    // later is the picture's and not the panel's own.
    const QColor face = panel->grab().toImage().pixelColor(50, 30);
    panel->showPicture(solid({8, 8}, Qt::green));
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Picture);
    const QImage shot = panel->grab().toImage();
    // The bevel is one pixel wide: on a panel of 100 by 60 the picture reaches from 1,1 to 98,58,
    // while 0,0 and 99,59 keep the bevel's colour.
    QCOMPARE(at(shot, 1, 1), QColor(Qt::green));
    QCOMPARE(at(shot, 98, 58), QColor(Qt::green));
    QVERIFY(at(shot, 0, 0) != QColor(Qt::green));
    QVERIFY(at(shot, 99, 59) != QColor(Qt::green));
    QVERIFY(face != QColor(Qt::green));
    QCOMPARE(presented.last(), VideoPanel::Layer::Picture);
}

void VideoPanelTest::pictureIsStretchedWithoutSmoothing() {
    panel->showPicture(twoColumns());
    const QImage shot = panel->grab().toImage();
    QSet<QRgb> colours;
    // From 1 to 98, to leave the bevel out. Smoothing would add mixed colours where the columns
    // meet, and the set would then hold more than two.
    for (int x = 1; x < 99; ++x)
        colours.insert(shot.pixel(x, 30));
    QCOMPARE(colours, (QSet<QRgb>{QColor(Qt::red).rgb(), QColor(Qt::blue).rgb()}));
    QCOMPARE(at(shot, 1, 30), QColor(Qt::red));
    // The 98 pixels inside the bevel are split in halves of 49: red from 1 to 49, blue from 50 to
    // 98.
    QCOMPARE(at(shot, 48, 1), QColor(Qt::red));
    QCOMPARE(at(shot, 50, 58), QColor(Qt::blue));
    QCOMPARE(at(shot, 98, 30), QColor(Qt::blue));
}

void VideoPanelTest::whilePlayingThePictureTakesTheNextFramesPlaceForOneFrame() {
    const QRect all = panel->rect();
    runAt25Fps(Qt::white);
    // Paints the white frame, the first of the four entries compared at the end. Each further
    // entry comes from one of the later grabs, so adding or dropping a grab changes that list.
    panel->grab();
    panel->showPicture(solid({4, 4}, Qt::green));
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Video);
    QCOMPARE(at(panel->grab().toImage(), 50, 30), QColor(Qt::white));

    // The picture takes the place of this frame: the gray is handed over but does not get painted.
    panel->presentVideoFrame(solid(all.size(), Qt::gray), all, true);
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Picture);
    QCOMPARE(at(panel->grab().toImage(), 50, 30), QColor(Qt::green));
    // A redraw of the same frame at another size is no new frame.
    panel->presentVideoFrame(solid(all.size(), Qt::gray), all, false);
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Picture);

    panel->presentVideoFrame(solid(all.size(), Qt::black), all, true);
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Video);
    QCOMPARE(at(panel->grab().toImage(), 50, 30), QColor(Qt::black));
    QCOMPARE(presented,
             (QList<VideoPanel::Layer>{VideoPanel::Layer::Video, VideoPanel::Layer::Video,
                                       VideoPanel::Layer::Picture, VideoPanel::Layer::Video}));
}

// The paints the event loop brings, after each step: a paint of the frame already shown would
// reach the screen as a frame of its own.
void VideoPanelTest::aPictureWaitingForItsFramePaintsNothingUntilThen() {
    // The frames only ask for a paint, and the event loop merges these requests, so the three of
    // them show up as one entry. It is taken off the list, so that what follows is counted alone.
    runAt25Fps(Qt::white);
    QCoreApplication::processEvents();
    QCOMPARE(presented, QList<VideoPanel::Layer>{VideoPanel::Layer::Video});
    presented.clear();
    panel->showPicture(solid({4, 4}, Qt::green));
    QCoreApplication::processEvents();
    QCOMPARE(presented, QList<VideoPanel::Layer>{});
    newFrame(Qt::gray);
    QCoreApplication::processEvents();
    QCOMPARE(presented, QList<VideoPanel::Layer>{VideoPanel::Layer::Picture});
    newFrame(Qt::black);
    QCoreApplication::processEvents();
    QCOMPARE(presented,
             (QList<VideoPanel::Layer>{VideoPanel::Layer::Picture, VideoPanel::Layer::Video}));
}

void VideoPanelTest::aFlashIsNeverLostBeforeItWasShown() {
    const QRect all = panel->rect();
    runAt25Fps(Qt::white);
    panel->showPicture(solid({4, 4}, Qt::green));
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Video);
    // This frame makes the picture the top layer, but with no grab and no event loop run it is not
    // painted yet.
    panel->presentVideoFrame(solid(all.size(), Qt::gray), all, true);
    // The next frame comes before the picture was painted: the picture stays.
    panel->presentVideoFrame(solid(all.size(), Qt::black), all, true);
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Picture);
    QCOMPARE(at(panel->grab().toImage(), 50, 30), QColor(Qt::green));
    // The grab before this has painted the picture, so now a new frame may cover it.
    panel->presentVideoFrame(solid(all.size(), Qt::blue), all, true);
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Video);
}

void VideoPanelTest::stoppingWhileAFlashWaitsShowsItAtOnce() {
    runAt25Fps(Qt::white);
    panel->showPicture(solid({4, 4}, Qt::green));
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Video);
    // After the stop no frame is to be expected whose place the picture could take, so it must not
    // stay hidden.
    panel->setVideoRunning(false);
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Picture);
    QCOMPARE(at(panel->grab().toImage(), 50, 30), QColor(Qt::green));
}

void VideoPanelTest::overAStillThePictureShowsAtOnceUntilTheNextFrame() {
    panel->setVideoRunning(true);
    newFrame(Qt::white);
    now += 3s;
    // One frame, and no gap to tell when another would come: none is due.
    panel->showPicture(solid({4, 4}, Qt::green));
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Picture);
    QCOMPARE(at(panel->grab().toImage(), 50, 30), QColor(Qt::green));
    // A redraw does not end the picture's turn, although the picture has been painted by now; the
    // new frame after it does.
    panel->presentVideoFrame(solid(panel->size(), Qt::white), panel->rect(), false);
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Picture);
    newFrame(Qt::black);
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Video);
    QCOMPARE(at(panel->grab().toImage(), 50, 30), QColor(Qt::black));
}

void VideoPanelTest::overASlowVideoThePictureWaitsOnlyForAFrameDueWithinATick() {
    // A slideshow: a new picture every five seconds.
    panel->setVideoRunning(true);
    newFrame(Qt::white);
    now += 5s;
    // Two frames five seconds apart set the pace. One second later the next is still 4 s away, far
    // more than the 40 ms tick, so the picture shows at once.
    newFrame(Qt::white);
    now += 1s;
    panel->showPicture(solid({4, 4}, Qt::green));
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Picture);
    panel->grab();

    // The next slide is due 30 ms after this reload: the picture takes its place.
    now += 4s;
    // Again five seconds after the frame before, so the pace holds, and the picture grabbed above
    // gives way. 4970 ms later the next frame is 30 ms off, within the tick, and the picture
    // waits.
    newFrame(Qt::gray);
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Video);
    now += 4970ms;
    panel->showPicture(solid({4, 4}, Qt::green));
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Video);
    now += 30ms;
    newFrame(Qt::black);
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Picture);
    QCOMPARE(at(panel->grab().toImage(), 50, 30), QColor(Qt::green));
}

void VideoPanelTest::framesThatHaveStoppedAreNotWaitedFor() {
    runAt25Fps(Qt::white);
    // The video's frames have ended while its sound goes on: the next was due 170 ms ago.
    now += 200ms;
    panel->showPicture(solid({4, 4}, Qt::green));
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Picture);
    QCOMPARE(at(panel->grab().toImage(), 50, 30), QColor(Qt::green));
}

// The hand-moved clock stands still during the wait, so it is the timer that brings the picture
// up. The 2 s limit only leaves room for a slow machine. A picture shown this way still gives way
// to the next new frame once it is painted.
void VideoPanelTest::aFrameThatDoesNotComeEndsTheWaitATickAfterItWasDue() {
    runAt25Fps(Qt::white);
    panel->showPicture(solid({4, 4}, Qt::green));
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Video);
    // Due 30 ms from now, waited for one tick more: 70 ms of the real timer.
    QTRY_COMPARE_WITH_TIMEOUT(panel->topLayer(), VideoPanel::Layer::Picture, 2000);
    QCOMPARE(at(panel->grab().toImage(), 50, 30), QColor(Qt::green));
    newFrame(Qt::black);
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Video);
}

// The rows vary whether the video runs, how many new frames it has given, and how long after the
// start the picture comes. With one frame at most there is no gap between new frames to tell when
// the next is due, so the time since the start decides.
void VideoPanelTest::atTheStartThePictureWaitsForTheFirstFrames_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("loadedAfterMs");
    QTest::addColumn<bool>("waits");
    // The open's frame stands: nothing is coming.
    QTest::newRow("stopped") << false << 0 << 0 << false;
    QTest::newRow("started, no frame yet") << true << 0 << 10 << true;
    QTest::newRow("started, one frame") << true << 1 << 50 << true;
    // A start takes no longer: a still, or frames that stopped.
    QTest::newRow("no frame for a second") << true << 0 << 1000 << false;
    QTest::newRow("one frame, a second ago") << true << 1 << 1000 << false;
}

// The open's frame is on the panel, the video started or not: a picture that waits takes the
// place of the next frame, and the one after covers it.
void VideoPanelTest::atTheStartThePictureWaitsForTheFirstFrames() {
    QFETCH(bool, running);
    QFETCH(int, frames);
    QFETCH(int, loadedAfterMs);
    QFETCH(bool, waits);
    panel->presentVideoFrame(solid(panel->size(), Qt::white), panel->rect(), false);
    panel->setVideoRunning(running);
    const VideoPanel::Clock::time_point started = now;
    for (int i = 0; i < frames; ++i) {
        now += 20ms;
        newFrame(Qt::white);
    }
    // Set from the start and not added to the frames' own steps: with one frame at 20 ms and a
    // picture at 50 ms, the frame is 30 ms old when the picture comes.
    now = started + std::chrono::milliseconds(loadedAfterMs);
    panel->showPicture(solid({4, 4}, Qt::green));
    QCOMPARE(panel->topLayer(), waits ? VideoPanel::Layer::Video : VideoPanel::Layer::Picture);
    if (!waits)
        return;
    now += 30ms;
    newFrame(Qt::gray);
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Picture);
    QCOMPARE(at(panel->grab().toImage(), 50, 30), QColor(Qt::green));
    newFrame(Qt::black);
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Video);
}

void VideoPanelTest::firstFramesThatDoNotComeEndTheWaitWhenAStartWouldHaveGivenThem() {
    panel->presentVideoFrame(solid(panel->size(), Qt::white), panel->rect(), false);
    panel->setVideoRunning(true);
    // Late, but still within the 800 ms that a start is given, so the picture waits at first.
    now += 700ms;
    panel->showPicture(solid({4, 4}, Qt::green));
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Video);
    // 800 ms after the start: 100 ms of the real timer.
    QTRY_COMPARE_WITH_TIMEOUT(panel->topLayer(), VideoPanel::Layer::Picture, 2000);
    QCOMPARE(at(panel->grab().toImage(), 50, 30), QColor(Qt::green));
}

// The open's frame is drawn again, not new from the engine; a second one at another size is
// no new frame either.
void VideoPanelTest::anOpenedVideosFirstFrameCoversAPictureLeftOverTheFace() {
    panel->showPicture(solid({4, 4}, Qt::green));
    panel->grab();
    // No video was on the panel before, so even a frame that is not marked new covers the picture.
    // The same call further down leaves the picture on top, as a video frame is there already.
    panel->presentVideoFrame(solid(panel->size(), Qt::white), panel->rect(), false);
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Video);
    QCOMPARE(at(panel->grab().toImage(), 50, 30), QColor(Qt::white));
    panel->showPicture(solid({4, 4}, Qt::green));
    panel->grab();
    panel->presentVideoFrame(solid(panel->size(), Qt::white), panel->rect(), false);
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Picture);
}

void VideoPanelTest::aResizeRedrawsThePictureAtTheNewSize() {
    const QRect all = panel->rect();
    panel->presentVideoFrame(solid(all.size(), Qt::white), all, true);
    panel->showPicture(twoColumns());
    // Paints the picture, without which the new frame below would not cover it.
    panel->grab();
    panel->setVideoRunning(true);
    panel->presentVideoFrame(solid(all.size(), Qt::white), all, true);
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Video);

    // The picture comes back though a frame had covered it, and is stretched anew: 198 pixels
    // inside the bevel make halves of 99, red from 1 to 99 and blue from 100 to 198.
    panel->resize(200, 40);
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Picture);
    const QImage shot = panel->grab().toImage();
    QCOMPARE(shot.size(), QSize(200, 40));
    QCOMPARE(at(shot, 1, 1), QColor(Qt::red));
    QCOMPARE(at(shot, 99, 38), QColor(Qt::red));
    QCOMPARE(at(shot, 100, 1), QColor(Qt::blue));
    QCOMPARE(at(shot, 198, 38), QColor(Qt::blue));
}

void VideoPanelTest::anEmptyPictureDrawsNothing() {
    const QRect all = panel->rect();
    panel->presentVideoFrame(solid(all.size(), Qt::white), all, true);
    panel->showPicture(solid({4, 4}, Qt::green));
    // A null image takes the green picture away, so the frame below shows again without a new one
    // having to come.
    panel->showPicture(QImage());
    QCOMPARE(panel->topLayer(), VideoPanel::Layer::Video);
    QCOMPARE(at(panel->grab().toImage(), 50, 30), QColor(Qt::white));
}

// Unlike a picture, a frame given the whole panel as its rectangle covers the bevel too, so the
// corners are yellow. Clearing the video must bring back the empty panel pixel for pixel, which is
// why it is grabbed first.
void VideoPanelTest::videoFillsItsDisplayRectangle() {
    const QImage before = panel->grab().toImage();
    panel->presentVideoFrame(solid({100, 60}, Qt::yellow), panel->rect(), true);
    const QImage shot = panel->grab().toImage();
    QCOMPARE(at(shot, 0, 0), QColor(Qt::yellow));
    QCOMPARE(at(shot, 99, 59), QColor(Qt::yellow));
    panel->clearVideo();
    QCOMPARE(panel->grab().toImage(), before);
}

QTEST_MAIN(VideoPanelTest)
#include "tst_video_panel.moc"
