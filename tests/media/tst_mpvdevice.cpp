#include "BadInputs.h"
#include "BoundaryMediaHost.h"
#include "EngineOptions.h"
#include "Errors.h"
#include "MpvDevice.h"
#include "Pixels.h"
#include "TMediaPlayer.h"
#include "UserPermissions.h"
#include "VideoFixtures.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <chrono>
#include <functional>
#include <thread>

using Format = VideoFixtures::Format;
using Mode = MediaDevice::Mode;

Q_DECLARE_METATYPE(Format)

namespace {

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 255, 0);

// Where along the middle row (or column) a channel passes half way from its value at the start
// to its value at the end, in pixels from the start (pixel i spans i to i + 1); -1 if it never
// does.
double crossing(const QImage& image, Qt::Orientation along, int (*channel)(QRgb)) {
    const bool row = along == Qt::Horizontal;
    const int length = row ? image.width() : image.height();
    const auto at = [&](int i) {
        return double(
            channel(row ? image.pixel(i, image.height() / 2) : image.pixel(image.width() / 2, i)));
    };
    const double half = (at(0) + at(length - 1)) / 2.0;
    for (int i = 0; i + 1 < length; ++i) {
        const double a = at(i) - half;
        const double b = at(i + 1) - half;
        if (a == 0.0)
            return i + 0.5;
        if ((a < 0.0) != (b < 0.0))
            return i + 0.5 + a / (a - b);
    }
    return -1.0;
}

// The process's resident memory, as the system counts it.
double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0.0;
}

// Every way a file can be bad must end in one error with a readable text.
QStringList errorsOf(const std::function<void()>& call) {
    QStringList texts;
    try {
        call();
    } catch (const EMCIDeviceError& e) {
        texts << e.message();
    }
    return texts;
}

} // namespace

class TestMpvDevice : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void openShowsFirstFrameStretched_data();
    void openShowsFirstFrameStretched();
    void playPauseResumeToTheEnd_data();
    void playPauseResumeToTheEnd();
    void seekShowsTheFrameThere();
    void aFrameStillHeldKeepsItsPixels();
    void buffersOfAnOldSizeGoBack();
    void aBusyWindowCostsNoThirdBuffer();
    void aFrameNotTakenKeepsItsNewsThroughARedrawAtANewSize();
    void colourEdgeStaysInPlaceAtAnyWidth_data();
    void colourEdgeStaysInPlaceAtAnyWidth();
    void playAtTheEndRestarts();
    void secondOpenReplacesTheFirst();
    void callsLeftByAnEngineLetGoChangeNothing();
    void soundOnlyPlays_data();
    void soundOnlyPlays();
    void badInputsFailOnce_data();
    void badInputsFailOnce();
    void whatDecodesAtAllOpens_data();
    void whatDecodesAtAllOpens();
    void stuckFileTimesOut();
    void pauseRightAfterPlayTakesEffect();
    void awkwardNamesPlay_data();
    void awkwardNamesPlay();

private:
    QString video(Format format) const { return videos_.value(int(format)); }
    // Frames of 4096 x 2048, large enough for a buffer more or less to show in the resident
    // size: the device plays them, its new frames counted.
    bool playLargeFrames(MpvDevice& device, int& newFrames);
    static constexpr QSize kLargeFrame{4096, 2048};
    static double largeFrameMiB() {
        return kLargeFrame.width() * kLargeFrame.height() * 4 / (1024.0 * 1024.0);
    }

    QTemporaryDir dir_;
    QHash<int, QString> videos_;
    // A second of MJPEG video beside a tone.
    QString videoAndSound_;
};

void TestMpvDevice::initTestCase() {
    MpvDevice::prepareProcess();
    QVERIFY(meetFilePermissionsAsAUser());
    REQUIRE_FFMPEG();
    QVERIFY(dir_.isValid());
    for (Format format : {Format::AviMjpeg, Format::AviMpeg4, Format::AviRaw, Format::Mp4H264,
                          Format::MkvH264, Format::WebmVp9}) {
        const QString name = QStringLiteral("clip%1").arg(int(format));
        const QString path = VideoFixtures::makeVideo(dir_.path(), name, format, QSize(64, 48), 1.0,
                                                      25, {kRed, kBlue});
        QVERIFY2(!path.isEmpty(), qPrintable(name));
        videos_.insert(int(format), path);
    }
    videoAndSound_ = dir_.filePath("video-and-sound.avi");
    QVERIFY(VideoFixtures::makeClip(
        videoAndSound_, {"color=c=red:s=64x48:r=25:d=1", "sine=frequency=440:duration=1"},
        {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-c:a", "pcm_s16le", "-f", "avi"}));
}

void TestMpvDevice::openShowsFirstFrameStretched_data() {
    QTest::addColumn<Format>("format");
    QTest::newRow("AVI MJPEG") << Format::AviMjpeg;
    QTest::newRow("AVI MPEG-4") << Format::AviMpeg4;
    QTest::newRow("AVI raw") << Format::AviRaw;
    QTest::newRow("MP4 H.264") << Format::Mp4H264;
    QTest::newRow("MKV H.264") << Format::MkvH264;
    QTest::newRow("WebM VP9") << Format::WebmVp9;
}

void TestMpvDevice::openShowsFirstFrameStretched() {
    QFETCH(Format, format);
    MpvDevice device(boundaryMediaHost(), testEngineOptions());
    QSignalSpy modes(&device, &MediaDevice::modeChanged);
    device.setOutputSize(QSize(200, 90));
    device.open(video(format));
    QVERIFY(device.isOpen());
    QVERIFY(device.hasVideo());
    QCOMPARE(device.videoSize(), QSize(64, 48));
    QCOMPARE(device.mode(), Mode::Stopped);
    QCOMPARE(modes.count(), 1);
    QCOMPARE(device.position(), 0);
    QVERIFY2(qAbs(device.length() - 1000) <= 80, qPrintable(QString::number(device.length())));
    QCOMPARE(device.frame().size(), QSize(200, 90));
    QCOMPARE(device.frame().format(), QImage::Format_RGB32);
    QCOMPARE(quintptr(device.frame().constBits()) % 64, quintptr(0));
    QVERIFY(fills(device.frame(), kRed));

    // A new output size renders the same frame again at once.
    QSignalSpy frames(&device, &MediaDevice::frameRendered);
    device.setOutputSize(QSize(31, 170));
    QCOMPARE(frames.count(), 1);
    QCOMPARE(frames.first().first().toBool(), false);
    QCOMPARE(device.frame().size(), QSize(31, 170));
    QVERIFY(fills(device.frame(), kRed));

    device.close();
    QVERIFY(!device.isOpen());
    QCOMPARE(device.mode(), Mode::NotReady);
    QVERIFY(device.frame().isNull());
}

void TestMpvDevice::playPauseResumeToTheEnd_data() {
    QTest::addColumn<Format>("format");
    QTest::newRow("AVI MJPEG") << Format::AviMjpeg;
    QTest::newRow("MP4 H.264") << Format::Mp4H264;
    QTest::newRow("WebM VP9") << Format::WebmVp9;
}

void TestMpvDevice::playPauseResumeToTheEnd() {
    QFETCH(Format, format);
    MpvDevice device(boundaryMediaHost(), testEngineOptions());
    device.open(video(format));
    QSignalSpy frames(&device, &MediaDevice::frameRendered);
    QVERIFY(device.play());
    QCOMPARE(device.mode(), Mode::Playing);
    QTRY_VERIFY(device.position() > 100);

    QVERIFY(device.pause());
    QCOMPARE(device.mode(), Mode::Paused);
    const std::int32_t paused = device.position();
    QTest::qWait(150);
    QCOMPARE(device.position(), paused);

    QVERIFY(device.resume());
    QCOMPARE(device.mode(), Mode::Playing);
    QTRY_COMPARE_WITH_TIMEOUT(device.mode(), Mode::Stopped, 5000);
    QCOMPARE(device.position(), device.length());
    QVERIFY(frames.count() >= 10);
    QVERIFY(std::any_of(frames.cbegin(), frames.cend(),
                        [](const QList<QVariant>& args) { return args.first().toBool(); }));
    QVERIFY(fills(device.frame(), kBlue));
    // Nothing is left to play at the end.
    QVERIFY(!device.play());
    QCOMPARE(device.mode(), Mode::Stopped);
}

void TestMpvDevice::seekShowsTheFrameThere() {
    MpvDevice device(boundaryMediaHost(), testEngineOptions());
    device.open(video(Format::MkvH264));
    QVERIFY(device.play());
    QVERIFY(device.seek(750));
    QCOMPARE(device.mode(), Mode::Stopped);
    QVERIFY2(qAbs(device.position() - 750) <= 40, qPrintable(QString::number(device.position())));
    QVERIFY(fills(device.frame(), kBlue));
    QVERIFY(device.seek(100));
    QVERIFY(fills(device.frame(), kRed));
    QTest::qWait(100);
    QVERIFY2(qAbs(device.position() - 100) <= 40, qPrintable(QString::number(device.position())));
}

// Frames are drawn into buffers used again in turn: one the display still holds must never be
// drawn over.
void TestMpvDevice::aFrameStillHeldKeepsItsPixels() {
    MpvDevice device(boundaryMediaHost(), testEngineOptions());
    device.setOutputSize(QSize(120, 90));
    device.open(video(Format::Mp4H264));
    const QImage held = device.frame();
    QVERIFY(fills(held, kRed));
    int frames = 0;
    connect(&device, &MediaDevice::frameRendered, this, [&] { ++frames; });
    QVERIFY(device.play());
    QTRY_COMPARE_WITH_TIMEOUT(device.mode(), Mode::Stopped, 5000);
    QVERIFY(frames >= 10);
    QVERIFY(fills(device.frame(), kBlue));
    QVERIFY(fills(held, kRed));
    QCOMPARE(held.size(), QSize(120, 90));
}

bool TestMpvDevice::playLargeFrames(MpvDevice& device, int& newFrames) {
    device.setOutputSize(kLargeFrame);
    device.open(video(Format::Mp4H264));
    connect(&device, &MediaDevice::frameRendered, this,
            [&](bool newFrame) { newFrames += newFrame ? 1 : 0; });
    return device.play();
}

// A window made small again holds no frames of its large size: the buffers they were drawn
// into go back to the system, also while the video stands still.
void TestMpvDevice::buffersOfAnOldSizeGoBack() {
    MpvDevice device(boundaryMediaHost(), testEngineOptions());
    int newFrames = 0;
    QVERIFY(playLargeFrames(device, newFrames));
    // Played so that frames are drawn in turn into more than one buffer.
    QTRY_VERIFY_WITH_TIMEOUT(newFrames >= 4, 5000);
    QVERIFY(device.pause());
    const double held = residentMiB();

    device.setOutputSize(QSize(64, 48));
    QCOMPARE(device.frame().size(), QSize(64, 48));
    const double given = held - residentMiB();
    const double frameMiB = largeFrameMiB();
    QVERIFY2(given >= 1.5 * frameMiB,
             qPrintable(QStringLiteral("%1 MiB of %2 MiB frames given back")
                            .arg(given, 0, 'f', 1)
                            .arg(frameMiB)));
}

// Frames drawn while the window is too busy to take the one waiting go into that one's buffer,
// as the window takes only the newest: a large window's first paints cost no third full-size
// buffer.
void TestMpvDevice::aBusyWindowCostsNoThirdBuffer() {
    MpvDevice device(boundaryMediaHost(), testEngineOptions());
    int newFrames = 0;
    QVERIFY(playLargeFrames(device, newFrames));
    // Taken as they come: two buffers in turn.
    QTRY_VERIFY_WITH_TIMEOUT(newFrames >= 3, 5000);
    const double before = residentMiB();
    const int taken = newFrames;
    // Several frame intervals without taking any.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QTRY_VERIFY_WITH_TIMEOUT(newFrames > taken, 2000);
    const double grown = residentMiB() - before;
    const double frameMiB = largeFrameMiB();
    QVERIFY2(
        grown < 0.5 * frameMiB,
        qPrintable(
            QStringLiteral("%1 MiB more with %2 MiB frames").arg(grown, 0, 'f', 1).arg(frameMiB)));
}

// A new frame still waiting to be taken gives its buffer to the redraw a resize asks for, which
// draws the same video frame again: the frame taken must still tell the video moved on, or the
// flash waiting for it takes the next frame's place instead, and a seek waits out its bound.
void TestMpvDevice::aFrameNotTakenKeepsItsNewsThroughARedrawAtANewSize() {
    MpvDevice device(boundaryMediaHost(), testEngineOptions());
    device.setOutputSize(QSize(120, 90));
    device.open(video(Format::Mp4H264));
    QList<bool> told;
    connect(&device, &MediaDevice::frameRendered, this, [&](bool newFrame) { told << newFrame; });
    QVERIFY(device.play());
    QTRY_VERIFY_WITH_TIMEOUT(told.count(true) >= 2, 5000);
    // Several frame intervals without taking any: the frame drawn last waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    told.clear();
    device.setOutputSize(QSize(121, 91));
    QCOMPARE(device.frame().size(), QSize(121, 91));
    QCOMPARE(told, QList<bool>{true});
}

void TestMpvDevice::colourEdgeStaysInPlaceAtAnyWidth_data() {
    QTest::addColumn<Qt::Orientation>("along");
    QTest::addColumn<QSize>("output");
    QTest::newRow("odd width, enlarged") << Qt::Horizontal << QSize(201, 90);
    QTest::newRow("odd width, reduced") << Qt::Horizontal << QSize(47, 30);
    QTest::newRow("even width, enlarged") << Qt::Horizontal << QSize(640, 90);
    QTest::newRow("odd height, enlarged") << Qt::Vertical << QSize(90, 201);
    QTest::newRow("odd height, reduced") << Qt::Vertical << QSize(30, 37);
}

// A red half beside a blue half, with chroma at half resolution as videos carry it: the
// picture is scaled whole (its first and last pixels are the video's own colours), and the
// edge stays where it is in the video for the colour and the brightness alike; a scaler
// resampling from the wrong origin, or colour placed half a sample off, moves one of them.
void TestMpvDevice::colourEdgeStaysInPlaceAtAnyWidth() {
    QFETCH(Qt::Orientation, along);
    QFETCH(QSize, output);
    const bool row = along == Qt::Horizontal;
    const QString path =
        dir_.filePath(row ? QStringLiteral("beside.mp4") : QStringLiteral("above.mp4"));
    if (!QFile::exists(path))
        QVERIFY(VideoFixtures::makeClip(
            path,
            {QStringLiteral("color=c=red:s=%1:r=10:d=1").arg(row ? "32x48" : "64x24"),
             QStringLiteral("color=c=blue:s=%1:r=10:d=1").arg(row ? "32x48" : "64x24")},
            {"-filter_complex", row ? "hstack" : "vstack", "-c:v", "libx264", "-qp", "0",
             "-pix_fmt", "yuv420p", "-f", "mp4"}));
    MpvDevice device(boundaryMediaHost(), testEngineOptions());
    device.setOutputSize(output);
    device.open(path);
    const QImage& frame = device.frame();
    QCOMPARE(frame.size(), output);
    const int last = (row ? output.width() : output.height()) - 1;
    QVERIFY(colourAt(frame, row ? QPoint(0, output.height() / 2) : QPoint(output.width() / 2, 0),
                     kRed));
    QVERIFY(colourAt(
        frame, row ? QPoint(last, output.height() / 2) : QPoint(output.width() / 2, last), kBlue));
    const double edge = (last + 1) / 2.0;
    const double red = crossing(frame, along, qRed);
    const double blue = crossing(frame, along, qBlue);
    const double grey = crossing(frame, along, qGray);
    // A sample of the video's chroma spans two of its pixels.
    const double chromaSample = 2.0 * (last + 1) / (row ? 64.0 : 48.0);
    qInfo("edge %.2f: red %.2f blue %.2f grey %.2f, chroma sample %.2f", edge, red, blue, grey,
          chromaSample);
    QVERIFY2(std::abs(grey - edge) <= 0.5, qPrintable(QString::number(grey)));
    QVERIFY2(std::abs(red - edge) <= chromaSample / 4, qPrintable(QString::number(red)));
    QVERIFY2(std::abs(blue - edge) <= chromaSample / 4, qPrintable(QString::number(blue)));
}

void TestMpvDevice::playAtTheEndRestarts() {
    MpvDevice device(boundaryMediaHost(), testEngineOptions());
    TMediaPlayer player(device);
    player.setFileName(video(Format::AviMpeg4));
    player.Open();
    player.Play();
    QTRY_COMPARE_WITH_TIMEOUT(device.mode(), Mode::Stopped, 5000);
    QCOMPARE(player.Position(), player.Length());

    player.Play();
    QCOMPARE(device.mode(), Mode::Playing);
    QVERIFY2(player.Position() < 300, qPrintable(QString::number(player.Position())));
    QTRY_VERIFY(player.Position() > 100);
}

void TestMpvDevice::secondOpenReplacesTheFirst() {
    const QString green = VideoFixtures::makeVideo(dir_.path(), "green.avi", Format::AviMjpeg,
                                                   QSize(32, 64), 2.0, 10, {kGreen});
    QVERIFY(!green.isEmpty());
    MpvDevice device(boundaryMediaHost(), testEngineOptions());
    device.open(video(Format::Mp4H264));
    QVERIFY(device.play());
    device.open(green);
    QCOMPARE(device.mode(), Mode::Stopped);
    QCOMPARE(device.videoSize(), QSize(32, 64));
    QCOMPARE(device.frame().size(), QSize(32, 64));
    QVERIFY(fills(device.frame(), kGreen));
    QVERIFY2(qAbs(device.length() - 2000) <= 120, qPrintable(QString::number(device.length())));
    QCOMPARE(device.position(), 0);
}

// An engine let go of while it plays leaves calls it posted still queued, and its renderer and
// callbacks go while frames flow: none of it reaches the file opened at once after it. Many
// rounds, so that some find calls queued at the very moment of the open (under the sanitizer, a
// callback reaching a renderer gone would end the run).
void TestMpvDevice::callsLeftByAnEngineLetGoChangeNothing() {
    const QString green = VideoFixtures::makeVideo(
        dir_.path(), "green-second.avi", Format::AviMjpeg, QSize(32, 64), 1.0, 25, {kGreen});
    QVERIFY(!green.isEmpty());
    MpvDevice device(boundaryMediaHost(), testEngineOptions());
    int newFrames = 0;
    QList<QImage> shown;
    QList<Mode> modes;
    connect(&device, &MediaDevice::frameRendered, this, [&](bool newFrame) {
        newFrames += newFrame ? 1 : 0;
        shown.append(device.frame());
    });
    connect(&device, &MediaDevice::modeChanged, this, [&] { modes.append(device.mode()); });
    for (int round = 0; round < 15; ++round) {
        const QByteArray why = QByteArrayLiteral("round ") + QByteArray::number(round);
        device.open(video(Format::Mp4H264));
        newFrames = 0;
        QVERIFY2(device.play(), why);
        QTRY_VERIFY2_WITH_TIMEOUT(newFrames >= 2, why, 5000);

        device.open(green);
        shown.clear();
        modes.clear();
        // What the first engine left queued runs now.
        QCoreApplication::processEvents();
        QCOMPARE(device.mode(), Mode::Stopped);
        QCOMPARE(device.videoSize(), QSize(32, 64));
        QVERIFY2(fills(device.frame(), kGreen), why);
        QCOMPARE(device.position(), 0);
        QVERIFY2(qAbs(device.length() - 1000) <= 120, why);

        newFrames = 0;
        QVERIFY2(device.play(), why);
        QTRY_VERIFY2_WITH_TIMEOUT(newFrames >= 2, why, 5000);
        QVERIFY2(device.pause(), why);
        QCOMPARE(modes, QList<Mode>({Mode::Playing, Mode::Paused}));
        for (const QImage& frame : std::as_const(shown)) {
            QCOMPARE(frame.size(), QSize(32, 64));
            QVERIFY2(fills(frame, kGreen), why);
        }
    }
}

void TestMpvDevice::soundOnlyPlays_data() {
    QTest::addColumn<Format>("format");
    QTest::newRow("WAV") << Format::Wav;
    QTest::newRow("Ogg Vorbis") << Format::Ogg;
    QTest::newRow("MP3 with cover art") << Format::Mp3Cover;
}

void TestMpvDevice::soundOnlyPlays() {
    QFETCH(Format, format);
    const QString path = VideoFixtures::makeSound(dir_.path(), "sound", format, 0.6);
    QVERIFY(!path.isEmpty());
    MpvDevice device(boundaryMediaHost(), testEngineOptions());
    QSignalSpy frames(&device, &MediaDevice::frameRendered);
    device.open(path);
    QVERIFY(!device.hasVideo());
    QVERIFY(device.videoSize().isEmpty());
    QVERIFY(device.frame().isNull());
    QVERIFY2(qAbs(device.length() - 600) <= 60, qPrintable(QString::number(device.length())));
    QVERIFY(device.play());
    QTRY_COMPARE_WITH_TIMEOUT(device.mode(), Mode::Stopped, 5000);
    QCOMPARE(device.position(), device.length());
    QVERIFY(device.frame().isNull());
    QCOMPARE(frames.count(), 0);
}

void TestMpvDevice::badInputsFailOnce_data() {
    // A pipe that nobody writes fails once the open's time is up: stuckFileTimesOut.
    addBadInputRows(
        [](const BadInputCase& c) { return !c.error.isEmpty() && c.input != BadInput::Fifo; });
}

void TestMpvDevice::badInputsFailOnce() {
    QFETCH(BadInput, input);
    QFETCH(QString, error);
    const BadInputFile bad(input, dir_.filePath(QStringLiteral("bad-") + QTest::currentDataTag()),
                           [this](Format format) { return video(format); });
    QVERIFY(bad.made());
    const QString& path = bad.path();

    MpvDevice device(boundaryMediaHost(), testEngineOptions());
    device.open(video(Format::AviRaw));
    QSignalSpy frames(&device, &MediaDevice::frameRendered);
    const QStringList errors = errorsOf([&] { device.open(path); });
    QCOMPARE(errors.size(), 1);
    // The words its box shows: the device's, then the engine's own reason where the engine
    // told one before it gave up (a truncated video's "avformat_open_input() failed").
    const QString& text = errors.first();
    QVERIFY2(text == error || (text.startsWith(error + QStringLiteral(": ")) &&
                               !text.mid(error.size() + 2).trimmed().isEmpty()),
             qPrintable(text));
    QVERIFY(!device.isOpen());
    QCOMPARE(device.mode(), Mode::NotReady);
    QVERIFY(device.frame().isNull());
    QVERIFY(!device.play());
    QCOMPARE(device.position(), 0);

    // The device is as good as new afterwards.
    device.open(video(Format::AviMjpeg));
    QVERIFY(fills(device.frame(), kRed));
}

void TestMpvDevice::whatDecodesAtAllOpens_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("picture");
    // One frame and no sound, which the engine holds at its end as soon as it is shown.
    QTest::newRow("BMP picture") << redPicture("BMP") << true;
    QTest::newRow("PNG picture") << redPicture("PNG") << true;
    QFile clip(videoAndSound_);
    QVERIFY(clip.open(QIODevice::ReadOnly));
    QTest::newRow("sound beside a video that decodes to nothing")
        << relabelled(clip.readAll(), "H264") << false;
}

// A file of which either the picture or the sound decodes plays with no error.
void TestMpvDevice::whatDecodesAtAllOpens() {
    QFETCH(QByteArray, content);
    QFETCH(bool, picture);
    const QString path = dir_.filePath(QStringLiteral("decodes-") + QTest::currentDataTag());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    file.close();

    MpvDevice device(boundaryMediaHost(), testEngineOptions());
    const QStringList errors = errorsOf([&] { device.open(path); });
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    QVERIFY(device.isOpen());
    QCOMPARE(device.mode(), Mode::Stopped);
    if (picture) {
        QCOMPARE(device.videoSize(), QSize(64, 48));
        QVERIFY(fills(device.frame(), kRed));
    } else {
        QVERIFY(device.play());
        QTRY_VERIFY(device.position() > 200);
    }
}

void TestMpvDevice::stuckFileTimesOut() {
    const BadInputFile fifo(BadInput::Fifo, dir_.filePath("fifo.avi"),
                            [this](Format format) { return video(format); });
    QVERIFY(fifo.made());
    MpvDevice::Options options = testEngineOptions();
    options.openTimeout = std::chrono::milliseconds(400);
    MpvDevice device(boundaryMediaHost(), options);
    QElapsedTimer timer;
    timer.start();
    const QStringList errors = errorsOf([&] { device.open(fifo.path()); });
    QCOMPARE(errors, QStringList{"The file could not be opened in time"});
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!device.isOpen());

    device.open(video(Format::AviMjpeg));
    QVERIFY(device.play());
    QTRY_VERIFY(device.position() > 100);
}

// The engine merges a quick play and pause into no change event at all: the pause stands once
// the engine has taken it, not awaited as an event.
void TestMpvDevice::pauseRightAfterPlayTakesEffect() {
    MpvDevice device(boundaryMediaHost(), testEngineOptions());
    device.open(video(Format::Mp4H264));
    for (int round = 0; round < 20; ++round) {
        QVERIFY(device.play());
        QVERIFY2(device.pause(), qPrintable(QStringLiteral("round %1").arg(round)));
        QCOMPARE(device.mode(), Mode::Paused);
    }
    const std::int32_t paused = device.position();
    QTest::qWait(200);
    QCOMPARE(device.position(), paused);
    QVERIFY(device.resume());
    QTRY_VERIFY(device.position() > paused);
}

void TestMpvDevice::awkwardNamesPlay_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("blanks") << "a clip with  blanks.avi";
    QTest::newRow("non-Latin") << "видео 動画 ΒΙΝΤΕΟ.avi";
    QTest::newRow("leading dash") << "-clip.avi";
    QTest::newRow("colon") << "clip:1.avi";
    QTest::newRow("protocol-like") << "http://clip.avi";
}

void TestMpvDevice::awkwardNamesPlay() {
    QFETCH(QString, name);
    const QString folder = QFileInfo(dir_.filePath(name)).absolutePath();
    QVERIFY(QDir().mkpath(folder));
    const QString path =
        VideoFixtures::makeVideo(folder, QFileInfo(name).fileName(), Format::AviMjpeg,
                                 QSize(48, 32), 1.0, 25, {kRed, kBlue});
    QVERIFY(!path.isEmpty());

    MpvDevice device(boundaryMediaHost(), testEngineOptions());
    TMediaPlayer player(device);
    player.setFileName(dir_.path() + QLatin1Char('/') + name);
    player.Open();
    QVERIFY(fills(device.frame(), kRed));
    player.Play();
    QTRY_VERIFY(player.Position() > 100);
}

QTEST_MAIN(TestMpvDevice)
#include "tst_mpvdevice.moc"
