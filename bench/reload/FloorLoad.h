#pragma once

#include <cstddef>

// The least a reload can do: open, one read of the whole file into a fresh buffer, one copy
// into a fresh buffer of the picture's size. Returns a byte of the copy, so none of it is
// optimised away.
unsigned floorLoad(const char* path, std::size_t pictureBytes);
