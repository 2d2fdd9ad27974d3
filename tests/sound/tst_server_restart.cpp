#include "BoundaryMediaHost.h"
#include "MpvDevice.h"
#include "SoundServer.h"
#include "VideoFixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest/QTest>

namespace {

// How soon after the sound server starts again the player is heard on it.
constexpr qint64 kSoundBackWithin = 3000;

// The player's streams on the server: the mixer's lines under the program's name.
int playerStreams() {
    int count = 0;
    for (const SoundServer::Properties& stream : SoundServer::sinkInputs())
        count += stream.value(QStringLiteral("application.name")) == QStringLiteral("Orvane");
    return count;
}

} // namespace

// The desktop's sound server restarted while a file plays, crashed or stopped, at once or after
// a while: the player's sound comes back on the new server by itself, time after time, with the
// file still playing, or still paused where it was paused. One file plays through all the
// restarts in turn.
class ServerRestartTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    MpvDevice device_{boundaryMediaHost()};

private slots:
    void initTestCase() {
        MpvDevice::prepareProcess();
        REQUIRE_FFMPEG();
        QVERIFY(dir_.isValid());
        QCOMPARE(playerStreams(), 0);
        const QString file = VideoFixtures::makeSound(dir_.path(), QStringLiteral("Long tone.ogg"),
                                                      VideoFixtures::Format::Ogg, 120);
        QVERIFY(!file.isEmpty());
        device_.open(file);
        QVERIFY(device_.play());
        QElapsedTimer waited;
        waited.start();
        while (playerStreams() == 0 && waited.elapsed() < 10000)
            QTest::qWait(100);
        QCOMPARE(playerStreams(), 1);
    }

    void soundComesBack_data() {
        QTest::addColumn<QString>("signal");
        QTest::addColumn<int>("awayMs");
        QTest::addColumn<bool>("paused");
        QTest::newRow("killed, back at once") << "KILL" << 0 << false;
        QTest::newRow("stopped, back after half a second") << "TERM" << 500 << false;
        QTest::newRow("killed, back after a second") << "KILL" << 1000 << false;
        QTest::newRow("killed while paused, back after a second") << "KILL" << 1000 << true;
        QTest::newRow("killed, back after three seconds") << "KILL" << 3000 << false;
        // Past the player's first tries, which come sooner.
        QTest::newRow("killed, back after six seconds") << "KILL" << 6000 << false;
    }
    void soundComesBack() {
        QFETCH(QString, signal);
        QFETCH(int, awayMs);
        QFETCH(bool, paused);
        QCOMPARE(device_.mode(), MediaDevice::Mode::Playing);
        if (paused)
            QVERIFY(device_.pause());
        QVERIFY(SoundServer::stop(signal));
        // The player plays on meanwhile, with no server to be heard on.
        QTest::qWait(awayMs);
        QElapsedTimer back;
        back.start();
        QVERIFY(SoundServer::start());
        int streams = 0;
        while ((streams = playerStreams()) == 0 && back.elapsed() < kSoundBackWithin)
            QTest::qWait(50);
        QVERIFY2(streams == 1, qPrintable(QStringLiteral("%1 streams of the player %2 ms after "
                                                         "the server started again")
                                              .arg(streams)
                                              .arg(back.elapsed())));
        qInfo("sound back %lld ms after the server started again", back.elapsed());
        if (paused) {
            QCOMPARE(device_.mode(), MediaDevice::Mode::Paused);
            QVERIFY(device_.resume());
        }
        QCOMPARE(device_.mode(), MediaDevice::Mode::Playing);
    }

    // A row that failed while paused leaves the next one playing all the same.
    void cleanup() {
        if (device_.mode() == MediaDevice::Mode::Paused)
            device_.resume();
    }

    void cleanupTestCase() { device_.close(); }
};

QTEST_MAIN(ServerRestartTest)
#include "tst_server_restart.moc"
