/*
 * Finds a text colour with enough contrast against several backgrounds. Colour channels are made
 * linear and weighted into a luminance, two luminances give a ratio, and the search walks from the
 * wanted colour towards white or black until the weaker of two ratios reaches the minimum.
 */
#include "ReadableColour.h"

#include <algorithm>
#include <cmath>

namespace {

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour) {
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

QColor mixed(const QColor& from, const QColor& to, double share) {
    // Alpha is not carried over: the result is opaque even at share 0.
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * share),
                            float(from.greenF() + (to.greenF() - from.greenF()) * share),
                            float(from.blueF() + (to.blueF() - from.blueF()) * share));
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The larger luminance goes on top, so argument order does not matter; white on black gives
    // 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& wanted, const QList<QColor>& backgrounds, double minimum) {
    // A colour's contrast is least with the background nearest it in luminance: the darkest
    // and the lightest background stand for all of them.
    QColor darkest = backgrounds.value(0);
    QColor lightest = darkest;
    double least = luminance(darkest);
    double most = least;
    for (const QColor& background : backgrounds) {
        const double l = luminance(background);
        if (l < least) {
            least = l;
            darkest = background;
        }
        if (l > most) {
            most = l;
            lightest = background;
        }
    }
    const auto weakest = [&](const QColor& colour) {
        return std::min(contrastRatio(colour, darkest), contrastRatio(colour, lightest));
    };
    const QColor towards =
        weakest(Qt::white) > weakest(Qt::black) ? QColor(Qt::white) : QColor(Qt::black);
    // Small steps, so the colour moves no further than it needs to.
    constexpr int kSteps = 100;
    // Step 0 tries the wanted colour's own channels; the last step has a share of 0.99.
    for (int step = 0; step < kSteps; ++step) {
        const QColor candidate = mixed(wanted, towards, double(step) / kSteps);
        if (weakest(candidate) >= minimum)
            return candidate;
    }
    // No step was enough: the end colour is returned without a test, so its contrast can still be
    // below the minimum.
    return towards;
}
