#pragma once

#include "ShownOnScreen.h"

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;
struct xcb_connection_t;

// Puts frames drawn in shared memory straight onto a widget's own X window through MIT-SHM:
// the X server reads each frame where it was drawn, with no copy into Qt's backing store on the
// way. Requests go on Qt's own connection, so they keep their order with Qt's own drawing. A
// frame put is held until the server says it has read it, so that its buffer is not drawn into
// again meanwhile; nothing here waits for the server.
//
// Where the server has Present, each frame is a pixmap over its shared memory presented at the
// screen's next refresh, so that it neither tears nor shows between two refreshes; the server
// tells when it showed (the refresh's count, MSC, and its CLOCK_MONOTONIC time, UST) and when the
// pixmap is idle again. Without Present a frame is put on the window at once (MIT-SHM).
//
// Only on X11 with a server that maps memory passed to it (MIT-SHM 1.2); elsewhere, Wayland
// included, there is none and the widget paints through Qt.
class ShmPresenter : public QAbstractNativeEventFilter {
public:
    enum class Way { Put, Present };
    // Present where the server has it, unless ORVANE_X_FRAMES=put asks for the put.
    static Way wayFor(bool serverHasPresent, const QByteArray& asked);

    using Shown = ShownOnScreen;

    // Gives the widget a native window of its own (not its ancestors). `exposed` runs when the
    // server asks for part of that window again: what Qt's backing store holds there is then
    // older than what was put. `shown` runs for each presentation done with (Present only).
    static std::unique_ptr<ShmPresenter> create(QWidget* widget, std::function<void()> exposed,
                                                std::function<void(const Shown&)> shown);
    ~ShmPresenter() override;
    ShmPresenter(const ShmPresenter&) = delete;
    ShmPresenter& operator=(const ShmPresenter&) = delete;

    // Puts the frame at the window's origin, one image pixel to one device pixel, and gives its
    // number. None when it cannot now (not in shared memory, no window yet, the server's answers
    // at the start not in yet, too many puts not yet read): the widget then paints it as usual.
    // Presented frames show from the next refresh on, or from refresh `notBeforeMsc` if later.
    std::optional<std::uint32_t> put(const QImage& frame, std::uint64_t notBeforeMsc = 0);
    // Whether frames wait for the refresh, and `shown` tells when they showed.
    bool presentsAtRefresh() const { return way_ == Way::Present; }

protected:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    ShmPresenter(QWidget* widget, xcb_connection_t* x, std::uint8_t completion, Way way,
                 std::function<void()> exposed, std::function<void(const Shown&)> shown);
    bool serverTakesDescriptors();
    bool windowKnown();
    struct Segment;
    Segment* segmentFor(const QImage& frame);
    void presentEvent(const void* event);
    void detachGoneSegments();
    bool answered(std::optional<unsigned>& request, void** reply);

    QWidget* widget_;
    xcb_connection_t* x_;
    // The type of the event that tells a put has been read.
    std::uint8_t completion_;
    Way way_;
    // Present's major opcode, which its events carry.
    std::uint8_t presentOpcode_ = 0;
    std::function<void()> exposed_;
    std::function<void(const Shown&)> shown_;

    // Asked at the start and read once answered, never waited for.
    std::optional<unsigned> versionRequest_;
    enum class Support { Asking, Yes, No } support_ = Support::Asking;

    // The window puts go to, with its graphics context and depth (0 until its geometry is in),
    // and the id its Present events come under.
    std::uint32_t window_ = 0;
    std::uint32_t presentEvents_ = 0;
    std::uint32_t gc_ = 0;
    std::optional<unsigned> geometryRequest_;
    std::uint8_t depth_ = 0;

    struct Segment {
        std::uint64_t block;
        std::uint32_t id;
        // The pixmap over it, for Present; 0 until first presented.
        std::uint32_t pixmap = 0;
    };
    std::vector<Segment> segments_;
    struct Put {
        std::uint32_t segment;
        std::uint32_t pixmap;
        QImage frame;
    };
    std::uint32_t serial_ = 0;
    // Oldest first.
    std::deque<Put> unread_;
    // A server this far behind is left to Qt's way, which waits for it.
    static constexpr std::size_t kMostUnread = 3;
};
