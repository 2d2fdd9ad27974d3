#pragma once

#include <QString>
#include <vector>

// The p-th percentile (0..100) by nearest rank; 0 for no samples.
double percentile(std::vector<double> samples, double p);

// "PASS (0.05 under)" or "MISS by 0.05", for a figure that must stay at or below its limit.
QString verdictAtMost(double value, double limit, int decimals = 2, const QString& unit = {});
// The same for a figure that must reach its limit.
QString verdictAtLeast(double value, double limit, int decimals = 2, const QString& unit = {});
