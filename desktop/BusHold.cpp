/*
 * A worker thread turns the queued wishes into take and release calls on its own bus connection.
 * ask() and finish() change the shared state under its mutex and wake the worker, which drops the
 * mutex while it waits for the bus. The answer to a take doubles as the record that something is
 * held, and the release call is built from it. Caller and worker both own the shared state, so a
 * worker left running can outlive the object.
 */
#include "BusHold.h"

#include "SessionBus.h"

#include <condition_variable>
#include <dbus/dbus.h>
#include <deque>
#include <mutex>

struct BusHold::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    // What the caller asked for, oldest first.
    std::deque<bool> asked;
    // Set by finish(), after which ask() adds nothing; finished is the worker's own last word,
    // given even when it never got a connection.
    bool finishing = false;
    bool finished = false;
};

namespace {

using Message = std::unique_ptr<DBusMessage, decltype(&dbus_message_unref)>;

Message noMessage() {
    return Message(nullptr, &dbus_message_unref);
}

// The answer, or null for an error. Waits as long as the service takes: a take whose answer
// were given up on could leave the service holding what nobody lets go of.
Message call(DBusConnection* bus, DBusMessage* request) {
    // Takes over the caller's reference, so the request is released on every path.
    const Message owned(request, &dbus_message_unref);
    if (!request)
        return noMessage();
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* answer =
        dbus_connection_send_with_reply_and_block(bus, request, DBUS_TIMEOUT_INFINITE, &error);
    dbus_error_free(&error);
    return Message(answer, &dbus_message_unref);
}

DBusMessage* busCall(const char* method) {
    return dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
                                        method);
}

// Running now, or started by the bus on the first call.
bool onTheBus(DBusConnection* bus, const std::string& service) {
    DBusMessage* hasOwner = busCall("NameHasOwner");
    const char* name = service.c_str();
    if (hasOwner)
        dbus_message_append_args(hasOwner, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    // Stays false when the question fails, which leads on to the list of startable services.
    dbus_bool_t owned = false;
    const Message ownerAnswer = call(bus, hasOwner);
    if (ownerAnswer &&
        dbus_message_get_args(ownerAnswer.get(), nullptr, DBUS_TYPE_BOOLEAN, &owned,
                              DBUS_TYPE_INVALID) &&
        owned)
        return true;
    const Message activatable = call(bus, busCall("ListActivatableNames"));
    char** names = nullptr;
    int count = 0;
    if (!activatable || !dbus_message_get_args(activatable.get(), nullptr, DBUS_TYPE_ARRAY,
                                               DBUS_TYPE_STRING, &names, &count, DBUS_TYPE_INVALID))
        return false;
    bool found = false;
    for (int i = 0; i < count && !found; ++i)
        found = service == names[i];
    dbus_free_string_array(names);
    return found;
}

} // namespace

BusHold::BusHold(const QString& address, std::string service, Take take, Release release)
    : shared_(std::make_shared<Shared>()) {
    // The thread gets its own copy of the shared pointer and never touches this object.
    thread_ = std::thread(&BusHold::serve, shared_, address.toStdString(), std::move(service),
                          std::move(take), std::move(release));
}

BusHold::~BusHold() {
    finish();
    // A deadline of now only asks whether the worker is done, so the join is short; a thread
    // neither joined nor detached would terminate the program here.
    if (waitUntilFinished(std::chrono::steady_clock::now()))
        thread_.join();
    else
        thread_.detach();
}

void BusHold::ask(const std::vector<bool>& held) {
    const std::lock_guard lock(shared_->mutex);
    if (shared_->finishing || shared_->finished)
        return;
    shared_->asked.insert(shared_->asked.end(), held.cbegin(), held.cend());
    shared_->changed.notify_all();
}

void BusHold::finish() {
    const std::lock_guard lock(shared_->mutex);
    if (shared_->finishing)
        return;
    // What was still to be taken and let go on the way no longer matters, only letting go.
    shared_->asked.assign(1, false);
    // The worker leaves only on an empty queue, so the single false is still served first: true,
    // false, true waiting becomes just false.
    shared_->finishing = true;
    shared_->changed.notify_all();
}

bool BusHold::waitUntilFinished(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_until(lock, deadline, [&] { return shared_->finished; });
}

void BusHold::serve(const std::shared_ptr<Shared>& shared, const std::string& address,
                    const std::string& service, const Take& take, const Release& release) {
    DBusConnection* bus = openSessionBus(address);
    // Without a connection or the service the loop is skipped, and finished is still set below.
    if (bus && onTheBus(bus, service)) {
        Message answer = noMessage();
        std::unique_lock lock(shared->mutex);
        for (;;) {
            shared->changed.wait(lock, [&] { return !shared->asked.empty() || shared->finishing; });
            if (shared->asked.empty())
                break;
            const bool wanted = shared->asked.front();
            shared->asked.pop_front();
            lock.unlock();
            if (wanted && !answer) {
                answer = call(bus, take());
                lock.lock();
                // If false and true arrive during a take, only true stays and nothing more is
                // sent; if false came last, the hold is released next.
                if (!shared->asked.empty())
                    shared->asked.erase(shared->asked.begin(), shared->asked.end() - 1);
                continue;
            }
            if (!wanted && answer) {
                // The release may be null, which call() accepts; the answer is dropped either way,
                // so a later true takes afresh.
                call(bus, release(answer.get()));
                answer.reset();
            }
            lock.lock();
        }
    }
    if (bus)
        closeSessionBus(bus);
    // The loop's lock ended with its block, so locking again cannot deadlock. The connection is
    // closed by now.
    const std::lock_guard lock(shared->mutex);
    shared->finished = true;
    shared->changed.notify_all();
}
