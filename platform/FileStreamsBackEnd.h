// What the POSIX and the Windows back ends of the file streams share: the texts of their
// refusals.
#pragma once

#include <string>

namespace quorvel {

// A write that took none of the bytes without the system naming an error.
inline constexpr const char* kNothingWritten = "the system took none of the bytes";

// Why a source that is not a regular file is refused, `kind` saying what it is instead where
// that is known.
inline std::string notRegularFile(const char* kind) {
    return kind == nullptr ? std::string("It is not a regular file.")
                           : std::string("It is ") + kind + ", not a regular file.";
}

} // namespace quorvel
