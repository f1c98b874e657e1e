// Making, holding and sweeping away the film's parts folders.
#include "commands/PartsFolder.h"

#include "commands/FilmJob.h"
#include "platform/Utf8Path.h"

#include <system_error>

namespace quorvel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPartsMark = ".parts-";

// The constructor, the sweep and the destructor all build the lock's path here, so they agree on
// which file marks a folder as held.
std::string lockFileOf(const fs::path& folder) {
    return utf8FromPath(folder / pathFromUtf8(std::string(PartsFolder::kLockFileName)));
}

// Removes the folder that `lock` holds the lock file of, then lets go of the lock: while it
// is held no other film can take the folder for its own, where the system allows that.
void removeHeld(const fs::path& folder, std::optional<FileLock>& lock) {
    // Where the system will not delete a held file, the lock has to go first, or the lock file
    // would keep its folder from being removed.
    if (!FileLock::kHeldFileCanBeRemoved) {
        lock.reset();
    }
    // A failed removal is passed over, since the destructor also comes this way and must not
    // throw.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    lock.reset();
}

} // namespace

bool isPartsFolderName(std::string_view name, std::string_view stem) {
    if (!name.starts_with(stem) ||
        name.substr(stem.size()).substr(0, kPartsMark.size()) != kPartsMark) {
        return false;
    }
    const std::string_view serial = name.substr(stem.size() + kPartsMark.size());
    // The constructor counts from 1 with std::to_string, so "Film.parts-0" and "Film.parts-01" are
    // not names it gives.
    if (serial.empty() || serial.front() == '0') {
        return false;
    }
    for (const char c : serial) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

void sweepPartsFolders(const fs::path& film) {
    const fs::path parent = film.parent_path();
    const std::string stem = utf8FromPath(film.stem());
    std::error_code error;
    // The folders are gathered first and removed afterwards, so that the directory does not change
    // while it is being iterated.
    std::vector<fs::path> named;
    for (const fs::directory_entry& entry : fs::directory_iterator(parent, error)) {
        if (isPartsFolderName(utf8FromPath(entry.path().filename()), stem)) {
            named.push_back(entry.path());
        }
    }
    for (const fs::path& folder : named) {
        // A link named like ours leads elsewhere: never followed.
        if (!fs::is_directory(fs::symlink_status(folder, error))) {
            continue;
        }
        std::optional<FileLock> lock = FileLock::takeIfFree(lockFileOf(folder));
        // The name alone is not enough: nothing is deleted until the folder's lock is in hand.
        if (lock) {
            removeHeld(folder, lock);
        }
    }
}

PartsFolder::PartsFolder(const fs::path& film, bool keep) : keep_(keep) {
    sweepPartsFolders(film);
    fs::path folder;
    for (int serial = 1;; ++serial) {
        folder =
            film.parent_path() / pathFromUtf8(utf8FromPath(film.stem()) + std::string(kPartsMark) +
                                              std::to_string(serial));
        std::error_code error;
        // For a folder that already exists, create_directory returns false without an error, and
        // the next serial is tried: with Film.parts-1 still held, the film gets Film.parts-2.
        if (fs::create_directory(folder, error)) {
            break;
        }
        if (error) {
            throw FilmError("cannot create " + utf8FromPath(folder) + ": " + error.message());
        }
    }
    path_ = utf8FromPath(folder);
    try {
        lock_ = FileLock::create(lockFileOf(folder));
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the new folder is
        // removed here.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        throw;
    }
}

PartsFolder::~PartsFolder() {
    const fs::path folder = pathFromUtf8(path_);
    if (!keep_) {
        removeHeld(folder, lock_);
        return;
    }
    if (lock_) {
        if (!FileLock::kHeldFileCanBeRemoved) {
            lock_.reset();
        }
        std::error_code ignored;
        fs::remove(pathFromUtf8(lockFileOf(folder)), ignored);
        lock_.reset();
    }
}

} // namespace quorvel
