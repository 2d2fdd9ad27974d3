// The desktop entry promises startup notification: a launcher that passes DESKTOP_STARTUP_ID
// shows a busy cursor until the program says, once its window is up, that it has started. The
// built program runs on the test's X server, and the test reads the messages sent to the root
// window as a launcher does.
#include "Xcb.h"

#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest/QTest>

class StartupNotifyTest : public QObject {
    Q_OBJECT
private slots:
    void windowUpEndsTheLaunchersNotification() {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        QVERIFY(!xcb_connection_has_error(connection));
        const auto disconnect = qScopeGuard([connection] { xcb_disconnect(connection); });
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        // The messages go to the root window for everyone who listens to its property changes.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        const xcb_atom_t begin = internAtom(connection, "_NET_STARTUP_INFO_BEGIN");
        const xcb_atom_t more = internAtom(connection, "_NET_STARTUP_INFO");
        xcb_flush(connection);

        const QByteArray id = "orvane-launch-test_TIME0";
        QProcess player;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QString::fromLatin1(id));
        player.setProcessEnvironment(environment);
        player.start(QStringLiteral(ORVANE_PROGRAM));
        QVERIFY(player.waitForStarted());
        const auto stop = qScopeGuard([&player] {
            player.terminate();
            player.waitForFinished(5000);
        });

        // A message comes in pieces of 20 bytes from one sender window and ends at a NUL.
        QHash<xcb_window_t, QByteArray> partial;
        QByteArrayList messages;
        QElapsedTimer waited;
        waited.start();
        while (messages.isEmpty() && waited.elapsed() < 15000) {
            const Reply<xcb_generic_event_t> event = reply(xcb_poll_for_event(connection));
            if (!event) {
                QTest::qWait(10);
                continue;
            }
            if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
                continue;
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event.get());
            if (message->type != begin && message->type != more)
                continue;
            QByteArray& text = partial[message->window];
            if (message->type == begin)
                text.clear();
            const QByteArray piece(reinterpret_cast<const char*>(message->data.data8), 20);
            const qsizetype end = piece.indexOf('\0');
            text += piece.left(end < 0 ? piece.size() : end);
            if (end >= 0)
                messages.append(partial.take(message->window));
        }
        QCOMPARE(messages, QByteArrayList{"remove: ID=" + id});
        QCOMPARE(player.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(StartupNotifyTest)
#include "tst_startup_notify.moc"
