// The screen saver inhibition on X: the X server's own screen saver, set to come on after a
// second, stays off while a video plays and comes on once it stops. Held there whatever the
// session bus offers: without a session bus, and with a portal that answers an inhibition with
// success and holds nothing (as the portal does where no backend keeps the screen on).
#include "InhibitStandIns.h"
#include "ScreenSaverInhibitor.h"
#include "SessionBus.h"
#include "XScreen.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QTest>
#include <memory>

class ScreenSaverXTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void theSaverWaitsWhileTheDevicePlays_data();
    void theSaverWaitsWhileTheDevicePlays();
    void theSaverWaitsWhateverThePortalAnswers_data();
    void theSaverWaitsWhateverThePortalAnswers();

private:
    void addRows();
    void followThePlaying();

    std::unique_ptr<XScreen> screen_;
};

void ScreenSaverXTest::initTestCase() {
    screen_ = std::make_unique<XScreen>();
    QVERIFY2(screen_->connected(), "no X server on $DISPLAY");
    // The server's saver works here at all: idle, it comes on.
    screen_->wake();
    QVERIFY(!screen_->saverOn());
    QVERIFY2(QTest::qWaitFor([&] { return screen_->saverOn(); }, XScreen::kIdleMs),
             "the X server's screen saver does not come on");
}

void ScreenSaverXTest::addRows() {
    QTest::addColumn<bool>("last");
    QTest::addColumn<bool>("gone");
    QTest::addColumn<bool>("heldOff");
    QTest::newRow("playing") << true << false << true;
    // Paused, stopped at its end or closed.
    QTest::newRow("stops playing") << false << false << false;
    QTest::newRow("the program ends while it plays") << true << true << false;
}

void ScreenSaverXTest::followThePlaying() {
    QFETCH(bool, last);
    QFETCH(bool, gone);
    QFETCH(bool, heldOff);
    auto inhibitor = std::make_unique<ScreenSaverInhibitor>();
    inhibitor->setPlaying(true);
    QVERIFY2(screen_->heldOff(), "the screen saver came on while a video played");

    inhibitor->setPlaying(last);
    if (gone)
        inhibitor.reset();
    if (heldOff) {
        QVERIFY2(screen_->heldOff(), "the screen saver came on while a video played");
    } else {
        screen_->wake();
        QVERIFY2(QTest::qWaitFor([&] { return screen_->saverOn(); }, XScreen::kIdleMs),
                 "the screen saver stays off after the video stopped playing");
    }
}

void ScreenSaverXTest::theSaverWaitsWhileTheDevicePlays_data() {
    addRows();
}

void ScreenSaverXTest::theSaverWaitsWhileTheDevicePlays() {
    // A bus address may be named (the test scripts name one of no kind), but none answers.
    const std::optional<QString> address = sessionBusAddress();
    QVERIFY2(!address ||
                 !QDBusConnection::connectToBus(*address, QStringLiteral("probe")).isConnected(),
             "this test is about a display without a session bus");
    followThePlaying();
}

void ScreenSaverXTest::theSaverWaitsWhateverThePortalAnswers_data() {
    addRows();
}

void ScreenSaverXTest::theSaverWaitsWhateverThePortalAnswers() {
    InhibitServices services(InhibitServices::Portal);
    QVERIFY2(services.registered(), "no private session bus to register the portal on");
    followThePlaying();
    if (QTest::currentTestFailed())
        return;
    // The portal was asked too, and let go by the end, the inhibitor's at the latest.
    const QStringList takeGive{"take", "give"};
    QVERIFY2(QTest::qWaitFor([&] { return services.portal.entries() == takeGive; }, 5000),
             qPrintable(QStringLiteral("the portal saw \"%1\"")
                            .arg(services.portal.entries().join(QStringLiteral(", ")))));
}

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    ScreenSaverXTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screensaver_x.moc"
