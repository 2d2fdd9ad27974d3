#pragma once

// Whether the desktop's sound server may answer now: one of the sockets it listens on (named by
// PULSE_SERVER, or PulseAudio's and PipeWire's in the runtime folder) takes a connection. True
// where none can be named (a server over the network, no runtime folder): only trying tells.
// It never waits: a local socket answers at once.
bool soundServerMayAnswer();
