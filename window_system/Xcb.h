#pragma once

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

// The little of xcb that the window system's glue and the tests that look at the X server
// share. X11 only: on Wayland Qt has no X connection, and the glue does without.

// A reply of xcb's, which libxcb allocates with malloc, freed when it goes.
template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T> Reply<T> reply(T* raw) {
    return Reply<T>(raw, &std::free);
}

// The atom of the name on the connection, made there if the server has none by that name yet;
// none when the server does not answer.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name);

// Qt's own connection to the X server; null on a display that is not X (Wayland, offscreen).
xcb_connection_t* qtXConnection();
