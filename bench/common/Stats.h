#pragma once

#include <QString>
#include <optional>
#include <vector>

// The p-th percentile (0..100) by nearest rank; 0 for no samples.
double percentile(std::vector<double> samples, double p);
// "1.20/1.25/1.31": the least, the median and the most; "-" for no samples.
QString spread(const std::vector<double>& samples, int decimals);
// a over b; none without either, or with b not above 0.
std::optional<double> ratio(std::optional<double> a, std::optional<double> b);
// With two decimals, or "-" for none.
QString number(std::optional<double> value);

// "PASS (0.05 under)" or "MISS by 0.05", for a figure that must stay at or below its limit.
QString verdictAtMost(double value, double limit, int decimals = 2, const QString& unit = {});
// The same for a figure that must reach its limit.
QString verdictAtLeast(double value, double limit, int decimals = 2, const QString& unit = {});
