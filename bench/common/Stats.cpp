/*
 * Ranks samples for percentiles and words a figure's verdict against an upper or a lower limit.
 */
#include "Stats.h"

#include <algorithm>
#include <cmath>

double percentile(std::vector<double> samples, double p) {
    if (samples.empty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    // Rounding up picks a real sample and never interpolates: the 50th percentile of 4 samples is
    // rank 2, the lower of the middle two.
    const double rank = std::ceil(p / 100.0 * double(samples.size()));
    const std::size_t index = std::size_t(std::clamp(rank, 1.0, double(samples.size()))) - 1;
    return samples[index];
}

namespace {

// The margin arrives as a distance, so a figure exactly at its limit passes with 0 to spare.
QString verdict(bool pass, double margin, int decimals, const QString& unit) {
    const QString amount = QString::number(margin, 'f', decimals) + unit;
    return pass ? QStringLiteral("PASS (%1 to spare)").arg(amount)
                : QStringLiteral("MISS by %1").arg(amount);
}

} // namespace

QString verdictAtMost(double value, double limit, int decimals, const QString& unit) {
    return verdict(value <= limit, std::abs(limit - value), decimals, unit);
}

QString verdictAtLeast(double value, double limit, int decimals, const QString& unit) {
    return verdict(value >= limit, std::abs(value - limit), decimals, unit);
}
