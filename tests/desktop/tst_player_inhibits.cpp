// The main window with the real media engine on a real file, on a private session bus with a
// stand-in screen saver service: the screen is kept on exactly while the video plays.
#include "Application.h"
#include "BoundaryMediaHost.h"
#include "DialogDriver.h"
#include "EngineOptions.h"
#include "InhibitStandIns.h"
#include "MpvDevice.h"
#include "TBitBtn.h"
#include "Unit1.h"
#include "VideoFixtures.h"

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

using Mode = MediaDevice::Mode;

namespace {

// Also has to cover the clip playing to its end.
constexpr int kWaitMs = 5000;

} // namespace

class PlayerInhibitsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void heldWhileTheVideoPlays();

private:
    // Waits for the count to become held, since the service answers on its own thread. It returns
    // at once if the count already matches, so a 0 before any playing shows only that nothing is
    // held yet.
    bool screenHeld(int held) {
        return QTest::qWaitFor([&] { return services_->screenSaver.held() == held; }, kWaitMs);
    }

    QTemporaryDir dir_;
    QString video_;
    // Made in initTestCase() and kept past the form's life, so the release sent as the form goes
    // is still logged.
    std::unique_ptr<InhibitServices> services_;
};

void PlayerInhibitsTest::initTestCase() {
    REQUIRE_FFMPEG();
    QVERIFY(dir_.isValid());
    // A short clip, so that the test can wait for it to end by itself.
    video_ = VideoFixtures::makeVideo(dir_.path(), "clip.avi", VideoFixtures::Format::AviMjpeg,
                                      QSize(160, 120), 1.5, 25, {Qt::red, Qt::blue});
    QVERIFY(!video_.isEmpty());
    services_ = std::make_unique<InhibitServices>(InhibitServices::ScreenSaver);
    QVERIFY2(services_->registered(), "no private session bus to register the stand-in on");
}

void PlayerInhibitsTest::heldWhileTheVideoPlays() {
    auto form = std::make_unique<TForm1>(
        std::make_unique<MpvDevice>(boundaryMediaHost(), testEngineOptions()));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const auto mode = [&] { return form->MediaPlayer1.device().mode(); };
    QVERIFY(screenHeld(0));

    // Set up before the trigger, which returns with the file chosen and the video already playing.
    acceptNextFileDialog(video_);
    form->findChild<QAction*>("Openvideofile1")->trigger();
    QCOMPARE(mode(), Mode::Playing);
    QVERIFY2(screenHeld(1), "playing did not keep the screen on");

    QTest::mouseClick(form->BitBtn3, Qt::LeftButton);
    QCOMPARE(mode(), Mode::Paused);
    QVERIFY2(screenHeld(0), "pausing did not let the screen go");
    // The same button resumes a paused video, which takes a new inhibition.
    QTest::mouseClick(form->BitBtn3, Qt::LeftButton);
    QVERIFY(screenHeld(1));

    // The clip's end stops the device.
    QVERIFY(QTest::qWaitFor([&] { return mode() == Mode::Stopped; }, kWaitMs));
    QVERIFY2(screenHeld(0), "the end of the video did not let the screen go");

    // Plays again from the stopped state, so that the form is destroyed while it holds the screen.
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    QVERIFY(screenHeld(1));
    // Closing the window ends the program's use of the screen.
    form.reset();
    // Read without waiting: the release has to be logged by the time the form's destructor
    // returns.
    QCOMPARE(services_->screenSaver.held(), 0);
    // The takes come from opening, resuming and replaying, the gives from pausing, the clip's end
    // and closing.
    QCOMPARE(services_->screenSaver.entries(),
             QStringList({"take", "give", "take", "give", "take", "give"}));
}

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TApplication application(app);
    PlayerInhibitsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_player_inhibits.moc"
