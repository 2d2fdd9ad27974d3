/*
 * Keeps a table of the live memfd blocks that back images, so a block can be found by pixel
 * address or by number. Making an image adds an entry and gives the image a cleanup callback,
 * which removes the entry and frees the block once the last copy goes. One mutex guards both the
 * table and the number counter.
 */
#include "SharedFrameMemory.h"

#include <algorithm>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

struct Entry {
    const uchar* data;
    std::size_t bytes;
    int fd;
    std::uint64_t id;
};

// The blocks alive, looked up from the UI thread while the drawing thread makes and drops them.
std::mutex mutex;
std::vector<Entry> entries;
std::uint64_t lastId = 0;

// The entry leaves the table before the memory is unmapped and the descriptor closed; otherwise a
// lookup could duplicate a closed descriptor or match an address already given to a new block.
void release(void* info) {
    auto* entry = static_cast<Entry*>(info);
    {
        const std::lock_guard lock(mutex);
        std::erase_if(entries, [entry](const Entry& e) { return e.id == entry->id; });
    }
    munmap(const_cast<uchar*>(entry->data), entry->bytes);
    close(entry->fd);
    delete entry;
}

} // namespace

namespace SharedFrameMemory {

QImage allocate(QSize size, std::size_t stride) {
    const std::size_t bytes = stride * std::size_t(size.height());
    const int fd = memfd_create("orvane frame", MFD_CLOEXEC);
    if (fd < 0)
        return QImage();
    void* data = MAP_FAILED;
    // A new memfd has no length, so it must be sized before its pages are touched. A height of 0
    // gives 0 bytes, which mmap refuses, and the caller gets a null image.
    if (ftruncate(fd, off_t(bytes)) == 0)
        data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return QImage();
    }
    auto* entry = new Entry{static_cast<uchar*>(data), bytes, fd, 0};
    {
        const std::lock_guard lock(mutex);
        entry->id = ++lastId;
        entries.push_back(*entry);
    }
    return QImage(static_cast<uchar*>(data), size.width(), size.height(), qsizetype(stride),
                  QImage::Format_RGB32, release, entry);
}

std::optional<std::uint64_t> blockOf(const QImage& image) {
    const uchar* data = image.constBits();
    const std::lock_guard lock(mutex);
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [data](const Entry& e) { return e.data == data; });
    if (data == nullptr || found == entries.end())
        return std::nullopt;
    return found->id;
}

int duplicateDescriptor(std::uint64_t block) {
    const std::lock_guard lock(mutex);
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [block](const Entry& e) { return e.id == block; });
    // Duplicated while the lock is held, so release cannot close the descriptor between the lookup
    // and the call.
    return found == entries.end() ? -1 : fcntl(found->fd, F_DUPFD_CLOEXEC, 0);
}

bool alive(std::uint64_t block) {
    const std::lock_guard lock(mutex);
    return std::any_of(entries.begin(), entries.end(),
                       [block](const Entry& e) { return e.id == block; });
}

QImage* freeImage(std::span<QImage> pool, QSize size, std::size_t stride, qreal ratio) {
    const auto free = std::find_if(pool.begin(), pool.end(),
                                   [](const QImage& f) { return f.isNull() || f.isDetached(); });
    if (free == pool.end())
        return nullptr;
    // A null slot counts as free too, so a slot left null by a failed allocation is tried again on
    // a later call.
    if (free->size() != size) {
        *free = allocate(size, stride);
        if (free->isNull())
            return nullptr;
    }
    free->setDevicePixelRatio(ratio);
    return &*free;
}

} // namespace SharedFrameMemory
