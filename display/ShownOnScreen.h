#pragma once

#include <cstdint>

// What a display server tells of a presentation it is done with: its number, the refresh it
// showed from (or would have) and that refresh's time in CLOCK_MONOTONIC microseconds; not seen
// when one after it for the same refresh replaced it, or the server dropped it.
struct ShownOnScreen {
    std::uint32_t serial;
    std::uint64_t msc;
    std::uint64_t ust;
    bool seen;
};
