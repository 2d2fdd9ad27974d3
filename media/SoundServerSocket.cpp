/*
 * Gathers the local socket paths a PulseAudio or PipeWire server would listen on, then tries to
 * connect to each until one accepts. The environment decides the paths, and a case that yields no
 * local path to test for PulseAudio returns true early, before any connection is tried. Each probe
 * closes its socket at once, so no connection outlives the call.
 */
#include "SoundServerSocket.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool takesConnection(const QByteArray& path) {
    sockaddr_un address{};
    // The path must be shorter than sun_path, so that a zero byte from the cleared struct still
    // ends it: with 108 bytes, 107 is the longest that fits.
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    // The socket is non-blocking, so a listener whose queue is full fails the connect at once and
    // counts as not taking it.
    const bool taken =
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return taken;
}

} // namespace

bool soundServerMayAnswer() {
    QList<QByteArray> sockets;
    const QByteArray named = qgetenv("PULSE_SERVER");
    if (!named.isEmpty()) {
        for (const QByteArray& server : named.split(' ')) {
            if (server.isEmpty())
                continue;
            // "unix:/tmp/pulse" becomes "/tmp/pulse": the prefix is five characters long.
            if (server.startsWith("unix:"))
                sockets.append(server.mid(5));
            else if (server.startsWith('/'))
                sockets.append(server);
            else
                return true; // a server over the network
        }
    } else {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return true;
        sockets.append(runtime + "/pulse/native");
    }
    // PipeWire's own protocol, which the engine tries first.
    QByteArray pipewireDir = qgetenv("PIPEWIRE_RUNTIME_DIR");
    if (pipewireDir.isEmpty())
        pipewireDir = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray remote = qEnvironmentVariableIsSet("PIPEWIRE_REMOTE")
                                  ? qgetenv("PIPEWIRE_REMOTE")
                                  : QByteArray("pipewire-0");
    if (!pipewireDir.isEmpty())
        sockets.append(remote.startsWith('/') ? remote : pipewireDir + '/' + remote);
    for (const QByteArray& socket : sockets)
        if (takesConnection(socket))
            return true;
    return false;
}
