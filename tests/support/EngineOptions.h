#pragma once

#include "MpvDevice.h"

#include <chrono>

// The real engine as the tests and benchmarks run it: no sound card needed, and a file that
// never answers fails sooner than in the product.
inline MpvDevice::Options testEngineOptions() {
    MpvDevice::Options options;
    options.nullAudio = true;
    options.openTimeout = std::chrono::milliseconds(1500);
    return options;
}
