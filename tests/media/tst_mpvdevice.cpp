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
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using Format = VideoFixtures::Format;
using Mode = MediaDevice::Mode;

Q_DECLARE_METATYPE(Format)

namespace {

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 255, 0);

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
    void playAtTheEndRestarts();
    void secondOpenReplacesTheFirst();
    void callsLeftByAnEngineLetGoChangeNothing();
    void soundOnlyPlays_data();
    void soundOnlyPlays();
    void badInputsFailOnce_data();
    void badInputsFailOnce();
    void stuckFileTimesOut();
    void pauseRightAfterPlayTakesEffect();
    void awkwardNamesPlay_data();
    void awkwardNamesPlay();

private:
    QString video(Format format) const { return videos_.value(int(format)); }

    QTemporaryDir dir_;
    QHash<int, QString> videos_;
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

// A window made small again holds no frames of its large size: the buffers they were drawn
// into go back to the system, also while the video stands still.
void TestMpvDevice::buffersOfAnOldSizeGoBack() {
    const QSize large(4096, 2048);
    const double frameMiB = large.width() * large.height() * 4 / (1024.0 * 1024.0);
    MpvDevice device(boundaryMediaHost(), testEngineOptions());
    device.setOutputSize(large);
    device.open(video(Format::Mp4H264));
    // Played so that frames are drawn in turn into more than one buffer.
    int newFrames = 0;
    connect(&device, &MediaDevice::frameRendered, this,
            [&](bool newFrame) { newFrames += newFrame ? 1 : 0; });
    QVERIFY(device.play());
    QTRY_VERIFY_WITH_TIMEOUT(newFrames >= 4, 5000);
    QVERIFY(device.pause());
    const double held = residentMiB();

    device.setOutputSize(QSize(64, 48));
    QCOMPARE(device.frame().size(), QSize(64, 48));
    const double given = held - residentMiB();
    QVERIFY2(given >= 1.5 * frameMiB,
             qPrintable(QStringLiteral("%1 MiB of %2 MiB frames given back")
                            .arg(given, 0, 'f', 1)
                            .arg(frameMiB)));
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
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing file") << "missing"
                                  << "File not found";
    QTest::newRow("directory") << "directory"
                               << "Is a directory";
    QTest::newRow("unreadable") << "unreadable"
                                << "Permission denied";
    QTest::newRow("in a folder without search permission") << "unsearchable"
                                                           << "Permission denied";
    QTest::newRow("random bytes") << "random"
                                  << "Unrecognized file format";
    QTest::newRow("zero bytes") << "empty"
                                << "Unrecognized file format";
    QTest::newRow("truncated video") << "truncated"
                                     << "Unrecognized file format";
    QTest::newRow("playlist") << "playlist"
                              << "Unrecognized file format";
}

void TestMpvDevice::badInputsFailOnce() {
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QString path = dir_.filePath(QStringLiteral("bad-") + kind);
    QFile::remove(path);
    std::function<void()> unlock = [] {};
    const auto unlockAtEnd = qScopeGuard([&] { unlock(); });
    QFile file(path);
    if (kind == "directory") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "unsearchable") {
        const QString folder = dir_.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(folder));
        QFile::copy(video(Format::AviMjpeg), folder + QStringLiteral("/clip.avi"));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        path = folder + QStringLiteral("/clip.avi");
        unlock = [folder] {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        };
    } else if (kind != "missing") {
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == "random") {
            QByteArray bytes(4096, '\0');
            for (qsizetype i = 0; i < bytes.size(); ++i)
                bytes[i] = char((i * 7919 + 13) % 251);
            file.write(bytes);
        } else if (kind == "truncated") {
            QFile source(video(Format::Mp4H264));
            QVERIFY(source.open(QIODevice::ReadOnly));
            file.write(source.read(source.size() / 2));
        } else if (kind == "playlist") {
            file.write(QFile::encodeName(video(Format::AviMjpeg)) + "\n");
        } else if (kind == "unreadable") {
            file.write("x");
            file.setPermissions(QFileDevice::WriteOwner);
        }
        file.close();
    }

    MpvDevice device(boundaryMediaHost(), testEngineOptions());
    device.open(video(Format::AviRaw));
    QSignalSpy frames(&device, &MediaDevice::frameRendered);
    const QStringList errors = errorsOf([&] { device.open(path); });
    QCOMPARE(errors.size(), 1);
    qInfo("%s: %s", qPrintable(kind), qPrintable(errors.first()));
    QVERIFY(errors.first().startsWith(expected));
    QVERIFY(errors.first().size() > 5);
    QVERIFY(!device.isOpen());
    QCOMPARE(device.mode(), Mode::NotReady);
    QVERIFY(device.frame().isNull());
    QVERIFY(!device.play());
    QCOMPARE(device.position(), 0);

    // The device is as good as new afterwards.
    device.open(video(Format::AviMjpeg));
    QVERIFY(fills(device.frame(), kRed));
}

void TestMpvDevice::stuckFileTimesOut() {
    const QString fifo = dir_.filePath("fifo.avi");
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    MpvDevice::Options options = testEngineOptions();
    options.openTimeout = std::chrono::milliseconds(400);
    MpvDevice device(boundaryMediaHost(), options);
    QElapsedTimer timer;
    timer.start();
    const QStringList errors = errorsOf([&] { device.open(fifo); });
    QCOMPARE(errors, QStringList{"The file could not be opened in time"});
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!device.isOpen());

    device.open(video(Format::AviMjpeg));
    QVERIFY(device.play());
    QTRY_VERIFY(device.position() > 100);

    // Lets the abandoned engine finish its read, so it can end.
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close(writer);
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
