// Preloaded into a program (LD_PRELOAD), fails one read of a named file with EIO, as a damaged
// disc does: the QUORVEL_FAIL_READ_AT-th read (counted from 1) of the file whose name is
// QUORVEL_FAIL_READ_OF. Every other read goes to the system unchanged.
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using ReadCall = ssize_t (*)(int, void*, size_t);

ReadCall systemRead() {
    static const ReadCall call = reinterpret_cast<ReadCall>(dlsym(RTLD_NEXT, "read"));
    return call;
}

// Whether the descriptor is open on a file of that name, in any folder.
bool isFileNamed(int descriptor, std::string_view name) {
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    std::array<char, 4096> target{};
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) <= name.size()) {
        return false;
    }
    const std::string_view path(target.data(), static_cast<std::size_t>(length));
    return path.ends_with(name) && path[path.size() - name.size() - 1] == '/';
}

std::atomic<long> readsOfTheFile{0};

} // namespace

extern "C" ssize_t read(int descriptor, void* buffer, size_t n) {
    const char* name = std::getenv("QUORVEL_FAIL_READ_OF");
    const char* at = std::getenv("QUORVEL_FAIL_READ_AT");
    if (name != nullptr && at != nullptr && isFileNamed(descriptor, name) &&
        ++readsOfTheFile == std::atol(at)) {
        errno = EIO;
        return -1;
    }
    return systemRead()(descriptor, buffer, n);
}
