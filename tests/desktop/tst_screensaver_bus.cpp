// The screen saver inhibition on a private session bus, against stand-in services that note
// every call: held while the device plays, let go at anything else and at the end.
#include "FakeMediaDevice.h"
#include "InhibitStandIns.h"
#include "ScreenSaverInhibitor.h"

#include <QGuiApplication>
#include <QTest>
#include <memory>

using Mode = MediaDevice::Mode;
Q_DECLARE_METATYPE(QList<Mode>)

namespace {

constexpr int kWaitMs = 5000;

bool logReads(const InhibitLog& log, const QStringList& expected) {
    if (QTest::qWaitFor([&] { return log.entries() == expected; }, kWaitMs))
        return true;
    qWarning("the service saw \"%s\", not \"%s\"", qPrintable(log.entries().join(", ")),
             qPrintable(expected.join(", ")));
    return false;
}

} // namespace

class ScreenSaverBusTest : public QObject {
    Q_OBJECT
private slots:
    void followsTheDevice_data();
    void followsTheDevice();
    void changesFasterThanTheServiceAnswers_data();
    void changesFasterThanTheServiceAnswers();
    void asksOnlyTheServicesPresent_data();
    void asksOnlyTheServicesPresent();
};

void ScreenSaverBusTest::followsTheDevice_data() {
    QTest::addColumn<QList<Mode>>("modes");
    QTest::addColumn<QStringList>("whilePlaying");
    // The object goes after the last mode, as at the program's end.
    QTest::addColumn<QStringList>("atTheEnd");
    const QStringList take{"take"};
    const QStringList takeGive{"take", "give"};
    QTest::newRow("plays until the program ends") << QList{Mode::Playing} << take << takeGive;
    QTest::newRow("paused") << QList{Mode::Playing, Mode::Paused} << takeGive << takeGive;
    QTest::newRow("stopped at its end")
        << QList{Mode::Playing, Mode::Stopped} << takeGive << takeGive;
    QTest::newRow("closed") << QList{Mode::Playing, Mode::NotReady} << takeGive << takeGive;
    QTest::newRow("paused and played again")
        << QList{Mode::Playing, Mode::Paused, Mode::Playing} << QStringList{"take", "give", "take"}
        << QStringList{"take", "give", "take", "give"};
    QTest::newRow("opened, never played")
        << QList{Mode::Open, Mode::Stopped} << QStringList{} << QStringList{};
}

void ScreenSaverBusTest::followsTheDevice() {
    QFETCH(QList<Mode>, modes);
    QFETCH(QStringList, whilePlaying);
    QFETCH(QStringList, atTheEnd);
    InhibitServices services(InhibitServices::ScreenSaver | InhibitServices::Portal);
    QVERIFY2(services.registered(), "no private session bus to register the stand-ins on");
    FakeMediaDevice device;
    auto inhibitor = std::make_unique<ScreenSaverInhibitor>(device);
    for (const Mode mode : modes) {
        device.setMode(mode);
        const int held = mode == Mode::Playing ? 1 : 0;
        // Each service answers before the next change, as when a user clicks.
        QVERIFY(QTest::qWaitFor(
            [&] { return services.screenSaver.held() == held && services.portal.held() == held; },
            kWaitMs));
    }
    QVERIFY(logReads(services.screenSaver, whilePlaying));
    QVERIFY(logReads(services.portal, whilePlaying));
    inhibitor.reset();
    // Let go before the object is gone: nothing is left to wait for.
    QCOMPARE(services.screenSaver.entries(), atTheEnd);
    QCOMPARE(services.portal.entries(), atTheEnd);
}

void ScreenSaverBusTest::changesFasterThanTheServiceAnswers_data() {
    QTest::addColumn<QList<Mode>>("modes");
    QTest::addColumn<int>("held");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("paused before the answer")
        << QList{Mode::Playing, Mode::Paused} << 0 << QStringList{"take", "give"};
    QTest::newRow("paused and played again before the answer")
        << QList{Mode::Playing, Mode::Paused, Mode::Playing} << 1 << QStringList{"take"};
}

void ScreenSaverBusTest::changesFasterThanTheServiceAnswers() {
    QFETCH(QList<Mode>, modes);
    QFETCH(int, held);
    QFETCH(QStringList, calls);
    InhibitServices services(InhibitServices::ScreenSaver | InhibitServices::Portal);
    QVERIFY(services.registered());
    FakeMediaDevice device;
    ScreenSaverInhibitor inhibitor(device);
    for (const Mode mode : modes)
        device.setMode(mode);
    QVERIFY(logReads(services.screenSaver, calls));
    QVERIFY(logReads(services.portal, calls));
    QCOMPARE(services.screenSaver.held(), held);
    QCOMPARE(services.portal.held(), held);
}

void ScreenSaverBusTest::asksOnlyTheServicesPresent_data() {
    QTest::addColumn<int>("present");
    QTest::newRow("screen saver only") << int(InhibitServices::ScreenSaver);
    QTest::newRow("portal only") << int(InhibitServices::Portal);
    QTest::newRow("neither") << 0;
}

void ScreenSaverBusTest::asksOnlyTheServicesPresent() {
    QFETCH(int, present);
    InhibitServices services(present);
    QVERIFY(services.registered());
    FakeMediaDevice device;
    auto inhibitor = std::make_unique<ScreenSaverInhibitor>(device);
    const auto expect = [present](int service, const QStringList& calls) {
        return present & service ? calls : QStringList();
    };
    device.setMode(Mode::Playing);
    QVERIFY(logReads(services.screenSaver, expect(InhibitServices::ScreenSaver, {"take"})));
    QVERIFY(logReads(services.portal, expect(InhibitServices::Portal, {"take"})));
    device.setMode(Mode::Paused);
    inhibitor.reset();
    QVERIFY(logReads(services.screenSaver, expect(InhibitServices::ScreenSaver, {"take", "give"})));
    QVERIFY(logReads(services.portal, expect(InhibitServices::Portal, {"take", "give"})));
}

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    ScreenSaverBusTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screensaver_bus.moc"
