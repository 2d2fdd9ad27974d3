// The main window's handlers over a scripted media device.
#include "Application.h"
#include "BitmapFile.h"
#include "DesignedSize.h"
#include "DialogDriver.h"
#include "ErrorBoxWatcher.h"
#include "Errors.h"
#include "FakeMediaDevice.h"
#include "HandlerBoundary.h"
#include "Pixels.h"
#include "TBitBtn.h"
#include "TScrollBar.h"
#include "Unit1.h"
#include "VideoPanel.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <optional>

class FormHandlersTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startsEmptyWithTheSliderFocused();
    void pauseTogglesTheHighlightWithoutVideo();
    void openPlaysAndPauseTogglesByTheDevicesMode();
    void cancellingTheVideoDialogChangesNothing();
    void aNameTypedWhileTheFieldHasTheKeyboardIsOpened();
    void failedOpenTurnsPlayAndPauseIntoOneBoxPerClick();
    void playAtTheEndRewinds();

    void progressFollowsTheVideo();
    void scrollSeeksToTheOldPositionThenPlays();
    void scrollAfterAFailedOpenShowsABoxAndKeepsThePosition();

    void choosingAPictureStoresItAndStartsTheTimer();
    void reloadComesOnTheTwentyFifthTick();
    void ticksWhileDecodingKeepThePeriod();
    void damageInsideThePixelsShowsOneBoxAndStopsTheSchedule_data();
    void damageInsideThePixelsShowsOneBoxAndStopsTheSchedule();
    void theWindowAnswersWhileTheLargestPictureReloads();
    void failedReloadStopsTheScheduleUntilANewChoice();
    void aFailedReloadShowsOneBoxAndStopsTheSchedule_data();
    void aFailedReloadShowsOneBoxAndStopsTheSchedule();
    void aChoiceWhileHealthyKeepsTheRhythm();
    void counterWrapsAtTheThirtyTwoBitLimit();
    void realTimerFlashesAndReportsAFailureOnce();

    void resizeLayout_data();
    void resizeLayout();

private:
    void openVideo(const QString& path);

    // Shared by all tests of the run, so a file written by one is still there for the next. A test
    // that needs a file to be absent must pick a name no other test writes. The .avi names are
    // never created, since the fake device only gets the path.
    QTemporaryDir dir;
    // Not owned here: ownership goes to the form's constructor in init(), so this pointer is good
    // only while that form lives.
    FakeMediaDevice* device = nullptr;
    TForm1* form = nullptr;
    ErrorBoxWatcher* boxes = nullptr;
};

void FormHandlersTest::init() {
    auto fake = std::make_unique<FakeMediaDevice>();
    // The raw pointer is taken before the move, because afterwards the unique_ptr is empty.
    device = fake.get();
    form = new TForm1(std::move(fake));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    boxes = new ErrorBoxWatcher;
}

// The reverse of the order in init(): the watcher goes first, then the window it was made after.
void FormHandlersTest::cleanup() {
    delete boxes;
    delete form;
}

// For opens that are expected to succeed. The device must be scripted before the call, and the
// dialog's answer is set up first because the slot does not return until the dialog has closed.
void FormHandlersTest::openVideo(const QString& path) {
    acceptNextFileDialog(path);
    form->Openvideofile1Click();
}

void FormHandlersTest::startsEmptyWithTheSliderFocused() {
    QCOMPARE(form->windowTitle(), QStringLiteral("Orvane"));
    QCOMPARE(form->ScrollBar1->Position(), 0);
    // A focus widget is reported only for the active window, so the window is activated before the
    // wait.
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == form->ScrollBar1; }));
    QCOMPARE(form->Panel1->topLayer(), VideoPanel::Layer::Face);
    // The progress timer runs from the start; the picture timer waits until a picture is chosen.
    QVERIFY(form->Timer2.Enabled());
    QVERIFY(!form->Timer1.Enabled());
}

void FormHandlersTest::pauseTogglesTheHighlightWithoutVideo() {
    QTest::mouseClick(form->BitBtn3, Qt::LeftButton);
    QVERIFY(form->PauseHighlighted);
    QCOMPARE(form->BitBtn3->FontColor(), QColor(255, 0, 0));
    QTest::mouseClick(form->BitBtn3, Qt::LeftButton);
    QVERIFY(!form->PauseHighlighted);
    QCOMPARE(form->BitBtn3->FontColor(), QColor(0, 0, 0));
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    // An empty log shows that neither the two Pause clicks nor the Play click sent the device
    // anything, and the next check that none of them raised an error.
    QCOMPARE(device->commands(), QStringList());
    QCOMPARE(boxes->boxes().size(), 0);
}

// The device's mode decides whether a Pause click pauses or resumes, while the highlight just
// flips on each click. Play does not touch the highlight, so the two drift apart: Pause gives
// paused and lit, Play gives playing and still lit, Pause gives paused and unlit, Pause again
// gives playing and lit.
void FormHandlersTest::openPlaysAndPauseTogglesByTheDevicesMode() {
    device->setVideo({320, 240});
    device->setLength(1000);
    const QString path = dir.filePath(QStringLiteral("clip one.avi"));
    openVideo(path);
    QCOMPARE(form->windowTitle(), QStringLiteral("Orvane  ") + path);
    QVERIFY(device->commands().contains(QStringLiteral("open ") + path));
    QCOMPARE(device->outputSize(), form->Panel1->size());
    // Playing from the start, the video over the panel.
    QCOMPARE(device->mode(), MediaDevice::Mode::Playing);
    QCOMPARE(form->MediaPlayer1.Position(), 0);
    QCOMPARE(form->Panel1->topLayer(), VideoPanel::Layer::Video);

    device->clearCommands();
    QTest::mouseClick(form->BitBtn3, Qt::LeftButton);
    QCOMPARE(device->mode(), MediaDevice::Mode::Paused);
    QVERIFY(form->PauseHighlighted);
    // Play resumes and leaves the highlight alone.
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    QCOMPARE(device->mode(), MediaDevice::Mode::Playing);
    QVERIFY(form->PauseHighlighted);
    QTest::mouseClick(form->BitBtn3, Qt::LeftButton);
    QCOMPARE(device->mode(), MediaDevice::Mode::Paused);
    QVERIFY(!form->PauseHighlighted);
    QTest::mouseClick(form->BitBtn3, Qt::LeftButton);
    QCOMPARE(device->mode(), MediaDevice::Mode::Playing);
    QVERIFY(form->PauseHighlighted);
    QCOMPARE(boxes->boxes().size(), 0);
}

void FormHandlersTest::cancellingTheVideoDialogChangesNothing() {
    cancelNextFileDialog();
    form->Openvideofile1Click();
    QCOMPARE(form->windowTitle(), QStringLiteral("Orvane"));
    QCOMPARE(device->commands(), QStringList());
    QVERIFY(form->VideoFileName.isEmpty());
}

// Once the dialog is active its name field has the keyboard; what is typed there then is the
// name the dialog gives back.
void FormHandlersTest::aNameTypedWhileTheFieldHasTheKeyboardIsOpened() {
    device->setVideo({320, 240});
    const QString path = dir.filePath(QStringLiteral("typed.avi"));
    bool keyboardInField = false;
    bool closed = false;
    // This runs while the slot is still inside its dialog. A failed QVERIFY would only return from
    // the lambda, so the results are kept in locals and checked once the slot is back.
    answerNextFileDialog([&](QFileDialog* dialog) {
        const auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        keyboardInField = QTest::qWaitFor([&] { return name->hasFocus(); });
        chooseFile(dialog, path);
        closed = !dialog->isVisible();
        // A dialog left open would keep the slot from ever returning, and the test would hang
        // instead of failing.
        if (!closed)
            dialog->reject();
    });
    form->Openvideofile1Click();
    QVERIFY(keyboardInField);
    QVERIFY(closed);
    QCOMPARE(form->VideoFileName, path);
    QCOMPARE(form->windowTitle(), QStringLiteral("Orvane  ") + path);
}

void FormHandlersTest::failedOpenTurnsPlayAndPauseIntoOneBoxPerClick() {
    device->failOpen(QStringLiteral("Unrecognized file format"));
    const QString path = dir.filePath(QStringLiteral("noise.avi"));
    acceptNextFileDialog(path);
    deliverEvent([&] { form->Openvideofile1Click(); });
    QCOMPARE(boxes->boxes().size(), 1);
    // The box shows the device's message with a full stop added.
    QCOMPARE(boxes->boxes().last().text, QStringLiteral("Unrecognized file format."));
    QCOMPARE(form->windowTitle(), QStringLiteral("Orvane"));
    // The player keeps the name of the file that failed, though the caption stays bare.
    QCOMPARE(form->MediaPlayer1.FileName(), path);

    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    QVERIFY(boxes->waitForBoxes(2));
    QTest::mouseClick(form->BitBtn3, Qt::LeftButton);
    QVERIFY(boxes->waitForBoxes(3));
    QTest::mouseClick(form->BitBtn3, Qt::LeftButton);
    QVERIFY(boxes->waitForBoxes(4));
    // Gives a surplus box time to appear, so that the count of four really means one box per
    // click.
    QTest::qWait(50);
    QCOMPARE(boxes->boxes().size(), 4);
    // Box 0 belongs to the failed open; the clicks on Play, Pause and Pause made boxes 1 to 3.
    for (int i = 1; i < 4; ++i)
        QCOMPARE(boxes->boxes()[i].text, QStringLiteral("No MCI device open."));
    QVERIFY(!form->PauseHighlighted);
    QCOMPARE(form->BitBtn3->FontColor(), QColor(0, 0, 0));
}

void FormHandlersTest::playAtTheEndRewinds() {
    device->setVideo({320, 240});
    device->setLength(1000);
    openVideo(dir.filePath(QStringLiteral("a.avi")));
    device->setPosition(1000);
    device->setMode(MediaDevice::Mode::Stopped);
    // Drops what the open itself sent, so that the seek found below can only come from the Play
    // click.
    device->clearCommands();
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    QVERIFY(device->commands().contains(QStringLiteral("seek 0")));
    // Playing again from the start, not left stopped there.
    QCOMPARE(device->mode(), MediaDevice::Mode::Playing);
    QCOMPARE(form->MediaPlayer1.Position(), 0);
}

void FormHandlersTest::progressFollowsTheVideo() {
    form->ScrollBar1->setPosition(40);
    form->Timer2Timer();
    QCOMPARE(form->ScrollBar1->Position(), 40); // no video: the user's place stays

    device->setVideo({320, 240});
    // Position 2 of length 3 is 66.7 percent, and the slider shows 67: the value is rounded, where
    // truncation would give 66.
    device->setLength(3);
    openVideo(dir.filePath(QStringLiteral("b.avi")));
    device->setPosition(2);
    form->Timer2Timer();
    QCOMPARE(form->ScrollBar1->Position(), 67);
    // A length of zero gives slider position 0 instead of a division by zero.
    device->setLength(0);
    form->Timer2Timer();
    QCOMPARE(form->ScrollBar1->Position(), 0);
}

void FormHandlersTest::scrollSeeksToTheOldPositionThenPlays() {
    device->setVideo({320, 240});
    // One slider step is 150 / 100 in whole numbers, which is 1. The far end of the slider
    // therefore seeks to 100 x 1 = 100 and not to 150.
    device->setLength(150);
    openVideo(dir.filePath(QStringLiteral("c.avi")));
    // Paused first, so that the playing mode at the end shows that the scroll itself resumed the
    // video.
    QTest::mouseClick(form->BitBtn3, Qt::LeftButton);
    QVERIFY(form->PauseHighlighted);
    form->ScrollBar1->setFocus();
    device->clearCommands();
    QTest::keyClick(form->ScrollBar1, Qt::Key_End);
    // End seeks to the old place (0), then the end of the action to the new one (100 x 1).
    const QStringList seeks = device->commands().filter(QStringLiteral("seek"));
    QCOMPARE(seeks, (QStringList{"seek 0", "seek 100"}));
    // The slider's tick goes on meanwhile; what it reads is no command.
    QStringList commands = device->commands();
    commands.removeIf([](const QString& c) { return c == "position" || c == "length"; });
    QCOMPARE(commands.last(), QStringLiteral("play"));
    QCOMPARE(form->ScrollBar1->Position(), 100);
    QCOMPARE(device->mode(), MediaDevice::Mode::Playing);
    QVERIFY(form->PauseHighlighted);
}

void FormHandlersTest::scrollAfterAFailedOpenShowsABoxAndKeepsThePosition() {
    device->failOpen(QStringLiteral("Unrecognized file format"));
    acceptNextFileDialog(dir.filePath(QStringLiteral("d.avi")));
    deliverEvent([&] { form->Openvideofile1Click(); });
    // Removes the box of the failed open, so that the one waited for below is the scroll's.
    boxes->clear();
    form->ScrollBar1->setFocus();
    QTest::keyPress(form->ScrollBar1, Qt::Key_Right);
    QVERIFY(boxes->waitForBoxes(1));
    QCOMPARE(boxes->boxes().first().text, QStringLiteral("No MCI device open."));
    QCOMPARE(form->ScrollBar1->Position(), 0);
}

void FormHandlersTest::choosingAPictureStoresItAndStartsTheTimer() {
    const QString picture = writePicture(dir.filePath(QStringLiteral("p.bmp")), Qt::green);
    acceptNextFileDialog(picture);
    form->Open25image1Click();
    QVERIFY(form->Timer1.Enabled());
    QCOMPARE(form->InsertImageFileName, picture);
    QVERIFY(!form->Panel1->hasPicture()); // not examined at the choice
}

// The schedule's rule, tick by tick: the handler driven by hand while Timer1 was never
// started, so no real tick adds to the count. The real timer has tests of its own.
void FormHandlersTest::reloadComesOnTheTwentyFifthTick() {
    const QString picture = writePicture(dir.filePath(QStringLiteral("p.bmp")), Qt::green);
    form->InsertImageFileName = picture;
    for (int tick = 1; tick < 25; ++tick)
        form->Timer1Timer();
    QCOMPARE(form->FrameCounter, 24);
    QVERIFY(!form->Panel1->hasPicture());
    form->Timer1Timer();
    // Read on its tick, decoded off the UI thread: the count is reset once the picture shows.
    QCOMPARE(form->FrameCounter, 25);
    QTRY_VERIFY(form->Panel1->hasPicture());
    QCOMPARE(form->FrameCounter, 0);
    QCOMPARE(form->Panel1->grab().toImage().pixelColor(10, 10), QColor(Qt::green));

    // Every reload reads the file again.
    writePicture(picture, Qt::blue);
    for (int tick = 0; tick < 25; ++tick)
        form->Timer1Timer();
    QTRY_COMPARE(form->Panel1->grab().toImage().pixelColor(10, 10), QColor(Qt::blue));
    QCOMPARE(form->FrameCounter, 0);
}

// The ticks that come while the picture is decoded count towards the next reload, which
// keeps its period; the file read on the tick is the one shown, whatever happens to it after.
void FormHandlersTest::ticksWhileDecodingKeepThePeriod() {
    const QString picture = writePicture(dir.filePath(QStringLiteral("p.bmp")), Qt::green);
    form->InsertImageFileName = picture;
    for (int tick = 1; tick <= 25; ++tick)
        form->Timer1Timer();
    QFile::remove(picture);
    for (int tick = 0; tick < 3; ++tick)
        form->Timer1Timer();
    QCOMPARE(form->FrameCounter, 28);
    QTRY_VERIFY(form->Panel1->hasPicture());
    QCOMPARE(form->FrameCounter, 3);
    QCOMPARE(form->Panel1->grab().toImage().pixelColor(10, 10), QColor(Qt::green));
    QCOMPARE(boxes->boxes().size(), 0);
}

void FormHandlersTest::damageInsideThePixelsShowsOneBoxAndStopsTheSchedule_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");
    // 2 x 2, RLE8: a run of five pixels in a row of two.
    QByteArray rle("BM\x4a\0\0\0\0\0\0\0\x46\0\0\0", 14);
    rle.append("\x28\0\0\0\x02\0\0\0\x02\0\0\0\x01\0\x08\0\x01\0\0\0"
               "\x04\0\0\0\0\0\0\0\0\0\0\0\x04\0\0\0\0\0\0\0",
               40);
    rle.append(QByteArray(16, '\x40'));
    rle.append("\x05\x01\x00\x01", 4);
    QTest::newRow("a run past its row") << rle << QStringLiteral("Bitmap image is not valid.");
    // 2 x 2, 24-bit, its headers whole and its rows cut off: read from the file off the UI
    // thread.
    QByteArray cut("BM\x46\0\0\0\0\0\0\0\x36\0\0\0", 14);
    cut.append("\x28\0\0\0\x02\0\0\0\x02\0\0\0\x01\0\x18\0\0\0\0\0"
               "\x10\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0",
               40);
    cut.append(QByteArray(8, '\x40'));
    QTest::newRow("rows cut off") << cut << QStringLiteral("Stream read error.");
}

// Damage only reading or decoding the pixels meets is found off the UI thread: still one box,
// the last picture stays and the schedule stops.
void FormHandlersTest::damageInsideThePixelsShowsOneBoxAndStopsTheSchedule() {
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    const QString path = writePicture(dir.filePath(QStringLiteral("p.bmp")), Qt::green);
    form->InsertImageFileName = path;
    for (int tick = 1; tick <= 25; ++tick)
        QVERIFY(deliverEvent([&] { form->Timer1Timer(); }));
    QTRY_VERIFY(form->Panel1->hasPicture());

    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(file), file.size());
    out.close();

    // The tick itself opens the file and finds its headers whole.
    for (int tick = 1; tick <= 25; ++tick)
        QVERIFY(deliverEvent([&] { form->Timer1Timer(); }));
    QVERIFY(boxes->waitForBoxes(1, 3000));
    QCOMPARE(boxes->boxes().first().text, text);
    QCOMPARE(form->FrameCounter, 25);
    QCOMPARE(form->Panel1->grab().toImage().pixelColor(10, 10), QColor(Qt::green));

    QCOMPARE(writePicture(path, Qt::blue), path);
    for (int tick = 0; tick < 50; ++tick)
        QVERIFY(deliverEvent([&] { form->Timer1Timer(); }));
    QTest::qWait(50);
    QCOMPARE(boxes->boxes().size(), 1);
    QCOMPARE(form->FrameCounter, 75);
    QCOMPARE(form->Panel1->grab().toImage().pixelColor(10, 10), QColor(Qt::green));
}

void FormHandlersTest::failedReloadStopsTheScheduleUntilANewChoice() {
    const QString missing = dir.filePath(QStringLiteral("missing.bmp"));
    form->InsertImageFileName = missing;
    for (int tick = 1; tick < 25; ++tick)
        form->Timer1Timer();
    QVERIFY_THROWS_EXCEPTION(EFOpenError, form->Timer1Timer());
    QCOMPARE(form->FrameCounter, 25);
    // The file appears, but the count has passed the reload tick.
    writePicture(missing, Qt::red);
    for (int tick = 0; tick < 30; ++tick)
        form->Timer1Timer();
    QCOMPARE(form->FrameCounter, 55);
    QVERIFY(!form->Panel1->hasPicture());

    const QString good = writePicture(dir.filePath(QStringLiteral("good.bmp")), Qt::green);
    acceptNextFileDialog(good);
    form->Open25image1Click();
    QCOMPARE(form->FrameCounter, 0);
    // The choice started the real timer: its ticks while the picture is decoded count too.
    int realTicks = 0;
    form->Timer1.OnTimer = [this, &realTicks, tick = form->Timer1.OnTimer] {
        ++realTicks;
        tick();
    };
    for (int tick = 0; tick < 25; ++tick)
        form->Timer1Timer();
    QTRY_VERIFY(form->Panel1->hasPicture());
    QCOMPARE(form->FrameCounter, realTicks);
}

void FormHandlersTest::aFailedReloadShowsOneBoxAndStopsTheSchedule_data() {
    QTest::addColumn<QByteArray>("contents"); // empty: the file is not there
    QTest::addColumn<QString>("text");

    const QString path = dir.filePath(QStringLiteral("broken.bmp"));
    QTest::newRow("missing file")
        << QByteArray()
        << QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(path);
    // There, but no picture: the read's error is the reload's, as a missing file's is.
    QTest::newRow("not a bitmap") << QByteArray("GIF89a, not a bitmap at all")
                                  << QStringLiteral("Bitmap image is not valid.");
    QTest::newRow("header cut off")
        << QByteArray("BM\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28", 15)
        << QStringLiteral("Stream read error.");
}

// Each tick delivered through the boundary as the timer delivers it, and none by the timer
// itself: the count is the handler's alone.
void FormHandlersTest::aFailedReloadShowsOneBoxAndStopsTheSchedule() {
    QFETCH(QByteArray, contents);
    QFETCH(QString, text);
    const QString path = dir.filePath(QStringLiteral("broken.bmp"));
    QFile::remove(path);
    if (!contents.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(contents), contents.size());
    }
    form->InsertImageFileName = path;
    for (int tick = 1; tick < 25; ++tick)
        QVERIFY(deliverEvent([&] { form->Timer1Timer(); }));
    QCOMPARE(boxes->boxes().size(), 0);
    QVERIFY(!deliverEvent([&] { form->Timer1Timer(); }));
    QCOMPARE(boxes->boxes().size(), 1);
    QCOMPARE(boxes->boxes().first().text, text);
    QCOMPARE(form->FrameCounter, 25);

    // A good picture in its place is not read: the schedule has stopped.
    QCOMPARE(writePicture(path, Qt::green), path);
    for (int tick = 0; tick < 50; ++tick)
        QVERIFY(deliverEvent([&] { form->Timer1Timer(); }));
    QTest::qWait(50);
    QCOMPARE(boxes->boxes().size(), 1);
    QCOMPARE(form->FrameCounter, 75);
    QVERIFY(!form->Panel1->hasPicture());
}

// The largest picture the reader takes, reloaded by the real timer over frames that a timer of
// the test's brings every 40 ms, as a playing video's: the event loop runs while it is decoded
// (an event posted right after the reload's tick comes before the picture), and the picture
// takes the place of exactly one frame. How long the UI thread is held is bench/reload's.
void FormHandlersTest::theWindowAnswersWhileTheLargestPictureReloads() {
    const QString path =
        writePicture(dir.filePath(QStringLiteral("large.bmp")), Qt::green, {7680, 4320});
    QVERIFY(!path.isEmpty());
    VideoPanel* panel = form->Panel1;
    QList<VideoPanel::Layer> painted;
    panel->setPresentObserver([&](VideoPanel::Layer layer, auto) { painted.append(layer); });
    panel->setVideoRunning(true);
    QTimer frames;
    frames.setInterval(40);
    frames.setTimerType(Qt::PreciseTimer);
    bool white = false;
    connect(&frames, &QTimer::timeout, this, [&] {
        QImage frame(panel->size(), QImage::Format_RGB32);
        frame.fill((white = !white) ? Qt::white : Qt::gray);
        panel->presentVideoFrame(frame, panel->rect(), true);
    });
    frames.start();
    // Posted by the reload's tick, once it has returned: whether the picture was in by the time
    // the event loop came to it.
    std::optional<bool> loadedBeforeTheLoopRan;
    form->Timer1.OnTimer = [this, &loadedBeforeTheLoopRan, panel] {
        form->Timer1Timer();
        if (form->FrameCounter == 25)
            QMetaObject::invokeMethod(
                this,
                [&loadedBeforeTheLoopRan, panel] { loadedBeforeTheLoopRan = panel->hasPicture(); },
                Qt::QueuedConnection);
    };
    form->InsertImageFileName = path;
    form->Timer1.setEnabled(true);
    const auto flashedAndCovered = [&] {
        const qsizetype shown = painted.indexOf(VideoPanel::Layer::Picture);
        return shown >= 0 && painted.size() - shown > 2;
    };
    QVERIFY(QTest::qWaitFor(flashedAndCovered, 5000));
    QCOMPARE(loadedBeforeTheLoopRan, std::optional(false));
    const qsizetype shown = painted.indexOf(VideoPanel::Layer::Picture);
    QCOMPARE(painted.count(VideoPanel::Layer::Picture), 1);
    QCOMPARE(painted[shown + 1], VideoPanel::Layer::Video);
    QCOMPARE(boxes->boxes().size(), 0);
}

void FormHandlersTest::aChoiceWhileHealthyKeepsTheRhythm() {
    const QString first = writePicture(dir.filePath(QStringLiteral("1.bmp")), Qt::green);
    form->InsertImageFileName = first;
    for (int tick = 0; tick < 10; ++tick)
        form->Timer1Timer();
    const QString second = writePicture(dir.filePath(QStringLiteral("2.bmp")), Qt::blue);
    acceptNextFileDialog(second);
    form->Open25image1Click();
    // Unlike after a failure, the count is kept: the second picture is due after the remaining 15
    // ticks, not after 25.
    QCOMPARE(form->FrameCounter, 10);
    QCOMPARE(form->InsertImageFileName, second);
    QVERIFY(!form->Panel1->hasPicture());
}

// One tick takes 2147483647 to -2147483648. A plain signed increment has no defined result there
// in C++, so the wrap must stay explicit if the handler's counting is changed.
void FormHandlersTest::counterWrapsAtTheThirtyTwoBitLimit() {
    form->FrameCounter = std::numeric_limits<std::int32_t>::max();
    form->Timer1Timer();
    QCOMPARE(form->FrameCounter, std::numeric_limits<std::int32_t>::min());
}

void FormHandlersTest::realTimerFlashesAndReportsAFailureOnce() {
    const QString picture = writePicture(dir.filePath(QStringLiteral("r.bmp")), Qt::green);
    acceptNextFileDialog(picture);
    form->Open25image1Click();
    QVERIFY(QTest::qWaitFor([&] { return form->Panel1->hasPicture(); }, 3000));
    // With the file gone, the next reload on the real timer fails and must produce the single box.
    QFile::remove(picture);
    QVERIFY(boxes->waitForBoxes(1, 3000));
    QTest::qWait(1500); // more than another reload period
    QCOMPARE(boxes->boxes().size(), 1);
    QVERIFY(boxes->boxes().first().text.startsWith(QStringLiteral("Cannot open file \"")));
    // The timer was not stopped by the failure; the count has simply moved past the reload tick,
    // which is why no second box comes.
    QVERIFY(form->FrameCounter > 25);
    QVERIFY(form->Panel1->hasPicture()); // the last picture stays
}

// Each row follows from the outer size by fixed margins: panel height is height - 150, slider top
// height - 140, buttons' top height - 100, slider width is width - 18 and "Close" left width - 90.
// For 1024 x 700 that gives 550, 560, 600, 1006 and 934. A new row can be worked out the same way.
void FormHandlersTest::resizeLayout_data() {
    QTest::addColumn<QSize>("outer");
    // Where the controls go: panel height, slider top and width, "Close" left, buttons' top.
    QTest::addColumn<int>("panelHeight");
    QTest::addColumn<int>("sliderTop");
    QTest::addColumn<int>("sliderWidth");
    QTest::addColumn<int>("closeLeft");
    QTest::addColumn<int>("buttonsTop");
    QTest::newRow("designed size")
        << DesignedOuterSize << DesignedPanelSize.height() << 443 << 679 << 607 << 483;
    QTest::newRow("larger") << QSize(1024, 700) << 550 << 560 << 1006 << 934 << 600;
    QTest::newRow("width only") << QSize(900, DesignedOuterSize.height())
                                << DesignedPanelSize.height() << 443 << 882 << 810 << 483;
    QTest::newRow("small") << QSize(300, 200) << 50 << 60 << 282 << 210 << 100;
}

void FormHandlersTest::resizeLayout() {
    QFETCH(QSize, outer);
    QFETCH(int, panelHeight);
    QFETCH(int, sliderTop);
    QFETCH(int, sliderWidth);
    QFETCH(int, closeLeft);
    QFETCH(int, buttonsTop);
    device->setVideo({320, 240});
    openVideo(dir.filePath(QStringLiteral("e.avi")));
    // As a user dragging the frame: the outer size is the frame's.
    form->resize(outer - (form->frameGeometry().size() - form->size()));
    // A window manager may apply the new size later, so the geometry is read only once the frame
    // has reached it.
    QVERIFY(QTest::qWaitFor([&] { return form->frameGeometry().size() == outer; }));
    QCOMPARE(form->Panel1->geometry(), QRect(0, 0, form->centralWidget()->width(), panelHeight));
    QCOMPARE(form->ScrollBar1->geometry(), QRect(4, sliderTop, sliderWidth, 33));
    QCOMPARE(form->BitBtn1->geometry(), QRect(4, buttonsTop, 77, 33));
    QCOMPARE(form->BitBtn3->geometry(), QRect(88, buttonsTop, 77, 33));
    QCOMPARE(form->BitBtn2->geometry(), QRect(closeLeft, buttonsTop, 77, 33));
    // The video takes the panel's new size at once, rendered at most at the screen's.
    QCOMPARE(form->MediaPlayer1.displayRect(), form->Panel1->rect());
    // boundedTo takes the smaller width and the smaller height separately, so a panel larger than
    // the screen in one direction is cut in that direction only.
    QCOMPARE(device->outputSize(), form->Panel1->size().boundedTo(form->screen()->virtualSize()));
}

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Built on the QApplication and before the test object, so both exist before init() makes the
    // first window and outlast the test object.
    TApplication application(app);
    FormHandlersTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_form_handlers.moc"
