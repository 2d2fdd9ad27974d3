/*
 * Reads a whole file into one new buffer and copies it into another, as the baseline that loaders
 * are compared with.
 */
#include "FloorLoad.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

unsigned floorLoad(const char* path, std::size_t pictureBytes) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat info {};
    ::fstat(fd, &info);
    const std::size_t size = std::size_t(info.st_size);
    std::unique_ptr<char[]> bytes(new char[size]);
    std::size_t filled = 0;
    // A read may return fewer bytes than asked, so it repeats until the file is complete, ends
    // early or fails.
    while (filled < size) {
        const ssize_t got = ::read(fd, bytes.get() + filled, size - filled);
        if (got <= 0)
            break;
        filled += std::size_t(got);
    }
    ::close(fd);
    std::unique_ptr<char[]> picture(new char[pictureBytes]);
    std::memcpy(picture.get(), bytes.get(), std::min(filled, pictureBytes));
    return unsigned(picture[filled / 2]);
}
