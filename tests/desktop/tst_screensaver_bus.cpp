// The screen saver inhibition on a private session bus, against stand-in services that note
// every call: held while a video plays, let go once it stops and at the end.
#include "Deadline.h"
#include "InhibitStandIns.h"
#include "ScreenSaverInhibitor.h"
#include "SessionBus.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <sys/types.h>

namespace {

constexpr int kWaitMs = 5000;
// What the inhibitor may take at its end on a bus that does not answer: the quarter second it
// waits for the services, and then some.
constexpr qint64 kEndWithinMs = 1000;
// Past this a call on a frozen bus is taken to wait without a bound.
constexpr std::chrono::milliseconds kUnbounded(10000);

// The private bus's daemon stopped (SIGSTOP), as a wedged or overloaded one looks; going again
// when this goes.
class FrozenBus {
public:
    FrozenBus()
        : daemon_(qEnvironmentVariableIntValue("ORVANE_SESSION_BUS_PID")) {
        frozen_ = daemon_ > 0 && ::kill(daemon_, SIGSTOP) == 0;
    }
    ~FrozenBus() { thaw(); }
    FrozenBus(const FrozenBus&) = delete;
    FrozenBus& operator=(const FrozenBus&) = delete;

    bool frozen() const { return frozen_; }
    void thaw() {
        if (frozen_ && ::kill(daemon_, SIGCONT) == 0)
            frozen_ = false;
    }

private:
    const pid_t daemon_;
    bool frozen_ = false;
};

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
    void followsThePlaying_data();
    void followsThePlaying();
    void changesFasterThanTheServiceAnswers_data();
    void changesFasterThanTheServiceAnswers();
    void asksOnlyTheServicesPresent_data();
    void asksOnlyTheServicesPresent();
    void tellsABusThatDoesNotAnswer();
    void waitsForNoFrozenBus_data();
    void waitsForNoFrozenBus();
};

// As the window tells it: each change of the device's mode, playing or not.
void ScreenSaverBusTest::followsThePlaying_data() {
    QTest::addColumn<QList<bool>>("playing");
    QTest::addColumn<QStringList>("whilePlaying");
    // The object goes after the last change, as at the program's end.
    QTest::addColumn<QStringList>("atTheEnd");
    const QStringList take{"take"};
    const QStringList takeGive{"take", "give"};
    QTest::newRow("plays until the program ends") << QList{true} << take << takeGive;
    // Paused, stopped at its end or closed.
    QTest::newRow("stops playing") << QList{true, false} << takeGive << takeGive;
    QTest::newRow("paused and played again")
        << QList{true, false, true} << QStringList{"take", "give", "take"}
        << QStringList{"take", "give", "take", "give"};
    // Opened, then stopped, never played.
    QTest::newRow("opened, never played") << QList{false, false} << QStringList{} << QStringList{};
}

void ScreenSaverBusTest::followsThePlaying() {
    QFETCH(QList<bool>, playing);
    QFETCH(QStringList, whilePlaying);
    QFETCH(QStringList, atTheEnd);
    InhibitServices services(InhibitServices::ScreenSaver | InhibitServices::Portal);
    QVERIFY2(services.registered(), "no private session bus to register the stand-ins on");
    auto inhibitor = std::make_unique<ScreenSaverInhibitor>();
    for (const bool plays : playing) {
        inhibitor->setPlaying(plays);
        const int held = plays ? 1 : 0;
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
    QTest::addColumn<QList<bool>>("playing");
    QTest::addColumn<int>("held");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("paused before the answer")
        << QList{true, false} << 0 << QStringList{"take", "give"};
    QTest::newRow("paused and played again before the answer")
        << QList{true, false, true} << 1 << QStringList{"take"};
}

void ScreenSaverBusTest::changesFasterThanTheServiceAnswers() {
    QFETCH(QList<bool>, playing);
    QFETCH(int, held);
    QFETCH(QStringList, calls);
    InhibitServices services(InhibitServices::ScreenSaver | InhibitServices::Portal);
    QVERIFY(services.registered());
    ScreenSaverInhibitor inhibitor;
    for (const bool plays : playing)
        inhibitor.setPlaying(plays);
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
    auto inhibitor = std::make_unique<ScreenSaverInhibitor>();
    const auto expect = [present](int service, const QStringList& calls) {
        return present & service ? calls : QStringList();
    };
    inhibitor->setPlaying(true);
    QVERIFY(logReads(services.screenSaver, expect(InhibitServices::ScreenSaver, {"take"})));
    QVERIFY(logReads(services.portal, expect(InhibitServices::Portal, {"take"})));
    inhibitor->setPlaying(false);
    inhibitor.reset();
    QVERIFY(logReads(services.screenSaver, expect(InhibitServices::ScreenSaver, {"take", "give"})));
    QVERIFY(logReads(services.portal, expect(InhibitServices::Portal, {"take", "give"})));
}

void ScreenSaverBusTest::tellsABusThatDoesNotAnswer() {
    const std::optional<QString> address = sessionBusAddress();
    QVERIFY2(address, "no private session bus");
    const std::chrono::milliseconds within(250);
    QCOMPARE(askSessionBus(*address, within), BusAnswer::Answered);
    QTemporaryDir none;
    QVERIFY(none.isValid());
    QCOMPARE(
        askSessionBus(QStringLiteral("unix:path=") + none.filePath(QStringLiteral("bus")), within),
        BusAnswer::Refused);

    FrozenBus bus;
    QVERIFY2(bus.frozen(), "run on a private session bus (tests/with-session-bus.sh)");
    QElapsedTimer clock;
    clock.start();
    BusAnswer answer;
    {
        Deadline guard(kUnbounded, "the question to a frozen bus");
        answer = askSessionBus(*address, within);
    }
    QCOMPARE(answer, BusAnswer::Silent);
    QVERIFY2(clock.elapsed() < kEndWithinMs, qPrintable(QString::number(clock.elapsed())));
    // Answered once it goes again: the one left waiting has not stopped it.
    bus.thaw();
    QCOMPARE(askSessionBus(*address, within), BusAnswer::Answered);
}

void ScreenSaverBusTest::waitsForNoFrozenBus_data() {
    QTest::addColumn<bool>("frozenFromTheStart");
    QTest::addColumn<QStringList>("seen");
    // Never on the bus: nothing reaches the services later.
    QTest::newRow("frozen from the start") << true << QStringList{};
    // The release, sent before the end, reaches them once the bus answers.
    QTest::newRow("frozen while held") << false << QStringList{"take", "give"};
}

void ScreenSaverBusTest::waitsForNoFrozenBus() {
    QFETCH(bool, frozenFromTheStart);
    QFETCH(QStringList, seen);
    InhibitServices services(InhibitServices::ScreenSaver | InhibitServices::Portal);
    QVERIFY(services.registered());
    std::unique_ptr<FrozenBus> bus;
    if (frozenFromTheStart)
        bus = std::make_unique<FrozenBus>();
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<ScreenSaverInhibitor> inhibitor;
    {
        Deadline guard(kUnbounded, "the inhibitor's start");
        inhibitor = std::make_unique<ScreenSaverInhibitor>();
        inhibitor->setPlaying(true);
    }
    if (!frozenFromTheStart) {
        QVERIFY(logReads(services.screenSaver, {"take"}));
        QVERIFY(logReads(services.portal, {"take"}));
        // The answers are on their way to the inhibitor before the bus stops.
        QVERIFY(services.caughtUp());
        bus = std::make_unique<FrozenBus>();
        clock.restart();
    }
    QVERIFY2(bus->frozen(), "run on a private session bus (tests/with-session-bus.sh)");
    {
        Deadline guard(kUnbounded, "the inhibitor's changes and end on a frozen bus");
        inhibitor->setPlaying(false);
        inhibitor->setPlaying(true);
        // Told to the holds as the events come, then at the end.
        QCoreApplication::processEvents();
        inhibitor->setPlaying(false);
        inhibitor.reset();
    }
    const qint64 took = clock.elapsed();
    QVERIFY2(took < kEndWithinMs,
             qPrintable(QStringLiteral("the inhibitor held up its caller %1 ms").arg(took)));

    bus->thaw();
    QVERIFY(services.caughtUp());
    QVERIFY(logReads(services.screenSaver, seen));
    QVERIFY(logReads(services.portal, seen));
    QCOMPARE(services.screenSaver.held(), 0);
    QCOMPARE(services.portal.held(), 0);
}

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    ScreenSaverBusTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screensaver_bus.moc"
