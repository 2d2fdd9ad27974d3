#pragma once

#include <cstdint>

// How much of the video has played, in whole percent: position over length in double
// precision, rounded half to even (12.5 gives 12, 13.5 gives 14, 2/3 gives 67). The product
// is 64-bit, so positions past 21,474,836 units give the true percentage; a length of 0
// gives 0.
int progressPercent(std::int32_t position, std::int32_t length);
