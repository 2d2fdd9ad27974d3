// The screen saver inhibition on X without a session bus: the X server's own screen saver,
// set to come on after a second, stays off while the device plays and comes on once it stops.
#include "FakeMediaDevice.h"
#include "ScreenSaverInhibitor.h"
#include "SessionBus.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <xcb/screensaver.h>

using Mode = MediaDevice::Mode;

namespace {

constexpr int kSaverTimeoutS = 1;
// Idle this long, as the server counts it, a saver that is not held is on: its timeout and half
// as much again, for the server's own timer to have run.
constexpr std::uint32_t kDueMs = kSaverTimeoutS * 1500;
// A bound on the waits, long enough for the saver to come on twice over.
constexpr int kIdleMs = 2500;

class XScreen {
public:
    XScreen()
        : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_set_screen_saver(connection_, kSaverTimeoutS, 0, XCB_BLANKING_PREFERRED,
                             XCB_EXPOSURES_ALLOWED);
        xcb_flush(connection_);
    }
    ~XScreen() { xcb_disconnect(connection_); }
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool connected() const { return root_ != 0; }
    // As a key press would: the saver goes off and the idle time starts again.
    void wake() {
        xcb_force_screen_saver(connection_, XCB_SCREEN_SAVER_RESET);
        xcb_flush(connection_);
    }
    bool saverOn() const {
        const Info info = query();
        return info && info->state == XCB_SCREENSAVER_STATE_ON;
    }
    // The time since the last input (or wake) has passed the point where the saver comes on.
    bool due() const {
        const Info info = query();
        return info && info->ms_since_user_input >= kDueMs;
    }

private:
    using Info = std::unique_ptr<xcb_screensaver_query_info_reply_t, decltype(&std::free)>;
    Info query() const {
        return Info(xcb_screensaver_query_info_reply(
                        connection_, xcb_screensaver_query_info(connection_, root_), nullptr),
                    &std::free);
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
};

} // namespace

class ScreenSaverXTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void theSaverWaitsWhileTheDevicePlays_data();
    void theSaverWaitsWhileTheDevicePlays();

private:
    std::unique_ptr<XScreen> screen_;
};

void ScreenSaverXTest::initTestCase() {
    // A bus address may be named (the test scripts name the per-user one), but none answers.
    const std::optional<QString> address = sessionBusAddress();
    QVERIFY2(!address ||
                 !QDBusConnection::connectToBus(*address, QStringLiteral("probe")).isConnected(),
             "this test is about a display without a session bus");
    screen_ = std::make_unique<XScreen>();
    QVERIFY2(screen_->connected(), "no X server on $DISPLAY");
    // The server's saver works here at all: idle, it comes on.
    screen_->wake();
    QVERIFY(!screen_->saverOn());
    QVERIFY2(QTest::qWaitFor([&] { return screen_->saverOn(); }, kIdleMs),
             "the X server's screen saver does not come on");
}

void ScreenSaverXTest::theSaverWaitsWhileTheDevicePlays_data() {
    QTest::addColumn<Mode>("last");
    QTest::addColumn<bool>("gone");
    QTest::addColumn<bool>("heldOff");
    QTest::newRow("playing") << Mode::Playing << false << true;
    QTest::newRow("paused") << Mode::Paused << false << false;
    QTest::newRow("stopped at its end") << Mode::Stopped << false << false;
    QTest::newRow("closed") << Mode::NotReady << false << false;
    QTest::newRow("the program ends while it plays") << Mode::Playing << true << false;
}

void ScreenSaverXTest::theSaverWaitsWhileTheDevicePlays() {
    QFETCH(Mode, last);
    QFETCH(bool, gone);
    QFETCH(bool, heldOff);
    FakeMediaDevice device;
    auto inhibitor = std::make_unique<ScreenSaverInhibitor>(device);
    device.setMode(Mode::Playing);
    screen_->wake();
    QVERIFY(QTest::qWaitFor([&] { return screen_->due() || screen_->saverOn(); }, kIdleMs));
    QVERIFY2(!screen_->saverOn(), "the screen saver came on while the device played");

    device.setMode(last);
    if (gone)
        inhibitor.reset();
    screen_->wake();
    if (heldOff) {
        QVERIFY(QTest::qWaitFor([&] { return screen_->due() || screen_->saverOn(); }, kIdleMs));
        QVERIFY2(!screen_->saverOn(), "the screen saver came on while the device played");
    } else {
        QVERIFY2(QTest::qWaitFor([&] { return screen_->saverOn(); }, kIdleMs),
                 "the screen saver stays off after the device stopped playing");
    }
}

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    ScreenSaverXTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screensaver_x.moc"
