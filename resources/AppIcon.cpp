#include "AppIcon.h"

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QString>

#include <algorithm>
#include <array>

namespace {

// The sizes icons/render.sh draws PNGs at.
constexpr std::array renderedSizes{16, 32, 48, 64, 128, 256};

// Qt's SVG engine keeps a single added pixmap per mode and reports no sizes; its pixmap engine
// cannot draw past the largest pixmap. This engine hands out the PNG at each rendered size
// (tuned for small sizes) and draws the SVG at every other size.
class AppIconEngine final : public QIconEngine {
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        if (side <= 0) {
            return {};
        }
        if (std::ranges::find(renderedSizes, side) != renderedSizes.end()) {
            return QPixmap(QStringLiteral(":/icons/orvane-%1.png").arg(side));
        }
        QImageReader reader(QStringLiteral(":/icons/orvane.svg"));
        reader.setScaledSize(QSize(side, side));
        return QPixmap::fromImage(reader.read());
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // QIcon::paint has already fitted the rectangle to actualSize(), a square.
        painter->drawPixmap(
            rect, pixmap(rect.size() * painter->device()->devicePixelRatioF(), mode, state));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::max(0, std::min(size.width(), size.height()));
        return {side, side};
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int side : renderedSizes) {
            sizes.append(QSize(side, side));
        }
        return sizes;
    }

    QIconEngine* clone() const override { return new AppIconEngine; }
    QString key() const override { return QStringLiteral("AppIconEngine"); }
};

} // namespace

QIcon appIcon() {
    return QIcon(new AppIconEngine);
}
