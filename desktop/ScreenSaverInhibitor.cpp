#include "ScreenSaverInhibitor.h"

#include "BusHold.h"
#include "SessionBus.h"
#include "XScreenSaverSuspend.h"

#include <dbus/dbus.h>

namespace {

constexpr char kScreenSaver[] = "org.freedesktop.ScreenSaver";
constexpr char kScreenSaverPath[] = "/org/freedesktop/ScreenSaver";
constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr char kReason[] = "Playing a video";
// The portal's flag for the session going idle, which blanks and locks the screen.
constexpr dbus_uint32_t kPortalInhibitIdle = 8;
// How long the end waits for the services to hear that the program lets go. A bus that is
// slower is left to see the program's connections close, which lets go of the same.
constexpr std::chrono::milliseconds kLetGoWithin(250);

std::unique_ptr<BusHold> screenSaverHold(const QString& address) {
    return std::make_unique<BusHold>(
        address, kScreenSaver,
        [] {
            DBusMessage* take = dbus_message_new_method_call(kScreenSaver, kScreenSaverPath,
                                                             kScreenSaver, "Inhibit");
            const char* application = "Orvane";
            const char* reason = kReason;
            if (take)
                dbus_message_append_args(take, DBUS_TYPE_STRING, &application, DBUS_TYPE_STRING,
                                         &reason, DBUS_TYPE_INVALID);
            return take;
        },
        [](DBusMessage* answer) -> DBusMessage* {
            dbus_uint32_t cookie = 0;
            if (!dbus_message_get_args(answer, nullptr, DBUS_TYPE_UINT32, &cookie,
                                       DBUS_TYPE_INVALID))
                return nullptr;
            DBusMessage* release = dbus_message_new_method_call(kScreenSaver, kScreenSaverPath,
                                                                kScreenSaver, "UnInhibit");
            if (release)
                dbus_message_append_args(release, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID);
            return release;
        });
}

DBusMessage* portalInhibit() {
    DBusMessage* take = dbus_message_new_method_call(kPortal, "/org/freedesktop/portal/desktop",
                                                     "org.freedesktop.portal.Inhibit", "Inhibit");
    if (!take)
        return nullptr;
    // No parent window: the portal asks none for an idle inhibition.
    const char* window = "";
    const dbus_uint32_t flags = kPortalInhibitIdle;
    const char* key = "reason";
    const char* reason = kReason;
    DBusMessageIter arguments;
    DBusMessageIter options;
    DBusMessageIter option;
    DBusMessageIter value;
    dbus_message_iter_init_append(take, &arguments);
    const bool built =
        dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &window) &&
        dbus_message_iter_append_basic(&arguments, DBUS_TYPE_UINT32, &flags) &&
        dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &options) &&
        dbus_message_iter_open_container(&options, DBUS_TYPE_DICT_ENTRY, nullptr, &option) &&
        dbus_message_iter_append_basic(&option, DBUS_TYPE_STRING, &key) &&
        dbus_message_iter_open_container(&option, DBUS_TYPE_VARIANT, "s", &value) &&
        dbus_message_iter_append_basic(&value, DBUS_TYPE_STRING, &reason) &&
        dbus_message_iter_close_container(&option, &value) &&
        dbus_message_iter_close_container(&options, &option) &&
        dbus_message_iter_close_container(&arguments, &options);
    if (built)
        return take;
    dbus_message_unref(take);
    return nullptr;
}

std::unique_ptr<BusHold> portalHold(const QString& address) {
    return std::make_unique<BusHold>(
        address, kPortal, portalInhibit, [](DBusMessage* answer) -> DBusMessage* {
            const char* request = nullptr;
            if (!dbus_message_get_args(answer, nullptr, DBUS_TYPE_OBJECT_PATH, &request,
                                       DBUS_TYPE_INVALID))
                return nullptr;
            return dbus_message_new_method_call(kPortal, request, "org.freedesktop.portal.Request",
                                                "Close");
        });
}

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QObject* parent)
    : QObject(parent)
    , xSuspend_(XScreenSaverSuspend::forThisDisplay()) {
    if (const std::optional<QString> address = sessionBusAddress()) {
        busHolds_.push_back(screenSaverHold(*address));
        busHolds_.push_back(portalHold(*address));
    }
}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
    tellTheBus();
    // All let go at once, and are waited for together.
    for (const auto& hold : busHolds_)
        hold->finish();
    const auto deadline = std::chrono::steady_clock::now() + kLetGoWithin;
    for (const auto& hold : busHolds_)
        hold->waitUntilFinished(deadline);
}

void ScreenSaverInhibitor::setPlaying(bool playing) {
    if (xSuspend_)
        xSuspend_->setSuspended(playing);
    if (busHolds_.empty())
        return;
    // The changes of one turn of the event loop go together, as if the services' answers came
    // in between turns only, wherever the holds' threads are meanwhile.
    untold_.push_back(playing);
    if (untold_.size() == 1)
        QMetaObject::invokeMethod(this, &ScreenSaverInhibitor::tellTheBus, Qt::QueuedConnection);
}

void ScreenSaverInhibitor::tellTheBus() {
    for (const auto& hold : busHolds_)
        hold->ask(untold_);
    untold_.clear();
}
