#include "BoundaryMediaHost.h"
#include "MpvDevice.h"
#include "SoundServer.h"
#include "VideoFixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest/QTest>

using SoundServer::Properties;
using SoundServer::sinkInputs;

// What the desktop's mixer shows for the player's sound: a file played by the real engine
// through its default audio output, read back from a private sound server.
class MixerStreamTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    MpvDevice device_{boundaryMediaHost()};
    Properties stream_;

private slots:
    void initTestCase() {
        MpvDevice::prepareProcess();
        REQUIRE_FFMPEG();
        QVERIFY(dir_.isValid());
        QVERIFY2(sinkInputs().isEmpty(), "the private sound server already plays a stream");
        const QString file = VideoFixtures::makeSound(
            dir_.path(), QStringLiteral("Evening tone.ogg"), VideoFixtures::Format::Ogg, 30);
        QVERIFY(!file.isEmpty());
        device_.open(file);
        QVERIFY(device_.play());
        QElapsedTimer waited;
        waited.start();
        QList<Properties> streams;
        while (streams.isEmpty() && waited.elapsed() < 10000) {
            QTest::qWait(100);
            streams = sinkInputs();
        }
        QCOMPARE(streams.size(), 1);
        stream_ = streams.first();
    }

    void streamProperty_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // The mixer's line: the program's name, then the stream's title.
        QTest::newRow("name") << "application.name"
                              << "Orvane";
        QTest::newRow("title") << "media.name"
                               << "Evening tone.ogg";
        // Mixers take the stream's icon name before the program's; the install has an icon
        // under this name.
        QTest::newRow("icon") << "media.icon_name"
                              << "Orvane";
    }
    void streamProperty() {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(stream_.value(key), expected);
    }

    // Nothing the mixer can show still speaks of the engine underneath.
    void noPropertyNamesTheEngine() {
        for (auto it = stream_.cbegin(); it != stream_.cend(); ++it) {
            if (it.key().startsWith(QStringLiteral("application.process.")))
                continue;
            QVERIFY2(!it.value().contains(QStringLiteral("mpv"), Qt::CaseInsensitive),
                     qPrintable(it.key() + QStringLiteral(" = ") + it.value()));
        }
    }

    // The stream goes with the file: a closed device leaves nothing in the mixer.
    void cleanupTestCase() {
        device_.close();
        QElapsedTimer waited;
        waited.start();
        while (!sinkInputs().isEmpty() && waited.elapsed() < 5000)
            QTest::qWait(100);
        QVERIFY(sinkInputs().isEmpty());
    }
};

QTEST_MAIN(MixerStreamTest)
#include "tst_mixer_stream.moc"
