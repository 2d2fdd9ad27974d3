#pragma once

#include <QList>
#include <QMap>
#include <QString>

// The private sound server of tests/with-pulseaudio.sh, as the desktop's mixer sees it.
namespace SoundServer {

using Properties = QMap<QString, QString>;

// The properties of each playback stream the server has, as `pactl list sink-inputs` prints
// them: one `key = "value"` line each.
QList<Properties> sinkInputs();

// The server goes away as a crashed or stopped one does ("KILL", "TERM"), and comes back on
// the same socket as a restarted one; both return once done. The event loop runs meanwhile,
// so the player goes on as it would. False when the wrapper could not do it.
bool stop(const QString& signal);
bool start();

} // namespace SoundServer
