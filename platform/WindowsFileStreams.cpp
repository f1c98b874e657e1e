// The Windows back end of the file streams; on other systems it compiles to nothing.
#ifdef _WIN32

#include "platform/FileStreams.h"
#include "platform/FileStreamsBackEnd.h"
#include "platform/ScopeExit.h"
#include "platform/WindowsText.h"

#include <optional>
#include <string_view>

namespace quorvel {

namespace {

HANDLE asHandle(std::intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}

// Moves a file's pointer to `offset` and says where it stood, so that it can be put back;
// none where either move fails.
std::optional<LARGE_INTEGER> seekAside(HANDLE handle, std::uint64_t offset) {
    LARGE_INTEGER zero{}, end{}, at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle, zero, &end, FILE_CURRENT) ||
        !SetFilePointerEx(handle, at, nullptr, FILE_BEGIN)) {
        return std::nullopt;
    }
    return end;
}

} // namespace

FileSource::FileSource(const std::string& path) : path_(path), handle_(0) {
    // Other readers may share it; a writer may not, so an output of ours over it fails.
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        throw FileError("Cannot open file \"" + path + "\". " + systemReason(GetLastError()));
    }
    // A device (NUL, CON) or a pipe opens like a file, but has no size to read up to.
    const DWORD type = GetFileType(h);
    if (type != FILE_TYPE_DISK) {
        CloseHandle(h);
        throw FileError("Cannot open file \"" + path + "\". " +
                        notRegularFile(type == FILE_TYPE_CHAR   ? "a character device"
                                       : type == FILE_TYPE_PIPE ? "a pipe"
                                                                : nullptr));
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
}

void FileSource::close() {
    CloseHandle(asHandle(handle_));
}

std::size_t FileSource::readFromSystem(std::uint8_t* buffer, std::size_t n, SystemCode& failure) {
    DWORD got = 0;
    if (!ReadFile(asHandle(handle_), buffer, static_cast<DWORD>(n), &got, nullptr)) {
        failure = GetLastError();
        return 0;
    }
    return got;
}

void FileSource::raiseReadError(SystemCode failure) const {
    throw ReadError(path_, systemReason(failure));
}

std::int64_t FileSource::position() const {
    LARGE_INTEGER zero{}, pos{};
    SetFilePointerEx(asHandle(handle_), zero, &pos, FILE_CURRENT);
    return pos.QuadPart;
}

void FileSource::seek(std::int64_t position) {
    LARGE_INTEGER to{};
    to.QuadPart = position;
    SetFilePointerEx(asHandle(handle_), to, nullptr, FILE_BEGIN);
}

std::int64_t FileSource::size() const {
    LARGE_INTEGER size{};
    GetFileSizeEx(asHandle(handle_), &size);
    return size.QuadPart;
}

OutputFile::OutputFile(const std::string& path) : path_(path), handle_(0) {
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        throw FileError("Cannot create file \"" + path + "\". " + systemReason(GetLastError()));
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
}

void OutputFile::close() {
    CloseHandle(asHandle(handle_));
}

void OutputFile::writeThrough(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        DWORD done = 0;
        const DWORD chunk = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
        if (!WriteFile(asHandle(handle_), data, chunk, &done, nullptr)) {
            throw WriteError(path_, systemReason(GetLastError()));
        }
        if (done == 0) {
            throw WriteError(path_, kNothingWritten);
        }
        data += done;
        n -= done;
    }
}

void OutputFile::overwrite(std::uint64_t offset, const std::uint8_t* data, std::size_t n) {
    flush();
    const HANDLE handle = asHandle(handle_);
    const std::optional<LARGE_INTEGER> end = seekAside(handle, offset);
    if (!end) {
        throw WriteError(path_, systemReason(GetLastError()));
    }
    // The writes go on where they stood.
    const ScopeExit back([handle, end] { SetFilePointerEx(handle, *end, nullptr, FILE_BEGIN); });
    writeThrough(data, n);
}

std::size_t OutputFile::readBack(std::uint64_t offset, std::uint8_t* data, std::size_t n) {
    flush();
    const HANDLE handle = asHandle(handle_);
    const std::optional<LARGE_INTEGER> end = seekAside(handle, offset);
    if (!end) {
        return 0;
    }
    const ScopeExit back([handle, end] { SetFilePointerEx(handle, *end, nullptr, FILE_BEGIN); });
    std::size_t done = 0;
    while (done < n) {
        DWORD got = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
        if (!ReadFile(asHandle(handle_), data + done, ask, &got, nullptr) || got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

std::uint64_t OutputFile::length() const {
    LARGE_INTEGER zero{}, end{};
    SetFilePointerEx(asHandle(handle_), zero, &end, FILE_CURRENT);
    return static_cast<std::uint64_t>(end.QuadPart);
}

void OutputFile::writePieces(std::vector<Piece>& pieces) {
    for (const Piece& piece : pieces) {
        writeThrough(piece.data, piece.size);
    }
}

bool fileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' &&
        pattern.back() != ':') {
        pattern += '\\';
    }
    pattern += '*';
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(widen(pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::wstring_view name(found.cFileName);
        if (name != L"." && name != L"..") {
            names.push_back(narrow(name.data(), name.size()));
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

} // namespace quorvel

#endif
