// The file store's own promises: every value comes back byte for byte, and a batch of values
// replaces the file once and wholly or not at all. The store serves systems without a
// registry only.
#ifndef _WIN32

#include "platform/Registry.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef __linux__
#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace quorvel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKeyPath = "\\Software\\Tolvane\\Quorvel";

// Byte strings that lean on what a line-based text form finds hard: line breaks, zero
// bytes, quotes, backslashes and bytes that are not UTF-8, mixed with plain letters.
class ByteStrings {
public:
    explicit ByteStrings(std::uint32_t seed) : random_(seed) {}

    std::string next() {
        static constexpr char kHard[] = {'\r', '\n', '\0', '"', '\\', '[', ']', '=', '@', ';'};
        std::string bytes(pick(0, 40), '\0');
        for (char& byte : bytes) {
            switch (pick(0, 3)) {
            case 0:
                byte = kHard[pick(0, sizeof kHard - 1)];
                break;
            case 1: // a lead or continuation byte, seldom where UTF-8 would have it
                byte = static_cast<char>(pick(0x80, 0xFF));
                break;
            default:
                byte = static_cast<char>(pick(0x20, 0x7E));
                break;
            }
        }
        return bytes;
    }

    std::size_t pick(std::size_t low, std::size_t high) {
        return std::uniform_int_distribution<std::size_t>(low, high)(random_);
    }

private:
    std::mt19937 random_;
};

class FileStoreTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    fs::path store = folder.path() / "quorvel" / "settings.reg";
    FileRegistry registry{store.string()};
};

// What a value reads back as, of the type it was written with.
RegistryValue readBack(const RegistryKey& key, const RegistryValue& written) {
    if (std::holds_alternative<std::int32_t>(written.data)) {
        return {written.name, key.readInteger(written.name)};
    }
    if (std::holds_alternative<std::string>(written.data)) {
        return {written.name, key.readString(written.name)};
    }
    return {written.name, key.readBinary(written.name)};
}

bool operator==(const RegistryValue& a, const RegistryValue& b) {
    return a.name == b.name && a.data == b.data;
}

TEST_F(FileStoreTest, AFolderNameWithALineBreakAndNoUtf8ComesBackWhole) {
    const std::string folderName = "/home/u/a\nb\xE9";
    ASSERT_EQ(folderName.size(), 12u);
    registry.openKey(kKeyPath, true)->writeString("Workdir", folderName);

    FileRegistry reopened(store.string());
    EXPECT_EQ(reopened.openKey(kKeyPath, false)->readString("Workdir"), folderName);
}

TEST_F(FileStoreTest, RandomValuesAndNamesReadBackByteForByteAfterReopening) {
    constexpr int kCasesPerSeed = 25;
    for (const std::uint32_t seed : {1u, 2u, 3u, 20261216u}) {
        ByteStrings bytes(seed);
        for (int n = 0; n < kCasesPerSeed; ++n) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", case " + std::to_string(n));
            fs::remove(store);
            // Names end in their number, so that no two are the same in any letter case.
            std::vector<RegistryValue> values;
            for (int i = 0; i < 16; ++i) {
                const std::string name = bytes.next() + "#" + std::to_string(i);
                switch (i % 4) {
                case 0:
                    values.push_back({name, static_cast<std::int32_t>(bytes.pick(0, 0xFFFFFFFF))});
                    break;
                case 1: {
                    const std::string data = bytes.next();
                    values.push_back({name, std::vector<std::uint8_t>(data.begin(), data.end())});
                    break;
                }
                default:
                    values.push_back({name, bytes.next()});
                    break;
                }
            }
            registry.openKey(kKeyPath, true)->writeValues(values);

            FileRegistry reopened(store.string());
            const auto key = reopened.openKey(kKeyPath, false);
            ASSERT_NE(key, nullptr) << test::readWholeFile(store);
            for (const RegistryValue& value : values) {
                ASSERT_TRUE(readBack(*key, value) == value) << test::readWholeFile(store);
            }
        }
    }
}

TEST_F(FileStoreTest, AFailedBatchStoresNoneOfItsValuesAndNamesTheFirst) {
    auto key = registry.openKey(kKeyPath, true);
    key->writeInteger("Width", 640);
    // The store's folder is moved away and a file takes its place: nothing can be written.
    const fs::path moved = folder.path() / "moved";
    fs::rename(store.parent_path(), moved);
    test::writeWholeFile(store.parent_path(), "a file where the folder was");

    const std::vector<RegistryValue> values = {{"Height", 480}, {"Top", 10}};
    try {
        key->writeValues(values);
        ADD_FAILURE() << "no error";
    } catch (const RegistryError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Failed to set data for 'Height'. ", 0), 0u)
            << error.what();
    }
    EXPECT_FALSE(key->valueExists("Height"));
    EXPECT_FALSE(key->valueExists("Top"));

    fs::remove(store.parent_path());
    fs::rename(moved, store.parent_path());
    key->writeInteger("Left", 5);
    FileRegistry reopened(store.string());
    const auto reread = reopened.openKey(kKeyPath, false);
    EXPECT_EQ(reread->readInteger("Width"), 640);
    EXPECT_EQ(reread->readInteger("Left"), 5);
    EXPECT_FALSE(reread->valueExists("Height")) << "a failed value came with a later write";
    EXPECT_FALSE(reread->valueExists("Top"));
}

#ifdef __linux__

// Counts how often a file is put into place by a rename into its folder. Creations are
// watched too, as the queue would merge two renames in a row into one event.
class ReplacementCounter {
public:
    explicit ReplacementCounter(const fs::path& file)
        : name_(file.filename().string()), queue_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (queue_ < 0 ||
            ::inotify_add_watch(queue_, file.parent_path().c_str(), IN_MOVED_TO | IN_CREATE) < 0) {
            throw std::runtime_error("inotify: " + std::string(std::strerror(errno)));
        }
    }
    ~ReplacementCounter() { ::close(queue_); }
    ReplacementCounter(const ReplacementCounter&) = delete;
    ReplacementCounter& operator=(const ReplacementCounter&) = delete;

    // Replacements since the last call.
    int take() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(queue_, buffer, sizeof buffer);
            if (got <= 0) {
                return count;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 && name_ == event->name) {
                    ++count;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    std::string name_;
    int queue_;
};

TEST_F(FileStoreTest, ABatchReplacesTheFileOnceAndEachSingleWriteOnce) {
    auto key = registry.openKey(kKeyPath, true);
    ReplacementCounter replacements(store);
    std::vector<RegistryValue> values;
    for (int i = 0; i < 15; ++i) {
        values.push_back({"Value" + std::to_string(i), i});
    }
    key->writeValues(values);
    EXPECT_EQ(replacements.take(), 1);

    key->writeInteger("Width", 1);
    key->writeString("Workdir", "/out/");
    EXPECT_EQ(replacements.take(), 2);

    FileRegistry reopened(store.string());
    EXPECT_EQ(reopened.openKey(kKeyPath, false)->readInteger("Value14"), 14);
}

#endif

} // namespace
} // namespace quorvel

#endif
