// Tests of the file streams: shared sources, exclusive outputs, error texts, 64-bit sizes.
#include "platform/FileStreams.h"
#include "platform/Utf8Path.h"
#include "tests/support/RefusingOutput.h"
#include "tests/support/SystemReason.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <winioctl.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::readWholeFile;
using test::TempFolder;
using test::writeWholeFile;

// The text of the FileError that f raises, "(none)" when it raises nothing.
std::string fileErrorOf(const std::function<void()>& f) {
    // Only FileError is caught: an exception of another type leaves the helper and fails the test
    // instead of passing for "(none)". Tests that expect "Stream write error" from here need
    // WriteError to be a kind of FileError.
    try {
        f();
    } catch (const FileError& error) {
        return error.what();
    }
    return "(none)";
}

// The quotes belong to the text searched for, so the message has to quote this exact path: looking
// for "/t/a" with its quotes does not match a message that quotes "/t/a.bak".
bool namesFile(const std::string& error, const fs::path& file) {
    std::string quoted("\"");
    quoted += file.string();
    quoted += '"';
    return error.find(quoted) != std::string::npos;
}

// Why the system refused, in its own words.
enum class Refusal { NoFile, NoFolder, Folder };

std::string reasonText(Refusal refusal) {
#ifdef _WIN32
    return test::systemReasonText(refusal == Refusal::NoFile     ? ERROR_FILE_NOT_FOUND
                                  : refusal == Refusal::NoFolder ? ERROR_PATH_NOT_FOUND
                                                                 : ERROR_ACCESS_DENIED);
#else
    // POSIX reports ENOENT for a missing file and for a missing folder on the way to it, so NoFile
    // and NoFolder share one reason here, while Windows has a code for each.
    return test::systemReasonText(refusal == Refusal::Folder ? EISDIR : ENOENT);
#endif
}

class FileStreamsTest : public ::testing::Test {
protected:
    // Must stay declared before file, whose initializer calls folder.path(); members are
    // initialized in the order of declaration. The path alone creates nothing, so a test starts
    // without the file until it writes one.
    TempFolder folder;
    fs::path file = folder.path() / "FEATURE_1.EVO";
};

// All that a source hands out, read in small steps.
std::string readAll(SourceFile& source) {
    std::string text;
    // Smaller than the texts read, so that the loop really runs: the 12 bytes of "source bytes"
    // take reads of 5, 5 and 2, and the 0 that follows ends it.
    std::uint8_t buffer[5];
    while (const std::size_t got = source.read(buffer, sizeof buffer)) {
        text.append(reinterpret_cast<const char*>(buffer), got);
    }
    return text;
}

TEST_F(FileStreamsTest, ReadersShareASourceButAnOutputOverItIsRefused) {
    writeWholeFile(file, "source bytes");
    {
        SourceFile first(file.string());
        SourceFile second(file.string());
        EXPECT_EQ(readAll(first), "source bytes");
        EXPECT_EQ(readAll(second), "source bytes");
        const std::string output = fileErrorOf([&] { OutputFile replacing(file.string()); });
        EXPECT_TRUE(namesFile(output, file)) << output;
    }
    EXPECT_EQ(readWholeFile(file), "source bytes") << "a refused output must not empty it";
    {
        OutputFile output(file.string());
        const std::string source = fileErrorOf([&] { SourceFile reading(file.string()); });
        EXPECT_TRUE(namesFile(source, file)) << source;
    }
    EXPECT_EQ(fileErrorOf([&] { SourceFile again(file.string()); }), "(none)");
}

#ifndef _WIN32
// Puts a read call in place of the sources' own for as long as it lives.
class ReadCallInPlace {
public:
    explicit ReadCallInPlace(SourceReadCall call) : saved_(replaceSourceReadCall(call)) {}
    ~ReadCallInPlace() { replaceSourceReadCall(saved_); }
    ReadCallInPlace(const ReadCallInPlace&) = delete;
    ReadCallInPlace& operator=(const ReadCallInPlace&) = delete;

private:
    SourceReadCall saved_;
};

// A piece of at most 300,000 bytes, a few milliseconds after it is asked for.
ssize_t slowRead(int descriptor, void* buffer, std::size_t n) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    return ::read(descriptor, buffer, std::min<std::size_t>(n, 300000));
}

int injectedLockError = 0;

// Fails as a system call does, with -1 returned and the cause in errno.
int failingLock(int, int) {
    errno = injectedLockError;
    return -1;
}

// A file system that cannot lock leaves the source unlocked; any other failure refuses it.
TEST_F(FileStreamsTest, ASourceOpensUnlockedWhereTheFileSystemCannotLock) {
    writeWholeFile(file, "source bytes");
    // Keeps the call that the replacement handed back and installs it again on every way out, also
    // when an ASSERT leaves the test early. Otherwise the tests that follow would open their
    // sources through failingLock.
    struct Restore {
        SourceLockCall call;
        ~Restore() { replaceSourceLockCall(call); }
    } restore{replaceSourceLockCall(&failingLock)};
    const struct {
        int error;
        bool opens;
    } cases[] = {{EBADF, true}, {ENOLCK, true}, {EOPNOTSUPP, true}, {EIO, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        injectedLockError = c.error;
        // Declared outside the lambda so that the source outlives it and can be read below. Each
        // round has a pointer of its own, which closes the file before the next error is tried.
        std::unique_ptr<SourceFile> source;
        const std::string error =
            fileErrorOf([&] { source = std::make_unique<SourceFile>(file.string()); });
        if (c.opens) {
            // Has to stop the test: after a refused opening, source is null and the read below
            // would dereference it.
            ASSERT_EQ(error, "(none)");
            EXPECT_EQ(readAll(*source), "source bytes");
        } else {
            EXPECT_EQ(error, "Cannot open file \"" + file.string() + "\". " +
                                 test::systemReasonText(c.error));
        }
    }
}
#endif

TEST_F(FileStreamsTest, FilesThatCannotBeOpenedAreNamedWithTheSystemsReason) {
    fs::create_directory(folder.path() / "HVDVD_TS");
    // The path and the reason go together per row. A POSIX open for reading succeeds on a folder,
    // so the second row also demands that the source itself refuses one with the system's folder
    // reason.
    const struct {
        bool output;
        fs::path path;
        Refusal reason;
    } cases[] = {
        {false, folder.path() / "missing.EVO", Refusal::NoFile},
        {false, folder.path() / "HVDVD_TS", Refusal::Folder},
        {true, folder.path() / "no such folder" / "out.mpv", Refusal::NoFolder},
        {true, folder.path() / "HVDVD_TS", Refusal::Folder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        const std::string error = fileErrorOf([&] {
            if (c.output) {
                OutputFile output(c.path.string());
            } else {
                SourceFile source(c.path.string());
            }
        });
        // The whole message is compared, which fixes the order of its parts: what failed, the
        // quoted path, a full stop, then the reason in the system's words.
        EXPECT_EQ(error, std::string(c.output ? "Cannot create file \"" : "Cannot open file \"") +
                             c.path.string() + "\". " + reasonText(c.reason));
    }
}

// The size is reached without writing it: a file that holds its last byte only.
// SourceFile has no seek of its own, so the test finds the handle or descriptor this process
// holds on the file and moves the position it shares with the SourceFile.
#ifdef _WIN32
void writeSparseFile(const fs::path& path, std::int64_t size, char last) {
    HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD ignored = 0;
    // The result is not needed: where the file cannot be made sparse, the steps below still give
    // it the same size, only with real disk space behind it.
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER position{};
    // One byte is written at size - 1, so the file ends exactly at size.
    position.QuadPart = size - 1;
    DWORD written = 0;
    EXPECT_TRUE(SetFilePointerEx(file, position, nullptr, FILE_BEGIN));
    EXPECT_TRUE(WriteFile(file, &last, 1, &written, nullptr));
    CloseHandle(file);
}

// Handles are small multiples of four; the one whose final path ends in the test's own
// folder and file name is the SourceFile's.
HANDLE handleOf(const fs::path& path) {
    // Only the last folder and the file name are compared, because the final path carries a prefix
    // and may spell the folders above differently from the path the test holds.
    const std::wstring tail =
        L"\\" + path.parent_path().filename().wstring() + L"\\" + path.filename().wstring();
    for (std::uintptr_t value = 4; value < 65536; value += 4) {
        HANDLE handle = reinterpret_cast<HANDLE>(value);
        wchar_t name[1024];
        const DWORD length = GetFinalPathNameByHandleW(handle, name, 1024, 0);
        // A length of 0 means that the value is no usable handle, and 1024 or more that the name
        // did not fit and was not stored. Both have to be ruled out before name is viewed as text.
        if (length > tail.size() && length < 1024 &&
            std::wstring_view(name, length).ends_with(tail)) {
            return handle;
        }
    }
    return INVALID_HANDLE_VALUE;
}

bool moveSharedPosition(const fs::path& path, std::int64_t position) {
    HANDLE handle = handleOf(path);
    LARGE_INTEGER to{};
    to.QuadPart = position;
    return handle != INVALID_HANDLE_VALUE && SetFilePointerEx(handle, to, nullptr, FILE_BEGIN);
}
#else
void writeSparseFile(const fs::path& path, std::int64_t size, char last) {
    const int descriptor = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(descriptor, 0);
    // Sets the size without storing data, which leaves a hole. The byte then written at size - 1
    // fills the last place and does not lengthen the file.
    ASSERT_EQ(::ftruncate(descriptor, size), 0);
    ASSERT_EQ(::pwrite(descriptor, &last, 1, size - 1), 1);
    ::close(descriptor);
}

int descriptorOf(const fs::path& path) {
    // The links under /proc/self/fd show resolved paths, so the path is resolved as well; with a
    // symbolic link in the temporary folder's path the two would never be equal.
    const fs::path target = fs::canonical(path);
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        // With an error code, a link that cannot be read gives an empty path, which matches
        // nothing, instead of an exception that would end the search.
        std::error_code ec;
        if (fs::read_symlink(entry.path(), ec) == target) {
            // The entry is named after the descriptor: /proc/self/fd/7 stands for descriptor 7.
            return std::stoi(entry.path().filename().string());
        }
    }
    return -1;
}

bool moveSharedPosition(const fs::path& path, std::int64_t position) {
    const int descriptor = descriptorOf(path);
    // lseek returns the new offset, so equality shows that the move took place; a failure returns
    // -1.
    return descriptor >= 0 && ::lseek(descriptor, position, SEEK_SET) == position;
}
#endif

TEST_F(FileStreamsTest, SizeAndPositionGoBeyondFourGibibytes) {
    // This is 5368709121, beyond the 4294967296 values of 32 bits. A size cut down to 32 bits
    // would come out as 1073741825.
    constexpr std::int64_t kSize = 5LL * 1024 * 1024 * 1024 + 1;
    writeSparseFile(file, kSize, 'Z');
    SourceFile source(file.string());
    EXPECT_EQ(source.size(), 5368709121);
    std::array<std::uint8_t, 65536> buffer{};
    EXPECT_EQ(source.read(buffer.data(), buffer.size()), buffer.size());
    EXPECT_EQ(source.position(), 65536);

    // Reading 5 GiB would take long: the test moves the shared offset instead.
    ASSERT_TRUE(moveSharedPosition(file, 0x100000000LL + 5));
    // The offset was moved to 4294967301, and 16 more bytes lead to 4294967317. A position counted
    // from the reads alone would be 65536 + 16 = 65552, so the source has to go by the offset of
    // the open file.
    EXPECT_EQ(source.read(buffer.data(), 16), 16u);
    EXPECT_EQ(source.position(), 4294967317);

    ASSERT_TRUE(moveSharedPosition(file, kSize - 100));
    // Asks for 65536 bytes where 100 remain, so the read must come back short. Index 99 is then
    // offset kSize - 1, the one byte that was written.
    EXPECT_EQ(source.read(buffer.data(), buffer.size()), 100u);
    EXPECT_EQ(buffer[99], 'Z');
    EXPECT_EQ(source.position(), 5368709121);
    // A read at the end returns 0 and must leave the position where it is.
    EXPECT_EQ(source.read(buffer.data(), buffer.size()), 0u);
    EXPECT_EQ(source.position(), 5368709121);
}

TEST_F(FileStreamsTest, AnOutputReplacesAnExistingFileFromEmpty) {
    writeWholeFile(file, "older and longer contents");
    {
        OutputFile output(file.string());
        // Checked while the output is open and before the first write: the old contents go at
        // opening, not when bytes arrive. Had they stayed, the three new bytes would be followed
        // by the rest of the longer text.
        EXPECT_EQ(fs::file_size(file), 0u);
        const std::uint8_t data[] = {'n', 'e', 'w'};
        output.write(data, sizeof data);
    }
    EXPECT_EQ(readWholeFile(file), "new");
}

// An output still open reads back what it was given, held back or not, and goes on writing
// where it stood.
TEST_F(FileStreamsTest, AnOpenOutputReadsBackWhatItWasGiven) {
    {
        OutputFile output(file.string());
        const std::string first = "0123456789";
        output.write(reinterpret_cast<const std::uint8_t*>(first.data()), first.size());
        std::array<std::uint8_t, 8> back{};
        ASSERT_EQ(output.readBack(4, back.data(), 4), 4u);
        EXPECT_EQ(std::string(back.begin(), back.begin() + 4), "4567");
        // Asked past the end: what there is.
        EXPECT_EQ(output.readBack(8, back.data(), back.size()), 2u);
        const std::string more = "abc";
        output.write(reinterpret_cast<const std::uint8_t*>(more.data()), more.size());
    }
    EXPECT_EQ(readWholeFile(file), "0123456789abc");
}

// The system's reasons for a write to a RefusingOutput.
std::vector<std::string> refusedWriteReasons() {
#ifdef _WIN32
    // The write fails once the pipe's reader has left, or while it leaves.
    return {test::systemReasonText(ERROR_NO_DATA), test::systemReasonText(ERROR_BROKEN_PIPE)};
#else
    return {"No space left on device"};
#endif
}

// Whether `text` is what a failed write to the RefusingOutput at `path` says.
bool isRefusedWriteText(const std::string& text, const std::string& path) {
    const std::vector<std::string> reasons = refusedWriteReasons();
    return std::any_of(reasons.begin(), reasons.end(), [&](const std::string& reason) {
        return text == "Stream write error: \"" + path + "\": " + reason;
    });
}

TEST_F(FileStreamsTest, AFailedWriteIsAStreamWriteError) {
    const test::RefusingOutput refusing;
    QUORVEL_REQUIRE_REFUSING_OUTPUT(refusing)
    std::unique_ptr<OutputFile> full;
    ASSERT_EQ(fileErrorOf([&] { full = std::make_unique<OutputFile>(refusing.path()); }), "(none)");
    // A small write is held back and fails where it is handed on; a run of writes larger
    // than the buffer fails in the write itself.
    const std::uint8_t data[] = {1, 2, 3};
    EXPECT_EQ(fileErrorOf([&] { full->write(data, sizeof data); }), "(none)");
    EXPECT_PRED2(isRefusedWriteText, fileErrorOf([&] { full->flush(); }), refusing.path());
    const std::vector<std::uint8_t> packet(2048, 7);
    EXPECT_PRED2(isRefusedWriteText, fileErrorOf([&] {
                     for (std::size_t n = 0; n <= OutputFile::kOutputBufferSize / packet.size();
                          ++n) {
                         full->write(packet.data(), packet.size());
                     }
                 }),
                 refusing.path());
}

TEST_F(FileStreamsTest, AFailedWriteCarriesTheOutputsNameAndTheSystemsReason) {
    const test::RefusingOutput refusing;
    QUORVEL_REQUIRE_REFUSING_OUTPUT(refusing)
    const std::vector<std::string> reasons = refusedWriteReasons();
    OutputFile full(refusing.path());
    const std::uint8_t data[] = {1, 2, 3};
    full.write(data, sizeof data);
    try {
        full.flush();
        FAIL() << "the write went through";
    } catch (const WriteError& error) {
        EXPECT_PRED2(isRefusedWriteText, error.what(), refusing.path());
        EXPECT_EQ(error.path(), refusing.path());
        EXPECT_NE(std::find(reasons.begin(), reasons.end(), error.reason()), reasons.end())
            << error.reason();
    }
}

TEST_F(FileStreamsTest, HeldBackBytesReachTheFileInOrderWhenItCloses) {
    std::vector<std::uint8_t> expected;
    {
        OutputFile output(file.string());
        // The sizes meet the buffer's edges. After 3 held bytes, kOutputBufferSize - 1 more exceed
        // the buffer by two; twice the buffer can never fit; the final single byte is left for the
        // closing to write.
        for (std::size_t size : {std::size_t{3}, OutputFile::kOutputBufferSize - 1, std::size_t{5},
                                 OutputFile::kOutputBufferSize * 2, std::size_t{1}}) {
            std::vector<std::uint8_t> data(size);
            for (std::size_t i = 0; i < size; ++i) {
                // The value follows from the byte's offset in the whole file: expected has not
                // grown yet, so its size is where this piece starts.
                data[i] = static_cast<std::uint8_t>((expected.size() + i) * 31 % 251);
            }
            output.write(data.data(), data.size());
            expected.insert(expected.end(), data.begin(), data.end());
        }
    }
    const std::string written = readWholeFile(file);
    // With both ends given, equal() also fails when the lengths differ. The cast is needed because
    // char may be signed: the byte 200 would be -56 and never equal its unsigned value.
    EXPECT_TRUE(
        std::equal(written.begin(), written.end(), expected.begin(), expected.end(),
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
}

// Bytes numbered from `from` on, so that any misplaced byte shows.
std::vector<std::uint8_t> numbered(std::size_t from, std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        // 251 is prime, so the values repeat only after 251 bytes, and a shift by any smaller
        // distance changes every byte. numbered(8, 3) gives 248, 28 and 59.
        bytes[i] = static_cast<std::uint8_t>((from + i) * 31 % 251);
    }
    return bytes;
}

bool holds(const std::string& written, const std::vector<std::uint8_t>& expected) {
    return std::equal(written.begin(), written.end(), expected.begin(), expected.end(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

struct LendCase {
    const char* name;
    // Steps in order: a size lent (> 0) or written (< 0), or 0 for a release.
    std::vector<long> steps;
};

// GoogleTest finds this by the namespace of its argument, so it has to stay beside LendCase;
// without it a failing case would be shown as raw bytes.
void PrintTo(const LendCase& c, std::ostream* os) {
    *os << c.name;
}

class LendTest : public FileStreamsTest, public ::testing::WithParamInterface<LendCase> {};

// Lent storage is overwritten right after each release, as a read would overwrite it.
TEST_P(LendTest, LentBytesReachTheFileInOrderWithWrittenOnes) {
    std::vector<std::uint8_t> expected;
    // Lives outside the output's block, so the lent storage outlasts the output. When this vector
    // grows, the inner vectors are moved and their bytes stay at the same address, which keeps
    // earlier lends valid.
    std::vector<std::vector<std::uint8_t>> lent;
    {
        OutputFile output(file.string());
        for (long step : GetParam().steps) {
            if (step == 0) {
                output.release();
                for (auto& storage : lent) {
                    // After a release the output may no longer look at lent storage. A byte it had
                    // neither copied nor written by then would reach the file as 0xEE and break
                    // the comparison.
                    std::fill(storage.begin(), storage.end(), std::uint8_t{0xEE});
                }
                lent.clear();
                continue;
            }
            const auto n = static_cast<std::size_t>(step < 0 ? -step : step);
            std::vector<std::uint8_t> bytes = numbered(expected.size(), n);
            expected.insert(expected.end(), bytes.begin(), bytes.end());
            if (step < 0) {
                output.write(bytes.data(), n);
                // For a written piece the storage may change as soon as write() returns, even
                // while earlier lends are still outstanding, so the output must have taken the
                // bytes by then.
                std::fill(bytes.begin(), bytes.end(), std::uint8_t{0xDD});
            } else {
                lent.push_back(std::move(bytes));
                // The address is taken after the move into lent, from the storage that stays alive
                // until the next release.
                output.lend(lent.back().data(), n);
            }
        }
        // Settles a list of steps that ends on a lend. After a closing 0 nothing is outstanding,
        // and a release must then change nothing.
        output.release();
    }
    EXPECT_TRUE(holds(readWholeFile(file), expected));
}

std::vector<long> manySmallLends() {
    // Many pieces rather than many bytes: 3000 lends of 7 make only 21000 bytes, but a single
    // release has to put them all in order, with the 3 written bytes after them.
    std::vector<long> steps(3000, 7);
    steps.push_back(0);
    steps.push_back(-3);
    return steps;
}

// A negative step between lends tests the order most sharply: in WritesBetweenLends the 5 written
// bytes belong at offsets 4000 to 4004, after a lend that no step has released yet.
const LendCase kLendCases[] = {
    {"SmallLendsAreCopied", {-3, 2000, 2000, 0, 5, -4, 0, 2048, 0}},
    {"ALargeLendGoesStraightThrough", {-3, 70000, 2000, 0, -9, 100000, 0}},
    {"LendsFillingTheBuffer", {200000, 0, 30000, 0, 30000, 0, 30000, 0, -1}},
    {"WritesBetweenLends", {4000, -5, 4000, -300000, 4000, 0}},
    {"ManySmallLendsBeforeOneRelease", manySmallLends()},
};

// The case's name becomes the end of the test's name, so names must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Steps, LendTest, ::testing::ValuesIn(kLendCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Bytes made in the buffer's room keep their place among written and lent ones; a room
// larger than the buffer is not offered.
TEST_F(FileStreamsTest, BytesMadeInPlaceReachTheFileInOrder) {
    std::vector<std::uint8_t> expected;
    // Takes the next n bytes of the numbering and records them as expected in the same step, so it
    // has to be called in the order in which the bytes go to the output.
    const auto next = [&expected](std::size_t n) {
        std::vector<std::uint8_t> bytes = numbered(expected.size(), n);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
        return bytes;
    };
    {
        OutputFile output(file.string());
        // Asks for room, fills the first n bytes of it and commits just those. With 5000 asked and
        // 4000 made, the unused 1000 must leave no gap in the file.
        const auto made = [&](std::size_t asked, std::size_t n) {
            std::uint8_t* room = output.room(asked);
            ASSERT_NE(room, nullptr);
            const std::vector<std::uint8_t> bytes = next(n);
            std::copy(bytes.begin(), bytes.end(), room);
            output.commit(n);
        };
        const std::vector<std::uint8_t> first = next(3);
        output.write(first.data(), first.size());
        std::vector<std::uint8_t> lent = next(2000);
        output.lend(lent.data(), lent.size());
        made(5000, 4000);
        std::fill(lent.begin(), lent.end(), std::uint8_t{0xEE}); // released by the room
        // Destroyed before output, as locals go in reverse order, so this lend has to be settled
        // inside the block; the request for room that follows sees to it.
        std::vector<std::uint8_t> large = next(70000);
        output.lend(large.data(), large.size());
        made(OutputFile::kOutputBufferSize - 10, OutputFile::kOutputBufferSize - 10);
        made(OutputFile::kOutputBufferSize, 1000); // the full buffer goes first
        // One byte above the largest room, which the line before was granted. The refusal must not
        // disturb what is held, as the last nine bytes still have to follow in order.
        EXPECT_EQ(output.room(OutputFile::kOutputBufferSize + 1), nullptr);
        const std::vector<std::uint8_t> last = next(9);
        output.write(last.data(), last.size());
    }
    EXPECT_TRUE(holds(readWholeFile(file), expected));
}

TEST_F(FileStreamsTest, AFailedReleaseIsAStreamWriteError) {
    const test::RefusingOutput refusing;
    QUORVEL_REQUIRE_REFUSING_OUTPUT(refusing)
    OutputFile full(refusing.path());
    const std::vector<std::uint8_t> large(OutputFile::kStraightThrough, 7);
    full.lend(large.data(), large.size());
    try {
        full.release();
        ADD_FAILURE() << "the gathered write went through";
    } catch (const WriteError& error) {
        EXPECT_PRED2(isRefusedWriteText, error.what(), refusing.path());
        EXPECT_EQ(error.path(), refusing.path());
    }
    // A small share is copied at release and fails where the copy is handed on.
    full.lend(large.data(), 10);
    EXPECT_EQ(fileErrorOf([&] { full.release(); }), "(none)");
    EXPECT_PRED2(isRefusedWriteText, fileErrorOf([&] { full.flush(); }), refusing.path());
}

TEST_F(FileStreamsTest, ViewsHandOutTheFileBlockByBlock) {
    const std::vector<std::uint8_t> contents = numbered(0, 3 * SourceFile::kReadAhead + 12345);
    writeWholeFile(file, std::string(contents.begin(), contents.end()));
    SourceFile source(file.string());
    std::array<std::uint8_t, 65536> buffer{};
    std::vector<std::uint8_t> seen;
    std::vector<std::span<const std::uint8_t>> sinceOverwrite;
    // Runs past two read-aheads, so the views cross from one into the next, and leaves the tail of
    // the file to the plain read below.
    while (seen.size() < 2 * SourceFile::kReadAhead + 65536) {
        // Has to be asked before each read. A true answer means that the coming read may reuse the
        // storage of earlier views, so they are dropped unchecked from then on.
        if (source.overwritesOnNextRead()) {
            sinceOverwrite.clear();
        }
        // The same buffer is offered every time. A view that lies in it would be lost at the next
        // call, which overwritesOnNextRead() then has to announce.
        const auto view = source.readView(buffer.data(), buffer.size());
        ASSERT_EQ(view.size(), buffer.size());
        seen.insert(seen.end(), view.begin(), view.end());
        EXPECT_EQ(source.position(), static_cast<std::int64_t>(seen.size()));
        // Earlier views of the same storage still hold their bytes.
        sinceOverwrite.push_back(view);
        // Walks back from the end of what was seen. With two views of 65536 bytes held, the newest
        // is compared at offset 65536 and the one before it at 0.
        std::size_t at = seen.size();
        for (auto it = sinceOverwrite.rbegin(); it != sinceOverwrite.rend(); ++it) {
            at -= it->size();
            EXPECT_TRUE(
                std::equal(it->begin(), it->end(), contents.begin() + static_cast<long>(at)));
        }
    }
    // A plain read goes on where the views stopped, across what the source read ahead.
    std::vector<std::uint8_t> rest(contents.size());
    const std::size_t got = source.read(rest.data(), rest.size());
    EXPECT_EQ(got, contents.size() - seen.size());
    seen.insert(seen.end(), rest.begin(), rest.begin() + static_cast<long>(got));
    EXPECT_EQ(seen, contents);
    EXPECT_EQ(source.position(), static_cast<std::int64_t>(contents.size()));
    EXPECT_TRUE(source.readView(buffer.data(), buffer.size()).empty());
}

// The stretches read ahead are refilled many times over as the views give them back: the
// file comes out whole, and no view is read over before the source announces it.
TEST_F(FileStreamsTest, ViewsGoOnAcrossRefilledStretches) {
    // More than three times the number of stretches kept ahead, so their storage has to be used
    // again; the odd 777 bytes leave a last stretch that is not full.
    const std::size_t stretches = 3 * SourceFile::kStretchesAhead + 1;
    const std::vector<std::uint8_t> contents =
        numbered(0, stretches * SourceFile::kReadAhead + 777);
    writeWholeFile(file, std::string(contents.begin(), contents.end()));
    SourceFile source(file.string());
    const auto size = static_cast<std::int64_t>(contents.size());
    std::array<std::uint8_t, 50000> buffer{}; // views cut across the stretches' ends
    std::vector<std::span<const std::uint8_t>> held;
    std::size_t heldFrom = 0;
    std::size_t at = 0;
    while (at < contents.size()) {
        if (source.overwritesOnNextRead()) {
            // The held views are compared at the last moment before their storage may change, so a
            // stretch refilled too early shows here. They lie end to end, starting at heldFrom.
            std::size_t from = heldFrom;
            for (const auto view : held) {
                EXPECT_TRUE(std::equal(view.begin(), view.end(),
                                       contents.begin() + static_cast<long>(from)))
                    << "the view at " << from;
                from += view.size();
            }
            held.clear();
            // The next view starts at this offset and will be the first one held.
            heldFrom = at;
        }
        const auto view = source.readView(buffer.data(), buffer.size());
        // Must end the test, not just report: an empty view would leave at unchanged and the loop
        // would never finish. A view shorter than the buffer is accepted, and at advances by its
        // true size.
        ASSERT_FALSE(view.empty()) << "at " << at;
        ASSERT_TRUE(std::equal(view.begin(), view.end(), contents.begin() + static_cast<long>(at)))
            << "at " << at;
        at += view.size();
        held.push_back(view);
        EXPECT_EQ(source.position(), static_cast<std::int64_t>(at));
        // The size must stay that of the file, however far the source has read ahead.
        EXPECT_EQ(source.size(), size);
    }
    EXPECT_TRUE(source.readView(buffer.data(), buffer.size()).empty());
    EXPECT_EQ(source.position(), size);
    EXPECT_EQ(source.size(), size);
}

// Everything a source hands out through views of up to `step` bytes; `atStretch` runs
// whenever the next view may come from a stretch read anew.
std::vector<std::uint8_t> viewAll(SourceFile& source, std::size_t step,
                                  const std::function<void()>& atStretch) {
    std::vector<std::uint8_t> buffer(step);
    std::vector<std::uint8_t> seen;
    for (;;) {
        if (source.overwritesOnNextRead()) {
            atStretch();
        }
        const auto view = source.readView(buffer.data(), buffer.size());
        if (view.empty()) {
            return seen;
        }
        seen.insert(seen.end(), view.begin(), view.end());
    }
}

// Either side of the read-ahead may be the slower one and wait for the other: a caller that
// lingers over each stretch (the reader has filled every stretch and waits for one back), and
// a source that gives its bytes more slowly than the caller takes them.
TEST_F(FileStreamsTest, ViewsGoOnWhicheverSideIsSlower) {
    const std::vector<std::uint8_t> contents =
        numbered(0, 3 * SourceFile::kStretchesAhead * SourceFile::kReadAhead + 4321);
    writeWholeFile(file, std::string(contents.begin(), contents.end()));
    {
        SourceFile source(file.string());
        EXPECT_EQ(viewAll(source, 65536,
                          [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }),
                  contents);
        EXPECT_EQ(source.position(), static_cast<std::int64_t>(contents.size()));
    }
#ifndef _WIN32
    // The system gives a piece every few milliseconds, as a slow disc or network does.
    const ReadCallInPlace slow(&slowRead);
    {
        SourceFile source(file.string());
        EXPECT_EQ(viewAll(source, 65536, [] {}), contents);
    }
#endif
}

#ifndef _WIN32
// A FIFO with a writer that keeps it open (so that opening it for reading never waits) and
// bytes in it.
class FilledFifo {
public:
    explicit FilledFifo(const fs::path& path) {
        if (::mkfifo(path.c_str(), 0600) != 0) {
            throw std::runtime_error(std::string("mkfifo: ") + std::strerror(errno));
        }
        writer_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        const char bytes[] = "\x00\x00\x01\xBA";
        if (writer_ < 0 || ::write(writer_, bytes, 4) != 4) {
            throw std::runtime_error(std::string("FIFO: ") + std::strerror(errno));
        }
    }
    ~FilledFifo() { ::close(writer_); }
    FilledFifo(const FilledFifo&) = delete;
    FilledFifo& operator=(const FilledFifo&) = delete;

private:
    int writer_ = -1;
};
#endif

// A FIFO or a device has no size to read up to: it is refused at the open, saying what it is,
// rather than read for a while and taken for a file.
TEST_F(FileStreamsTest, ASourceThatIsNoRegularFileIsRefusedAtTheOpen) {
#ifdef _WIN32
    const struct {
        std::string path;
        const char* kind;
    } cases[] = {{"NUL", "a character device"}};
#else
    const fs::path fifo = folder.path() / "FEATURE_1.EVO";
    const FilledFifo filled(fifo);
    const struct {
        std::string path;
        const char* kind;
    } cases[] = {{fifo.string(), "a FIFO"}, {"/dev/zero", "a character device"}};
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fileErrorOf([&] { SourceFile source(c.path); }),
                  "Cannot open file \"" + c.path + "\". It is " + c.kind + ", not a regular file.");
    }
}

#ifndef _WIN32
// Reads of at most kPiece bytes, of which the failAt-th fails with EIO (none when 0).
std::atomic<int> readCalls{0};
int failAt = 0;
constexpr std::size_t kPiece = 100000;

ssize_t failingRead(int descriptor, void* buffer, std::size_t n) {
    if (++readCalls == failAt) {
        errno = EIO;
        return -1;
    }
    return ::read(descriptor, buffer, std::min(n, kPiece));
}

// A failed read raises the file's name and the system's reason after the words every face
// shows, once the bytes read before it are handed out; by views (from the read-ahead) and by
// plain reads alike.
TEST_F(FileStreamsTest, AFailedReadNamesTheFileAndTheSystemsReason) {
    const std::vector<std::uint8_t> contents = numbered(0, 3 * SourceFile::kReadAhead);
    writeWholeFile(file, std::string(contents.begin(), contents.end()));
    const ReadCallInPlace failing(&failingRead);
    const std::string expected =
        "Stream read error: \"" + file.string() + "\": " + test::systemReasonText(EIO);
    const struct {
        bool views;
        int failAt;
        std::size_t handedOut; // bytes before the failure
    } cases[] = {
        // The first stretch ends in the failure: its bytes come first.
        {true, 3, 2 * kPiece},
        // It opens the second stretch: the first comes whole.
        {true, 7, SourceFile::kReadAhead},
        {true, 1, 0},
        {false, 3, 2 * 65536},
        {false, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.views ? "views" : "reads") << ", read " << c.failAt);
        readCalls = 0;
        failAt = c.failAt;
        SourceFile source(file.string());
        std::vector<std::uint8_t> seen;
        std::array<std::uint8_t, 65536> buffer{};
        std::string error = "(none)";
        try {
            for (;;) {
                const std::span<const std::uint8_t> got =
                    c.views ? source.readView(buffer.data(), buffer.size())
                            : std::span<const std::uint8_t>(
                                  buffer.data(), source.read(buffer.data(), buffer.size()));
                if (got.empty()) {
                    break;
                }
                seen.insert(seen.end(), got.begin(), got.end());
            }
        } catch (const ReadError& raised) {
            error = raised.what();
            EXPECT_EQ(raised.path(), file.string());
        }
        EXPECT_EQ(error, expected);
        EXPECT_EQ(seen, std::vector<std::uint8_t>(
                            contents.begin(), contents.begin() + static_cast<long>(c.handedOut)));
    }
}
#endif

TEST_F(FileStreamsTest, OnlyFilesExist) {
    writeWholeFile(file, "x");
    EXPECT_TRUE(fileExists(file.string()));
    EXPECT_FALSE(fileExists(folder.path().string()));
    EXPECT_FALSE(fileExists((folder.path() / "missing").string()));
}

TEST_F(FileStreamsTest, AFolderListsItsEntriesByTheirUtf8Names) {
    // The accented name is given as UTF-8 bytes, so it does not depend on the encoding the
    // compiler assumes for the source.
    const std::string names[] = {"L0_x.EVO", "black.evo", "\xC3\x89t\xC3\xA9.EVO"};
    for (const std::string& name : names) {
        writeWholeFile(folder.path() / test::utf8Path(name), "x");
    }
    fs::create_directory(folder.path() / "HVDVD_TS");
    std::vector<std::string> listed = folderEntries(folder.path().string());
    // A folder is listed in no fixed order. Sorted by bytes, capitals come before small letters
    // and bytes above 0x7F come last, which is the order expected below.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"HVDVD_TS", "L0_x.EVO", "black.evo",
                                                "\xC3\x89t\xC3\xA9.EVO"}));
    // A missing folder gives an empty list rather than an error.
    EXPECT_TRUE(folderEntries((folder.path() / "missing").string()).empty());
}

// The film's folders are made and removed through std::filesystem, its files written by the
// file streams: both must read a UTF-8 name as the same name.
TEST_F(FileStreamsTest, FilesystemPathsTakeAndGiveUtf8AsTheFileStreamsDo) {
    const std::string base = utf8FromPath(folder.path());
    const std::string name = "\xC3\x89t\xC3\xA9 \xE6\x98\xA0\xE7\x94\xBB.parts-1";
    ASSERT_TRUE(fs::create_directory(pathFromUtf8(base + "/" + name)));
    EXPECT_EQ(folderEntries(base), std::vector<std::string>{name});
    writeWholeFile(folder.path() / test::utf8Path(name) / "film.json", "{}");
    EXPECT_TRUE(fileExists(base + "/" + name + "/film.json"));
    // The round trip from text to path and back must return the very same bytes.
    EXPECT_EQ(utf8FromPath(pathFromUtf8(base + "/" + name).filename()), name);
}

} // namespace
} // namespace quorvel
