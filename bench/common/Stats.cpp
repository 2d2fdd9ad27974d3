/*
 * Reduces samples to the figures and wording of a report. A missing value passes through ratio as
 * an empty optional and ends as a dash in number, so callers need not test for it.
 */
#include "Stats.h"

#include <algorithm>
#include <cmath>

double percentile(std::vector<double> samples, double p) {
    if (samples.empty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    // For 10 samples, p = 95 gives 9.5, rounded up to rank 10 and index 9; p = 50 gives rank 5,
    // the lower of the two middle ones. The clamp keeps p = 0 at the first sample, where the index
    // would otherwise wrap below zero.
    const double rank = std::ceil(p / 100.0 * double(samples.size()));
    const std::size_t index = std::size_t(std::clamp(rank, 1.0, double(samples.size()))) - 1;
    return samples[index];
}

QString spread(const std::vector<double>& samples, int decimals) {
    if (samples.empty())
        return QStringLiteral("-");
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    return QStringLiteral("%1/%2/%3")
        .arg(*low, 0, 'f', decimals)
        .arg(percentile(samples, 50), 0, 'f', decimals)
        .arg(*high, 0, 'f', decimals);
}

std::optional<double> ratio(std::optional<double> a, std::optional<double> b) {
    if (!a || !b || *b <= 0)
        return std::nullopt;
    return *a / *b;
}

QString number(std::optional<double> value) {
    return value ? QString::number(*value, 'f', 2) : QStringLiteral("-");
}

namespace {

QString verdict(bool pass, double margin, int decimals, const QString& unit) {
    const QString amount = QString::number(margin, 'f', decimals) + unit;
    return pass ? QStringLiteral("PASS (%1 to spare)").arg(amount)
                : QStringLiteral("MISS by %1").arg(amount);
}

} // namespace

QString verdictAtMost(double value, double limit, int decimals, const QString& unit) {
    // Meeting the limit exactly passes with nothing to spare; 10.3 against 10 is a miss by 0.30.
    return verdict(value <= limit, std::abs(limit - value), decimals, unit);
}

QString verdictAtLeast(double value, double limit, int decimals, const QString& unit) {
    return verdict(value >= limit, std::abs(value - limit), decimals, unit);
}
