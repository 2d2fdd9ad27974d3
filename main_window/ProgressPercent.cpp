#include "ProgressPercent.h"

#include <algorithm>
#include <cmath>

int progressPercent(std::int32_t position, std::int32_t length) {
    if (length == 0)
        return 0;
    const double quotient = static_cast<double>(std::int64_t{position} * 100) / length;
    // The slider clamps into 0..100 anyway; clamping first keeps the conversion defined.
    return static_cast<int>(std::nearbyint(std::clamp(quotient, -1.0, 101.0)));
}
