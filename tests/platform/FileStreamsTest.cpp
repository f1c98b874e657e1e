// Tests of the file streams: exclusive opening, error texts, 64-bit sizes and positions.
#include "platform/FileStreams.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::readWholeFile;
using test::TempFolder;
using test::writeWholeFile;

// The text of the FileError that f raises, "(none)" when it raises nothing.
std::string fileErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const FileError& error) {
        return error.what();
    }
    return "(none)";
}

bool namesFile(const std::string& error, const fs::path& file) {
    // Appended: "\"" + a temporary string gives a false -Wrestrict from GCC 12 at -O3.
    std::string quoted("\"");
    quoted += file.string();
    quoted += '"';
    return error.find(quoted) != std::string::npos;
}

class FileStreamsTest : public ::testing::Test {
protected:
    TempFolder folder;
    fs::path file = folder.path() / "FEATURE_1.EVO";
};

TEST_F(FileStreamsTest, ASourceIsHeldForItsOpenerAlone) {
    writeWholeFile(file, "source bytes");
    {
        SourceFile first(file.string());
        const std::string secondSource = fileErrorOf([&] { SourceFile second(file.string()); });
        EXPECT_TRUE(namesFile(secondSource, file)) << secondSource;
        const std::string output = fileErrorOf([&] { OutputFile replacing(file.string()); });
        EXPECT_TRUE(namesFile(output, file)) << output;
        EXPECT_EQ(readWholeFile(file), "source bytes") << "a refused output must not empty it";
    }
    EXPECT_EQ(fileErrorOf([&] { SourceFile again(file.string()); }), "(none)");
}

TEST_F(FileStreamsTest, FilesThatCannotBeOpenedAreNamedWithTheSystemsReason) {
    fs::create_directory(folder.path() / "HVDVD_TS");
    const struct {
        bool output;
        fs::path path;
        int reason;
    } cases[] = {
        {false, folder.path() / "missing.EVO", ENOENT},
        {false, folder.path() / "HVDVD_TS", EISDIR},
        {true, folder.path() / "no such folder" / "out.mpv", ENOENT},
        {true, folder.path() / "HVDVD_TS", EISDIR},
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
        EXPECT_EQ(error, std::string(c.output ? "Cannot create file \"" : "Cannot open file \"") +
                             c.path.string() + "\". " + std::strerror(c.reason));
    }
}

#ifdef __linux__
// The descriptor this process holds on path; SourceFile has no seek of its own.
int descriptorOf(const fs::path& path) {
    const fs::path target = fs::canonical(path);
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path(), ec) == target) {
            return std::stoi(entry.path().filename().string());
        }
    }
    return -1;
}

TEST_F(FileStreamsTest, SizeAndPositionGoBeyondFourGibibytes) {
    constexpr std::int64_t kSize = 5LL * 1024 * 1024 * 1024 + 1;
    {
        const int descriptor = ::open(file.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(::ftruncate(descriptor, kSize), 0);
        ASSERT_EQ(::pwrite(descriptor, "Z", 1, kSize - 1), 1);
        ::close(descriptor);
    }
    SourceFile source(file.string());
    EXPECT_EQ(source.size(), 5368709121);
    std::array<std::uint8_t, 65536> buffer{};
    EXPECT_EQ(source.read(buffer.data(), buffer.size()), buffer.size());
    EXPECT_EQ(source.position(), 65536);

    // Reading 5 GiB would take long: the test moves the shared offset instead.
    const int descriptor = descriptorOf(file);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::lseek(descriptor, 0x100000000LL + 5, SEEK_SET), 0x100000000LL + 5);
    EXPECT_EQ(source.read(buffer.data(), 16), 16u);
    EXPECT_EQ(source.position(), 4294967317);

    ASSERT_EQ(::lseek(descriptor, kSize - 100, SEEK_SET), kSize - 100);
    EXPECT_EQ(source.read(buffer.data(), buffer.size()), 100u);
    EXPECT_EQ(buffer[99], 'Z');
    EXPECT_EQ(source.position(), 5368709121);
    EXPECT_EQ(source.read(buffer.data(), buffer.size()), 0u);
    EXPECT_EQ(source.position(), 5368709121);
}
#endif

TEST_F(FileStreamsTest, AnOutputReplacesAnExistingFileFromEmpty) {
    writeWholeFile(file, "older and longer contents");
    {
        OutputFile output(file.string());
        EXPECT_EQ(fs::file_size(file), 0u);
        const std::uint8_t data[] = {'n', 'e', 'w'};
        output.write(data, sizeof data);
    }
    EXPECT_EQ(readWholeFile(file), "new");
}

TEST_F(FileStreamsTest, AFailedWriteIsAStreamWriteError) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    std::unique_ptr<OutputFile> full;
    ASSERT_EQ(fileErrorOf([&] { full = std::make_unique<OutputFile>("/dev/full"); }), "(none)");
    // A small write is held back and fails where it is handed on; a run of writes larger
    // than the buffer fails in the write itself.
    const std::uint8_t data[] = {1, 2, 3};
    EXPECT_EQ(fileErrorOf([&] { full->write(data, sizeof data); }), "(none)");
    EXPECT_EQ(fileErrorOf([&] { full->flush(); }), "Stream write error");
    const std::vector<std::uint8_t> packet(2048, 7);
    EXPECT_EQ(fileErrorOf([&] {
                  for (std::size_t n = 0; n <= OutputFile::kOutputBufferSize / packet.size(); ++n) {
                      full->write(packet.data(), packet.size());
                  }
              }),
              "Stream write error");
}

TEST_F(FileStreamsTest, AFailedWriteCarriesTheOutputsNameAndTheSystemsReason) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    OutputFile full("/dev/full");
    const std::uint8_t data[] = {1, 2, 3};
    full.write(data, sizeof data);
    try {
        full.flush();
        FAIL() << "the write went through";
    } catch (const WriteError& error) {
        EXPECT_STREQ(error.what(), "Stream write error");
        EXPECT_EQ(error.path(), "/dev/full");
        EXPECT_EQ(error.reason(), "No space left on device");
    }
}

TEST_F(FileStreamsTest, HeldBackBytesReachTheFileInOrderWhenItCloses) {
    std::vector<std::uint8_t> expected;
    {
        OutputFile output(file.string());
        for (std::size_t size : {std::size_t{3}, OutputFile::kOutputBufferSize - 1, std::size_t{5},
                                 OutputFile::kOutputBufferSize * 2, std::size_t{1}}) {
            std::vector<std::uint8_t> data(size);
            for (std::size_t i = 0; i < size; ++i) {
                data[i] = static_cast<std::uint8_t>((expected.size() + i) * 31 % 251);
            }
            output.write(data.data(), data.size());
            expected.insert(expected.end(), data.begin(), data.end());
        }
    }
    const std::string written = readWholeFile(file);
    EXPECT_TRUE(
        std::equal(written.begin(), written.end(), expected.begin(), expected.end(),
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
}

TEST_F(FileStreamsTest, OnlyFilesExist) {
    writeWholeFile(file, "x");
    EXPECT_TRUE(fileExists(file.string()));
    EXPECT_FALSE(fileExists(folder.path().string()));
    EXPECT_FALSE(fileExists((folder.path() / "missing").string()));
}

} // namespace
} // namespace quorvel
