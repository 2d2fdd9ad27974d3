#pragma once

#include <QImage>
#include <QSize>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Frames drawn into memory that another process can map (a memfd), so that the X server can
// read a frame where it was drawn instead of from a copy. Each block is found again by the
// address of its image's pixels for as long as the image lives.
namespace SharedFrameMemory {

// An image of this size with rows `stride` bytes apart, in a block of its own; the last
// release of the image unmaps it. Null when the memory cannot be had.
QImage allocate(QSize size, std::size_t stride);

// The block an image's pixels start, when they start one: a number never given to another
// block, also once this one is gone.
std::optional<std::uint64_t> blockOf(const QImage& image);
// A duplicate of the block's descriptor, the caller's to close; -1 once the block is gone.
int duplicateDescriptor(std::uint64_t block);
// Whether the block is still mapped: its image, or a copy of it, lives.
bool alive(std::uint64_t block);
// Of a few images kept for drawing whole frames into, one that no one else holds (a display
// server has let go of it), made anew in a block of its own where its size differs: null when
// every one is held or the memory cannot be had.
QImage* freeImage(std::span<QImage> pool, QSize size, std::size_t stride, qreal ratio);

} // namespace SharedFrameMemory
