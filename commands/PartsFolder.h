// The folder a film's pieces are written to: beside the film and named after it
// (STEM.parts-N), holding a lock file while its film runs, so that the folders a killed film
// leaves are known for what they are and swept away by the next film of that name.
#pragma once

#include "platform/FileLock.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

class PartsFolder {
public:
    // The lock file's name in every parts folder.
    static constexpr std::string_view kLockFileName = "quorvel-film.lock";

    // Removes the parts folders of earlier films of this name that no running film holds,
    // then makes a new one, the lowest serial free, and holds it. Raises FilmError when the
    // folder cannot be made.
    PartsFolder(const std::filesystem::path& film, bool keep);
    // Removes the folder and everything in it; a kept one stays, the user's, without its lock
    // file, so that no later film takes it for one left behind.
    ~PartsFolder();
    PartsFolder(const PartsFolder&) = delete;
    PartsFolder& operator=(const PartsFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool keep_;
    std::optional<FileLock> lock_;
};

// Whether `name` is one a parts folder of a film of this stem is given: the stem, ".parts-",
// and a serial from 1 written without leading zeros.
bool isPartsFolderName(std::string_view name, std::string_view stem);

// Removes the parts folders beside `film` that no running film holds; only a folder named as
// ours, holding our lock file, goes.
void sweepPartsFolders(const std::filesystem::path& film);

} // namespace quorvel
