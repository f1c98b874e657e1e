// What every settings store promises, run against this system's own: the file store on
// POSIX, the registry under a test key of HKEY_CURRENT_USER on Windows.
#include "platform/AsciiText.h"
#include "platform/Registry.h"
#include "tests/support/SystemReason.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <variant>
#include <vector>

#ifdef _WIN32
#include "platform/WindowsText.h"
#endif

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// The text of the RegistryError that f raises, "(none)" when it raises nothing.
template <typename F> std::string registryErrorOf(F&& f) {
    // An exception of another type is not caught, so it fails the test instead of passing for
    // "(none)".
    try {
        f();
    } catch (const RegistryError& error) {
        return error.what();
    }
    return "(none)";
}

#ifdef _WIN32

// A key of the test's own under HKEY_CURRENT_USER\Software, removed with its subkeys.
class Backend {
public:
    // The process id and a random number keep runs at the same time out of each other's keys.
    // name_ has to be declared before keyPath_, which is built from it.
    Backend()
        : name_("Quorvel test " + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(std::random_device()())),
          keyPath_("\\Software\\" + name_) {}
    ~Backend() { RegDeleteTreeW(HKEY_CURRENT_USER, widen("Software\\" + name_).c_str()); }

    const std::string& keyPath() const { return keyPath_; }
    const std::string& parentPath() const { return parentPath_; }
    Registry& registry() { return *registry_; }
    // Another opener of the same store, as the next run of the program would be.
    std::unique_ptr<Registry> reopened() const { return defaultRegistry(); }

    // Makes the key refuse writes: another program removes it while it is open.
    void refuseWrites() { RegDeleteTreeW(HKEY_CURRENT_USER, widen("Software\\" + name_).c_str()); }

    // The reason the system gives for a write to a removed key.
    static std::string refusedWriteReason() { return test::systemReasonText(ERROR_KEY_DELETED); }

    // Asks Windows directly instead of going through Registry, so the answer does not depend on
    // the code under test.
    bool keyRemains() const {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, widen("Software\\" + name_).c_str(), 0, KEY_READ,
                          &key) != ERROR_SUCCESS) {
            return false;
        }
        RegCloseKey(key);
        return true;
    }

private:
    std::string name_;
    std::string keyPath_;
    std::string parentPath_ = "\\Software";
    std::unique_ptr<Registry> registry_ = defaultRegistry();
};

#else

// A store file in a folder of the test's own.
class Backend {
public:
    const std::string& keyPath() const { return keyPath_; }
    const std::string& parentPath() const { return parentPath_; }
    Registry& registry() { return registry_; }
    std::unique_ptr<Registry> reopened() const {
        return std::make_unique<FileRegistry>(store_.string());
    }

    // Makes the store refuse writes: a file stands where its folder was.
    void refuseWrites() {
        // Needs the store's folder to exist, as rename() raises an error otherwise, so the key
        // must have been put to use before. The moved folder stays inside the test's own folder,
        // as "quorvel.moved".
        fs::rename(store_.parent_path(), store_.parent_path().string() + ".moved");
        test::writeWholeFile(store_.parent_path(), "a file where the folder was");
    }

    // Empty means that no exact text is expected on this system; the test then only demands that
    // some reason follows.
    static std::string refusedWriteReason() { return {}; }

private:
    // The order of these members matters: store_ is built from folder_, and registry_ from store_.
    // On destruction the registry goes first, while its folder still exists.
    test::TempFolder folder_;
    fs::path store_ = folder_.path() / "quorvel" / "settings.reg";
    FileRegistry registry_{store_.string()};
    std::string keyPath_ = "\\Software\\Tolvane\\Quorvel";
    std::string parentPath_ = "\\Software\\Tolvane";
};

#endif

class RegistryCasesTest : public ::testing::Test {
protected:
    // Opens the test's key and creates it if needed. ASSERT cannot be used in a function that
    // returns a value, so a null key is only reported here, and callers assert again before they
    // use it.
    std::unique_ptr<RegistryKey> openForWriting() {
        auto key = backend.registry().openKey(backend.keyPath(), true);
        EXPECT_NE(key, nullptr);
        return key;
    }

    Backend backend;
};

TEST_F(RegistryCasesTest, EveryValueTypeReadsBackAsWritten) {
    using Stored = std::variant<std::int32_t, std::string, std::vector<std::uint8_t>>;
    // Chosen for what a store could get wrong: both ends of the integer range, empty text and
    // empty data, quotes, line ends and a backslash at the very end, and bytes that are no valid
    // text.
    const std::vector<std::pair<std::string, Stored>> values = {
        {"Left", std::int32_t{-1234}},
        {"Lowest", std::numeric_limits<std::int32_t>::min()},
        {"Highest", std::numeric_limits<std::int32_t>::max()},
        {"Workdir", std::string()},
        {"EVOdir", std::string("C:\\Films\\\"\xC3\x89t\xC3\xA9\" \xE2\x98\x83\\")},
        {"Lines", std::string("one\r\ntwo\n")},
        {"Install", std::vector<std::uint8_t>{0x00, 0x01, 0x22, 0x5C, 0x7F, 0x80, 0xFE, 0xFF}},
        {"NoBytes", std::vector<std::uint8_t>{}},
    };
    {
        // The key is closed at the end of this block, before the store is opened anew, so the
        // values below have to come from what was stored.
        auto key = openForWriting();
        ASSERT_NE(key, nullptr);
        for (const auto& [name, value] : values) {
            if (const auto* number = std::get_if<std::int32_t>(&value)) {
                key->writeInteger(name, *number);
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                key->writeString(name, *text);
            } else {
                key->writeBinary(name, std::get<std::vector<std::uint8_t>>(value));
            }
        }
    }
    // Declared before the key it opens, so that it is destroyed after it.
    const auto reloaded = backend.reopened();
    auto key = reloaded->openKey(backend.keyPath(), false);
    ASSERT_NE(key, nullptr);
    for (const auto& [name, value] : values) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(key->valueExists(name));
        if (const auto* number = std::get_if<std::int32_t>(&value)) {
            EXPECT_EQ(key->readInteger(name), *number);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            EXPECT_EQ(key->readString(name), *text);
        } else {
            EXPECT_EQ(key->readBinary(name), std::get<std::vector<std::uint8_t>>(value));
        }
    }
    // A name that was never written must not be found, which shows that valueExists() does not
    // simply say yes.
    EXPECT_FALSE(key->valueExists("Height"));
}

TEST_F(RegistryCasesTest, ReadsRefuseAnotherTypeAndNameTheValue) {
    auto key = openForWriting();
    ASSERT_NE(key, nullptr);
    key->writeInteger("Width", 640);
    key->writeString("AudioExt", "mpa");
    key->writeBinary("Install", std::vector<std::uint8_t>{1, 2, 3});
    key->writeBinary("Empty", std::vector<std::uint8_t>{});

    // Each of the three types is read as the two others. The error names the value, since the
    // caller may be reading many.
    EXPECT_EQ(registryErrorOf([&] { key->readString("Width"); }), "Invalid data type for 'Width'");
    EXPECT_EQ(registryErrorOf([&] { key->readBinary("Width"); }), "Invalid data type for 'Width'");
    EXPECT_EQ(registryErrorOf([&] { key->readInteger("AudioExt"); }),
              "Invalid data type for 'AudioExt'");
    EXPECT_EQ(registryErrorOf([&] { key->readBinary("AudioExt"); }),
              "Invalid data type for 'AudioExt'");
    EXPECT_EQ(registryErrorOf([&] { key->readInteger("Install"); }),
              "Invalid data type for 'Install'");
    EXPECT_EQ(registryErrorOf([&] { key->readString("Install"); }),
              "Invalid data type for 'Install'");
    // A value with no data reads as empty text, whatever its type.
    EXPECT_EQ(key->readString("Empty"), "");
    // An integer cannot be made of no data, so the same empty value that passes as text is refused
    // here as the wrong type.
    EXPECT_EQ(registryErrorOf([&] { key->readInteger("Empty"); }), "Invalid data type for 'Empty'");
    // A missing value has an error of its own, distinct from that of a value with the wrong type.
    EXPECT_EQ(registryErrorOf([&] { key->readInteger("Height"); }),
              "Failed to get data for 'Height'");
    EXPECT_EQ(registryErrorOf([&] { key->readString("Height"); }),
              "Failed to get data for 'Height'");
}

TEST_F(RegistryCasesTest, ValueNamesMatchInAnyLetterCase) {
    auto key = openForWriting();
    ASSERT_NE(key, nullptr);
    key->writeInteger("WindowState", 0);
    // Must replace the 0 written under the other spelling, not add a second value: the reopened
    // store has to give 2 under a third spelling.
    key->writeInteger("windowstate", 2);
    key->writeInteger("Width", 640);
    key->writeString("WIDTH", "wide"); // the same value, now of another type

    const auto reloaded = backend.reopened();
    auto reread = reloaded->openKey(backend.keyPath(), false);
    ASSERT_NE(reread, nullptr);
    EXPECT_TRUE(reread->valueExists("WINDOWSTATE"));
    EXPECT_EQ(reread->readInteger("windowState"), 2);
    EXPECT_EQ(reread->readString("width"), "wide");
    // The type went with the old contents, so the former integer 640 can no longer be read.
    EXPECT_EQ(registryErrorOf([&] { reread->readInteger("Width"); }),
              "Invalid data type for 'Width'");
}

TEST_F(RegistryCasesTest, OpeningWithoutCreateFindsOnlyExistingKeys) {
    Registry& registry = backend.registry();
    const std::string path = backend.keyPath();
    EXPECT_EQ(registry.openKey(path, false), nullptr);
    // The key is closed again at once and holds no value, yet it must be found from here on.
    ASSERT_NE(openForWriting(), nullptr);

    // Cutting two characters off the path shows that whole names are compared: "Quorv" is neither
    // the key "Quorvel" nor a parent of it.
    const struct {
        std::string path;
        bool found;
    } cases[] = {
        {path, true},
        {path.substr(1), true},       // the leading backslash is optional
        {upperAscii(path), true},     // key names ignore letter case
        {backend.parentPath(), true}, // a parent exists through its subkey
        {path + "\\Sub", false},      // a subkey is not made by its parent
        {path.substr(0, path.size() - 2), false},
        {backend.parentPath() + "\\Other", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Opening without create must not make the key. The row for Sub has to run before the
        // lines below, which create Sub as a parent of Deeper.
        EXPECT_EQ(registry.openKey(c.path, false) != nullptr, c.found);
    }
    EXPECT_NE(registry.openKey(path + "\\Sub\\Deeper", true), nullptr)
        << "a key is created with its missing parents";
    EXPECT_NE(registry.openKey(path + "\\Sub", false), nullptr);
}

TEST_F(RegistryCasesTest, AFailedWriteNamesTheValue) {
    auto key = openForWriting();
    ASSERT_NE(key, nullptr);
    // A write that succeeds comes first, so the later failure can only stem from refuseWrites(),
    // which also needs a store that is already in place.
    key->writeInteger("Width", 640);
    backend.refuseWrites();

    const std::string error = registryErrorOf([&] { key->writeInteger("Height", 480); });
    const std::string named = "Failed to set data for 'Height'. ";
    // Searching backwards from position 0 finds the text only at the very start, so this is a test
    // for a prefix.
    EXPECT_EQ(error.rfind(named, 0), 0u) << error;
    EXPECT_GT(error.size(), named.size()) << "the system's reason follows";
    const std::string reason = Backend::refusedWriteReason();
    if (!reason.empty()) {
        EXPECT_EQ(error, named + reason);
    }
}

TEST_F(RegistryCasesTest, AClosedKeyCanOnlyBeClosedAgain) {
    auto key = openForWriting();
    ASSERT_NE(key, nullptr);
    key->close();
    // The second close must do nothing and raise nothing.
    key->close();
    EXPECT_EQ(registryErrorOf([&] { key->writeInteger("Width", 1); }),
              "The registry key is closed");
    // Even the question whether a value exists raises the error: a plain false would look like a
    // missing value.
    EXPECT_EQ(registryErrorOf([&] { key->valueExists("Width"); }), "The registry key is closed");
}

#ifdef _WIN32
TEST(WindowsRegistryTest, TheTestKeyIsRemovedAfterwards) {
    std::string keyPath;
    {
        // The block ends the backend's life, and its destructor is what is tested. The key,
        // declared later, is closed before that; the path is copied out because it is needed
        // afterwards.
        Backend backend;
        keyPath = backend.keyPath();
        auto key = backend.registry().openKey(keyPath, true);
        ASSERT_NE(key, nullptr);
        key->writeInteger("Width", 640);
        // Proves that the key was really there, as otherwise its absence after the block would say
        // nothing.
        EXPECT_TRUE(backend.keyRemains());
    }
    EXPECT_EQ(defaultRegistry()->openKey(keyPath, false), nullptr);
}
#endif

} // namespace
} // namespace quorvel
