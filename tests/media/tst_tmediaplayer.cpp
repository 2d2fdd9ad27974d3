/*
 * Drives a TMediaPlayer over a FakeMediaDevice and compares the list of commands that reached the
 * device, in order, with the list expected. Each test builds its own device and player, so no
 * state passes between tests or rows. Where set-up sends commands of its own, clearCommands()
 * drops them so that the comparison covers just the step under test. Errors are read through
 * errorOf(), and small display classes stand in where the player needs somewhere to show video.
 */
#include "Errors.h"
#include "FakeMediaDevice.h"
#include "TMediaPlayer.h"

#include "VideoDisplay.h"
#include <QDir>
#include <QtTest/QTest>
#include <functional>

using Mode = MediaDevice::Mode;

namespace {

// The text of the one EMCIDeviceError that the call raises; empty when it raises none.
QString errorOf(const std::function<void()>& call) {
    try {
        // An exception of another type passes through and fails the test.
        call();
    } catch (const EMCIDeviceError& e) {
        return e.message();
    }
    // An error with an empty message would look the same as no error, which is why the row with no
    // device text expects a fixed text in its place.
    return {};
}

} // namespace

// Qt Test runs the private slots as tests, except that a slot ending in _data fills the table for
// the slot of the same name, which then runs once per row.
class TestTMediaPlayer : public QObject {
    Q_OBJECT
private slots:
    void openSendsAbsolutePathAndKeepsFileName();
    void failedOpenLeavesPlayerClosed_data();
    void failedOpenLeavesPlayerClosed();
    void commandsNeedAnOpenDevice_data();
    void commandsNeedAnOpenDevice();
    void playRewindsAtTheEnd_data();
    void playRewindsAtTheEnd();
    void pauseTogglesByMode_data();
    void pauseTogglesByMode();
    void refusalsAreSilent();
    void displayRect_data();
    void displayRect();
    void displayRectWithoutVideoIsOnlyRecorded();
    void theDisplayIsToldOnlyAVideoRuns_data();
    void theDisplayIsToldOnlyAVideoRuns();
};

void TestTMediaPlayer::openSendsAbsolutePathAndKeepsFileName() {
    FakeMediaDevice device;
    TMediaPlayer player(device);
    player.setFileName(QStringLiteral("clips/a.avi"));
    // Setting the name sends nothing; the device first hears of the file at Open().
    QVERIFY(device.commands().isEmpty());
    QCOMPARE(player.FileName(), QStringLiteral("clips/a.avi"));

    player.Open();
    QVERIFY(player.isOpen());
    // The relative name is resolved against the current directory for the device alone, while
    // FileName() goes on returning it as it was set.
    QCOMPARE(device.commands(), QStringList{QStringLiteral("open ") +
                                            QDir::current().absoluteFilePath("clips/a.avi")});
    QCOMPARE(player.FileName(), QStringLiteral("clips/a.avi"));
    QCOMPARE(player.Position(), 0);

    // A second open closes the first file before it opens the next.
    device.clearCommands();
    player.setFileName(QStringLiteral("/media/b.avi"));
    player.Open();
    QCOMPARE(device.commands(), (QStringList{"close", "open /media/b.avi"}));
}

void TestTMediaPlayer::failedOpenLeavesPlayerClosed_data() {
    QTest::addColumn<bool>("openedBefore");
    QTest::addColumn<QString>("deviceText");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<QStringList>("expectedCommands");
    // The close after the refused open is expected too: a failed open still ends by closing the
    // device.
    QTest::newRow("device text") << false << "Unrecognized file format"
                                 << "Unrecognized file format"
                                 << QStringList{"open /x/bad.avi", "close"};
    // When the device gives no text of its own, the player supplies "Unknown error code", so the
    // message is never empty here.
    QTest::newRow("no text") << false << ""
                             << "Unknown error code" << QStringList{"open /x/bad.avi", "close"};
    // The first close belongs to the good file, the second to the open that failed.
    QTest::newRow("after a good file")
        << true << "File not found"
        << "File not found" << QStringList{"close", "open /x/bad.avi", "close"};
}

void TestTMediaPlayer::failedOpenLeavesPlayerClosed() {
    QFETCH(bool, openedBefore);
    QFETCH(QString, deviceText);
    QFETCH(QString, expectedText);
    QFETCH(QStringList, expectedCommands);
    FakeMediaDevice device;
    TMediaPlayer player(device);
    if (openedBefore) {
        player.setFileName(QStringLiteral("/x/good.avi"));
        player.Open();
        device.clearCommands();
    }
    // Set only now, because the good file above has to open before the failure is arranged.
    device.failOpen(deviceText);
    player.setFileName(QStringLiteral("/x/bad.avi"));
    QCOMPARE(errorOf([&] { player.Open(); }), expectedText);
    QVERIFY(!player.isOpen());
    // The name of the file that failed is kept; neither the earlier name nor an empty one takes
    // its place.
    QCOMPARE(player.FileName(), QStringLiteral("/x/bad.avi"));
    QCOMPARE(device.commands(), expectedCommands);
    // The closed state also shows in behaviour: Play() raises the same error as on a player that
    // never opened a file.
    QCOMPARE(errorOf([&] { player.Play(); }), QStringLiteral("No MCI device open"));
}

void TestTMediaPlayer::commandsNeedAnOpenDevice_data() {
    QTest::addColumn<std::function<void(TMediaPlayer&)>>("command");
    // Qt Test matches a value's type against its column, so each lambda is wrapped in the exact
    // std::function type.
    QTest::newRow("Play") << std::function<void(TMediaPlayer&)>([](TMediaPlayer& p) { p.Play(); });
    QTest::newRow("Pause") << std::function<void(TMediaPlayer&)>(
        [](TMediaPlayer& p) { p.Pause(); });
    QTest::newRow("setPosition") << std::function<void(TMediaPlayer&)>(
        [](TMediaPlayer& p) { p.setPosition(10); });
    QTest::newRow("Length") << std::function<void(TMediaPlayer&)>(
        [](TMediaPlayer& p) { p.Length(); });
}

void TestTMediaPlayer::commandsNeedAnOpenDevice() {
    QFETCH(std::function<void(TMediaPlayer&)>, command);
    FakeMediaDevice device;
    TMediaPlayer player(device);
    QCOMPARE(errorOf([&] { command(player); }), QStringLiteral("No MCI device open"));
    // The refusal comes from the player itself, before anything is sent to the device.
    QVERIFY(device.commands().isEmpty());

    // Once opened the same command goes through, and after a failed open it is refused again.
    player.setFileName(QStringLiteral("/x/a.avi"));
    player.Open();
    QCOMPARE(errorOf([&] { command(player); }), QString());
    device.failOpen(QStringLiteral("File not found"));
    QVERIFY(!errorOf([&] { player.Open(); }).isEmpty());
    // The failed open has sent commands of its own; without this the empty list checked below
    // could not show that the refused command sent nothing.
    device.clearCommands();
    QCOMPARE(errorOf([&] { command(player); }), QStringLiteral("No MCI device open"));
    QVERIFY(device.commands().isEmpty());
}

void TestTMediaPlayer::playRewindsAtTheEnd_data() {
    QTest::addColumn<bool>("autoRewind");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("length");
    QTest::addColumn<QStringList>("expectedCommands");
    // Position 1000 has reached length 1000, so a seek to 0 goes out before the play. At 999, in
    // the next row, the play follows directly.
    QTest::newRow("at the end") << true << 1000 << 1000
                                << QStringList{"position", "length", "seek 0", "play"};
    QTest::newRow("in the middle")
        << true << 999 << 1000 << QStringList{"position", "length", "play"};
    QTest::newRow("at the start") << true << 0 << 1000 << QStringList{"position", "length", "play"};
    // With a length of 0 the position 0 already counts as the end, so the seek is sent although it
    // moves nothing.
    QTest::newRow("empty file") << true << 0 << 0
                                << QStringList{"position", "length", "seek 0", "play"};
    // With the rewind off, the player does not even ask for position and length.
    QTest::newRow("no auto rewind") << false << 1000 << 1000 << QStringList{"play"};
}

void TestTMediaPlayer::playRewindsAtTheEnd() {
    QFETCH(bool, autoRewind);
    QFETCH(int, position);
    QFETCH(int, length);
    QFETCH(QStringList, expectedCommands);
    FakeMediaDevice device;
    TMediaPlayer player(device);
    // Rewinding is on by default; the check must come before the row's value is set.
    QVERIFY(player.AutoRewind());
    player.setAutoRewind(autoRewind);
    player.setFileName(QStringLiteral("/x/a.avi"));
    player.Open();
    device.setLength(length);
    device.setPosition(position);
    device.clearCommands();
    player.Play();
    QCOMPARE(device.commands(), expectedCommands);
    QCOMPARE(device.mode(), Mode::Playing);
}

void TestTMediaPlayer::pauseTogglesByMode_data() {
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("expectedCommands");
    QTest::addColumn<Mode>("expectedMode");
    // An empty "refused" column means that the device accepts every command.
    QTest::newRow("playing pauses")
        << Mode::Playing << "" << 10 << QStringList{"pause"} << Mode::Paused;
    QTest::newRow("paused resumes")
        << Mode::Paused << "" << 10 << QStringList{"resume"} << Mode::Playing;
    // A refused resume falls back on the steps of Play(), including its check for the end: 10 of
    // 500 needs no seek, while 500 of 500 in the next row is rewound first.
    QTest::newRow("resume refused plays")
        << Mode::Paused << "resume" << 10 << QStringList{"resume", "position", "length", "play"}
        << Mode::Playing;
    QTest::newRow("resume refused at the end rewinds")
        << Mode::Paused << "resume" << 500
        << QStringList{"resume", "position", "length", "seek 0", "play"} << Mode::Playing;
    // Pause() does not start a stopped file: no command is sent and the mode stays as it was.
    QTest::newRow("stopped does nothing")
        << Mode::Stopped << "" << 10 << QStringList{} << Mode::Stopped;
}

void TestTMediaPlayer::pauseTogglesByMode() {
    QFETCH(Mode, mode);
    QFETCH(QString, refused);
    QFETCH(int, position);
    QFETCH(QStringList, expectedCommands);
    QFETCH(Mode, expectedMode);
    FakeMediaDevice device;
    TMediaPlayer player(device);
    player.setFileName(QStringLiteral("/x/a.avi"));
    player.Open();
    device.setLength(500);
    device.setPosition(position);
    // The mode is set on the device directly, so a row can begin in any mode without going through
    // Play() or Pause().
    device.setMode(mode);
    if (!refused.isEmpty())
        device.refuse(refused);
    device.clearCommands();
    player.Pause();
    QCOMPARE(device.commands(), expectedCommands);
    QCOMPARE(device.mode(), expectedMode);
}

// Unlike a failed open, a refused play, pause, resume or seek raises no error and leaves the file
// open.
void TestTMediaPlayer::refusalsAreSilent() {
    FakeMediaDevice device;
    TMediaPlayer player(device);
    player.setFileName(QStringLiteral("/x/a.avi"));
    player.Open();
    for (const char* command : {"play", "pause", "resume", "seek"})
        device.refuse(QString::fromLatin1(command));
    device.setLength(100);
    device.setPosition(100);
    device.clearCommands();
    QCOMPARE(errorOf([&] { player.Play(); }), QString());
    QCOMPARE(errorOf([&] { player.setPosition(20); }), QString());
    device.setMode(Mode::Paused);
    QCOMPARE(errorOf([&] { player.Pause(); }), QString());
    // Refused commands are recorded as well. The first four come from Play() at 100 of 100, "seek
    // 20" from setPosition(20), and the rest from Pause(), whose refused resume leads to the steps
    // of Play(). A refused seek does not keep the play from being sent.
    QCOMPARE(device.commands(), (QStringList{"position", "length", "seek 0", "play", "seek 20",
                                             "resume", "position", "length", "seek 0", "play"}));
    // Neither the seeks to 0 nor the one to 20 took effect, so the position is still the 100 set
    // above.
    QCOMPARE(player.Position(), 100);
    QVERIFY(player.isOpen());
}

void TestTMediaPlayer::displayRect_data() {
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QSize>("expectedSize");
    QTest::addColumn<QRect>("expectedRect");
    QTest::newRow("client rect") << QRect(0, 0, 640, 480) << QSize(640, 480)
                                 << QRect(0, 0, 640, 480);
    // The size is taken from the right and bottom edges, not from the width and height. This QRect
    // is 90 by 40 with right 99 and bottom 59, and adding one to each gives 100 by 60 at the
    // unchanged origin.
    QTest::newRow("right and bottom as size")
        << QRect(QPoint(10, 20), QPoint(99, 59)) << QSize(100, 60) << QRect(10, 20, 100, 60);
    QTest::newRow("zero falls back to the video size")
        << QRect() << QSize(320, 240) << QRect(0, 0, 320, 240);
    // A width of -5 from x 5 puts right at -1, and right plus one is 0; the height works out
    // likewise. Both being zero selects the video size, but the origin 5,7 is kept.
    QTest::newRow("zero right and bottom off the origin")
        << QRect(QPoint(5, 7), QSize(-5, -7)) << QSize(320, 240) << QRect(5, 7, 320, 240);
    // The fallback needs both values to be zero; with a height of 50 the zero width is passed on
    // as it is.
    QTest::newRow("only the width zero")
        << QRect(0, 0, 0, 50) << QSize(0, 50) << QRect(0, 0, 0, 50);
}

namespace {

// The player only needs somewhere to send frames; what a panel makes of them is its own test.
class BlankDisplay : public VideoDisplay {
public:
    void presentVideoFrame(const QImage&, const QRect&, bool) override {}
    void clearVideo() override {}
    void setVideoRunning(bool) override {}
    // Handing the size back unchanged keeps the display from altering the numbers that the test
    // compares.
    QSize renderSizeFor(QSize size) const override { return size; }
};

} // namespace

void TestTMediaPlayer::displayRect() {
    QFETCH(QRect, rect);
    QFETCH(QSize, expectedSize);
    QFETCH(QRect, expectedRect);
    FakeMediaDevice device;
    device.setVideo(QSize(320, 240));
    TMediaPlayer player(device);
    BlankDisplay display;
    player.setDisplay(&display);
    QCOMPARE(player.Display(), &display);
    player.setFileName(QStringLiteral("/x/a.avi"));
    player.Open();
    QCOMPARE(device.commands(), (QStringList{"open /x/a.avi", "setOutputSize 320x240"}));
    // Before any rectangle is set, an opened video gets one of its own size at the origin.
    QCOMPARE(player.displayRect(), QRect(0, 0, 320, 240));

    device.clearCommands();
    player.setDisplayRect(rect);
    QCOMPARE(device.commands(), QStringList{QStringLiteral("setOutputSize %1x%2")
                                                .arg(expectedSize.width())
                                                .arg(expectedSize.height())});
    QCOMPARE(player.displayRect(), expectedRect);
}

void TestTMediaPlayer::displayRectWithoutVideoIsOnlyRecorded() {
    FakeMediaDevice device;
    TMediaPlayer player(device);
    // Without an open file there is no error here, unlike Play() or setPosition(): the rectangle
    // is just stored.
    player.setDisplayRect(QRect(0, 0, 200, 100));
    QCOMPARE(player.displayRect(), QRect(0, 0, 200, 100));
    player.setFileName(QStringLiteral("/x/sound.wav"));
    player.Open();
    player.setDisplayRect(QRect(0, 0, 300, 150));
    QCOMPARE(player.displayRect(), QRect(0, 0, 300, 150));
    // No setOutputSize was sent for either rectangle, before or after the open, since this device
    // has been given no video.
    QCOMPARE(device.commands(), QStringList{"open /x/sound.wav"});
    QVERIFY(device.outputSize().isEmpty());
}

namespace {

// Writes down what it is told of the video's running.
class RunningDisplay : public VideoDisplay {
public:
    void presentVideoFrame(const QImage&, const QRect&, bool) override {}
    void clearVideo() override {}
    void setVideoRunning(bool running) override { told.append(running); }
    QSize renderSizeFor(QSize size) const override { return size; }
    // Keeps every call in order, repeats included, so one call too many fails the comparison as
    // surely as a wrong value.
    QList<bool> told;
};

} // namespace

void TestTMediaPlayer::theDisplayIsToldOnlyAVideoRuns_data() {
    QTest::addColumn<QSize>("video");
    QTest::addColumn<QList<bool>>("told");
    // At the open, at the play, at the pause.
    QTest::newRow("video") << QSize(320, 240) << QList<bool>{false, false, true, false};
    // No frame comes for a picture to wait for.
    QTest::newRow("sound only") << QSize() << QList<bool>{false, false, false, false};
}

void TestTMediaPlayer::theDisplayIsToldOnlyAVideoRuns() {
    QFETCH(QSize, video);
    QFETCH(QList<bool>, told);
    FakeMediaDevice device;
    device.setVideo(video);
    TMediaPlayer player(device);
    RunningDisplay display;
    player.setDisplay(&display);
    player.setFileName(QStringLiteral("/x/a.avi"));
    player.Open();
    player.Play();
    // The device is playing by now, so this pauses, and the last value told is false.
    player.Pause();
    QCOMPARE(display.told, told);
}

// QTEST_MAIN supplies main(). The moc output is included below it because the Q_OBJECT class is
// defined in this source file.
QTEST_MAIN(TestTMediaPlayer)
#include "tst_tmediaplayer.moc"
