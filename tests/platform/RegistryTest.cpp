// Tests of the file-backed settings store: value types, the export file form, safe
// replacement, damaged files, and where the store lives by default.
#include "platform/Registry.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::readWholeFile;
using test::TempFolder;
using test::writeWholeFile;

// The path starts with a backslash and leaves out the root. In the store file the same key stands
// under HKEY_CURRENT_USER, so this text and kKeyLine have to change together.
constexpr const char* kKeyPath = "\\Software\\Tolvane\\Quorvel";
const std::string kHeader = "Windows Registry Editor Version 5.00\n\n";
const std::string kKeyLine = "[HKEY_CURRENT_USER\\Software\\Tolvane\\Quorvel]\n";

// The text of the RegistryError that f raises, "(none)" when it raises nothing.
template <typename F> std::string registryErrorOf(F&& f) {
    // An exception of another type passes through and fails the test, so "(none)" means that f ran
    // to its end.
    try {
        f();
    } catch (const RegistryError& error) {
        return error.what();
    }
    return "(none)";
}

// What reading a value gives: its text, or "!" and the error.
std::string textOutcome(const RegistryKey& key, const std::string& name) {
    // The "!" lets one column of a case table hold either a value or an error.
    try {
        return key.readString(name);
    } catch (const RegistryError& error) {
        return std::string("!") + error.what();
    }
}

// The number comes back as decimal text, so dword:0000002a is compared as "42".
std::string numberOutcome(const RegistryKey& key, const std::string& name) {
    try {
        return std::to_string(key.readInteger(name));
    } catch (const RegistryError& error) {
        return std::string("!") + error.what();
    }
}

// GoogleTest builds a new fixture object for each test, so each starts with its own temporary
// folder. The "quorvel" folder inside it does not exist until writeStore or an opened key makes
// it.
class FileRegistryTest : public ::testing::Test {
protected:
    // A store file written by hand, as if edited or left by another program.
    void writeStore(const std::string& text) {
        // An existing folder is no error here, so a test may call this again to put new text over
        // the current store.
        fs::create_directories(store.parent_path());
        writeWholeFile(store, text);
    }

    std::vector<std::string> storeFolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(store.parent_path())) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no defined order; callers index into the result and compare it
        // as a whole.
        std::sort(names.begin(), names.end());
        return names;
    }

    // ASSERT macros return without a value, so they cannot be used in a function that returns the
    // key. The check here records a failure and the null still reaches the caller.
    std::unique_ptr<RegistryKey> openForWriting() {
        auto key = registry.openKey(kKeyPath, true);
        EXPECT_NE(key, nullptr);
        return key;
    }

    // The order of these three matters: members are initialised from top to bottom, store is built
    // from folder, and registry is built from store.
    TempFolder folder;
    fs::path store = folder.path() / "quorvel" / "settings.reg";
    FileRegistry registry{store.string()};
};

TEST_F(FileRegistryTest, OpeningWithoutCreateFindsOnlyExistingKeys) {
    EXPECT_EQ(registry.openKey(kKeyPath, false), nullptr);
    EXPECT_FALSE(fs::exists(store.parent_path())) << "a key opened for reading writes nothing";

    writeStore(kHeader +
               "[HKEY_CURRENT_USER\\Software\\Tolvane\\Quorvel]\n\"Width\"=dword:00000280\n");
    // The file has one key line, for Quorvel, and each path is looked up against it.
    // "\Software\Tolv" is a prefix of the stored text but not a whole key name, so it must not
    // match. The path with a doubled backslash has an empty name in the middle, which is not
    // skipped over.
    const struct {
        const char* path;
        bool found;
    } cases[] = {
        {"\\Software\\Tolvane\\Quorvel", true},
        {"Software\\Tolvane\\Quorvel", true},   // the leading backslash is optional
        {"\\SOFTWARE\\tolvane\\quorvel", true}, // key names ignore letter case
        {"\\Software\\Tolvane", true},          // a parent exists through its subkey
        {"\\Software\\Tolvane\\Other", false},
        {"\\Software\\Tolvane\\Quorvel\\Sub", false},
        {"\\Software\\Tolv", false},
        {"\\Software\\\\Tolvane\\Quorvel", false},
    };
    for (const auto& c : cases) {
        // The check below compares two booleans, so without the trace a failure would not say
        // which path it was.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(registry.openKey(c.path, false) != nullptr, c.found);
    }
}

TEST_F(FileRegistryTest, CreatingAKeyStoresItAtOnceInANewFolder) {
    // The key is dropped without a value being written, so the file read next comes from opening
    // alone: the header, the key line and the blank line that closes a key.
    ASSERT_NE(openForWriting(), nullptr);
    EXPECT_EQ(readWholeFile(store), kHeader + kKeyLine + "\n");
}

TEST_F(FileRegistryTest, StoreFileHasTheFormOfARegistryExport) {
    // Another key is already in the file. It must come through unchanged and stay first, with the
    // new key after it. The blank line that is missing at its end is added when the file is
    // written.
    writeStore(R"(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Other]
"List"=hex:61,00,00,00,00,00
)");
    auto key = openForWriting();
    key->writeInteger("WindowState", 0);
    // A negative number is stored as its 32-bit two's complement: 0x100000000 - 8 = 0xfffffff8.
    key->writeInteger("Left", -8);
    key->writeString("Workdir", "C:\\Out \"new\"\\");
    key->writeString("AudioExt", "\xC3\xA9");
    key->writeBinary("Install", std::vector<std::uint8_t>{0, 0, 0, 0, 0x80, 0x31, 0xE6, 0x40});
    key->writeInteger("windowstate", 2); // the same value: it keeps its name and its place
    // A line end inside a text is written raw, so this value takes two lines of the file, and the
    // reader has to go on to the closing quote.
    key->writeString("Note", "a\nb");
    // The value with the empty name is written as @ without quotes. It stays last because values
    // are kept in the order of their first write, not sorted.
    key->writeString("", "default");
    key->close();

    EXPECT_EQ(readWholeFile(store), R"(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Other]
"List"=hex:61,00,00,00,00,00

[HKEY_CURRENT_USER\Software\Tolvane\Quorvel]
"WindowState"=dword:00000002
"Left"=dword:fffffff8
"Workdir"="C:\\Out \"new\"\\"
"AudioExt"="é"
"Install"=hex:00,00,00,00,80,31,e6,40
"Note"="a
b"
@="default"

)");
}

TEST_F(FileRegistryTest, ReadsKeepTheStoredTypes) {
    // CR LF line ends and a comment line do not occur in the files the store writes, but they must
    // be accepted. Width is text and AudioExt a number here, so the stored type decides what a
    // read gives, not the name or the caller's wish.
    writeStore("Windows Registry Editor Version 5.00\r\n"
               "\r\n"
               "; written by hand\r\n"
               "[HKEY_CURRENT_USER\\Software\\Tolvane\\Quorvel]\r\n"
               "\"Width\"=\"640\"\r\n"
               "\"AudioExt\"=dword:0000002a\r\n"
               "\"BinaryEmpty\"=hex:\r\n"
               "\"Bytes\"=hex:01,02\r\n"
               "@=\"default\"\r\n");
    auto key = registry.openKey(kKeyPath, false);
    ASSERT_NE(key, nullptr);
    // Nothing is converted: "640" stored as text is refused as a number. An empty hex value is the
    // one binary form that reads as text, giving "", while hex:01,02 is refused. A missing value
    // has an error of its own, so callers can tell it from a wrong type.
    const struct {
        const char* name;
        std::string text;
        std::string number;
    } cases[] = {
        {"Width", "640", "!Invalid data type for 'Width'"},
        {"AudioExt", "!Invalid data type for 'AudioExt'", "42"},
        {"BinaryEmpty", "", "!Invalid data type for 'BinaryEmpty'"},
        {"Bytes", "!Invalid data type for 'Bytes'", "!Invalid data type for 'Bytes'"},
        {"", "default", "!Invalid data type for ''"},
        {"Height", "!Failed to get data for 'Height'", "!Failed to get data for 'Height'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textOutcome(*key, c.name), c.text);
        EXPECT_EQ(numberOutcome(*key, c.name), c.number);
    }
    EXPECT_EQ(key->readBinary("Bytes"), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(registryErrorOf([&] { key->readBinary("AudioExt"); }),
              "Invalid data type for 'AudioExt'");
}

TEST_F(FileRegistryTest, WritesReplaceTheFileThroughATemporaryOne) {
    auto key = openForWriting();
    key->writeInteger("Width", 640);
    // The word struct is needed because a function named stat exists too and would hide the type.
    struct stat before {};
    ASSERT_EQ(::stat(store.c_str(), &before), 0);
    key->writeInteger("Height", 480);
    struct stat after {};
    ASSERT_EQ(::stat(store.c_str(), &after), 0);

    // Writing into the same file would keep its inode number. A new file renamed over the old one
    // has another, since both exist until the rename.
    EXPECT_NE(before.st_ino, after.st_ino) << "the file was rewritten in place";
    EXPECT_EQ(storeFolderEntries(), std::vector<std::string>{"settings.reg"});
}

TEST_F(FileRegistryTest, AFailedWriteNamesTheValueAndIsNotWrittenLater) {
    auto key = openForWriting();
    key->writeInteger("Width", 640);
    // With a plain file in the folder's place, nothing below that path can be opened or created.
    // This holds for root as well, whom missing write permission would not stop.
    const fs::path moved = store.parent_path().string() + ".moved";
    fs::rename(store.parent_path(), moved);
    writeWholeFile(store.parent_path(), "a file where the folder was");

    const std::string error = registryErrorOf([&] { key->writeInteger("Height", 480); });
    // rfind with position 0 tests for a prefix. The text after it is left open.
    EXPECT_EQ(error.rfind("Failed to set data for 'Height'. ", 0), 0u) << error;

    // The plain file has to go first, because a folder cannot be renamed onto a file.
    fs::remove(store.parent_path());
    fs::rename(moved, store.parent_path());
    // The same key is used after its failed write. Had Height stayed in its pending values, this
    // write would carry it into the file along with Top.
    key->writeInteger("Top", 10);
    // The key is closed before the file is read again, so anything it might still write on closing
    // would show up in the checks.
    key.reset();
    auto reread = registry.openKey(kKeyPath, false);
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->readInteger("Width"), 640);
    EXPECT_EQ(reread->readInteger("Top"), 10);
    EXPECT_FALSE(reread->valueExists("Height"));
}

TEST_F(FileRegistryTest, AStoreThatCannotBeMadeOrReadGivesNoKey) {
    // The fixture has not made the folder yet, so its path is free for a plain file. Opening with
    // create must neither succeed nor replace that file.
    writeWholeFile(store.parent_path(), "a file where the folder belongs");
    EXPECT_EQ(registry.openKey(kKeyPath, true), nullptr);
    EXPECT_EQ(readWholeFile(store.parent_path()), "a file where the folder belongs");

    fs::remove(store.parent_path());
    fs::create_directories(store); // a folder where the file belongs
    EXPECT_EQ(registry.openKey(kKeyPath, false), nullptr);
    EXPECT_EQ(registry.openKey(kKeyPath, true), nullptr);
}

// In order: an empty file, another header, a value before any key, an unclosed key line, a dword
// without eight digits, a lone backslash in a text, an unclosed text, one-digit hex bytes, a hex
// list that breaks off after its continuation, a value deletion and a key deletion. One such line
// condemns the whole file. An empty file counts as damaged, while a missing one is simply a new
// store.
const char* const kDamagedStores[] = {
    "",
    "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Tolvane\\Quorvel]\n",
    "Windows Registry Editor Version 5.00\n\n\"Width\"=dword:00000280\n",
    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Tolvane\\Quorvel\n",
    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Tolvane\\Quorvel]\n"
    "\"Width\"=dword:280\n",
    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Tolvane\\Quorvel]\n"
    "\"Workdir\"=\"C:\\Out\"\n",
    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Tolvane\\Quorvel]\n"
    "\"Workdir\"=\"unterminated\n",
    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Tolvane\\Quorvel]\n"
    "\"Install\"=hex:1,2\n",
    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Tolvane\\Quorvel]\n"
    "\"Install\"=hex:01,02,\\\n",
    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Tolvane\\Quorvel]\n"
    "\"Width\"=-\n",
    "Windows Registry Editor Version 5.00\n\n[-HKEY_CURRENT_USER\\Software\\Tolvane\\Quorvel]\n",
    // Export forms that the store never writes: other types, and hex lists wrapped over lines.
    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Tolvane\\Quorvel]\n"
    "\"Expand\"=hex(2):25,00,00,00\n",
    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Tolvane\\Quorvel]\n"
    "\"Install\"=hex:01,02,\\\n  03\n",
};

TEST_F(FileRegistryTest, ADamagedStoreIsSetAsideBeforeANewOneIsWritten) {
    for (const char* damaged : kDamagedStores) {
        SCOPED_TRACE(damaged);
        // Copies from the round before would break the count of two entries below.
        fs::remove_all(store.parent_path());
        writeStore(damaged);

        // Opening for reading refuses the file but leaves it as it is; it is set aside when a key
        // is opened for writing.
        EXPECT_EQ(registry.openKey(kKeyPath, false), nullptr);
        EXPECT_EQ(readWholeFile(store), damaged);

        openForWriting()->writeInteger("Width", 640);
        const auto entries = storeFolderEntries();
        // The store's name is a prefix of the copy's name and so sorts first. The size is asserted
        // because entries[1] would not exist without a copy.
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0], "settings.reg");
        EXPECT_EQ(entries[1].rfind("settings.reg.damaged-", 0), 0u) << entries[1];
        EXPECT_EQ(readWholeFile(store.parent_path() / entries[1]), damaged);
        // 640 is 0x280. Nothing from the damaged text is carried into the new store.
        EXPECT_EQ(readWholeFile(store), kHeader + kKeyLine + "\"Width\"=dword:00000280\n\n");
    }
}

TEST_F(FileRegistryTest, AnEarlierDamagedCopyIsNeverOverwritten) {
    const std::string damages[] = {"first damage", "second damage", "third damage"};
    for (const std::string& damage : damages) {
        // This overwrites the good store of the round before. The rounds follow each other without
        // a pause in one folder, so the names of the copies have to differ even when made in quick
        // succession.
        writeStore(damage);
        openForWriting()->writeInteger("Width", 640);
    }
    std::vector<std::string> copies;
    for (const std::string& name : storeFolderEntries()) {
        if (name != "settings.reg") {
            copies.push_back(readWholeFile(store.parent_path() / name));
        }
    }
    std::sort(copies.begin(), copies.end());
    EXPECT_EQ(copies, (std::vector<std::string>{"first damage", "second damage", "third damage"}));
}

// Sets an environment variable for one test and puts the old value back.
class EnvironmentVariable {
public:
    // Building the object only remembers the current value; the variable changes with the first
    // call of set.
    explicit EnvironmentVariable(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) {
            saved_ = value;
        }
    }
    ~EnvironmentVariable() { set(saved_); }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

    // No value removes the variable, while an empty string sets it to empty. The tests need both,
    // as they are different states of the environment.
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // The pointer is kept, not the text, so the name must outlive this object. String literals do.
    const char* name_;
    // Empty when the variable was not set, which makes the destructor unset it again.
    std::optional<std::string> saved_;
};

TEST(DefaultRegistryFileTest, FollowsXdgConfigHomeWhenItIsAbsolute) {
    TempFolder folder;
    EnvironmentVariable configHome("XDG_CONFIG_HOME");
    EnvironmentVariable home("HOME");
    const std::string config = (folder.path() / "config").string();
    const std::string homeFolder = (folder.path() / "home").string();
    // HOME is set as well, so the fallback path does not depend on who runs the test.
    home.set(homeFolder);
    const std::string fromConfig = config + "/quorvel/settings.reg";
    const std::string fromHome = homeFolder + "/.config/quorvel/settings.reg";
    // A slash at the end of the folder is not doubled in the result. An unset, an empty and a
    // relative XDG_CONFIG_HOME all fall back to .config under HOME.
    const struct {
        std::optional<std::string> configHome;
        std::string expected;
    } cases[] = {
        {config, fromConfig},
        {config + "/", fromConfig},
        {std::nullopt, fromHome},
        {std::string(), fromHome},
        {std::string("relative/config"), fromHome},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configHome.value_or("(unset)"));
        configHome.set(c.configHome);
        EXPECT_EQ(defaultRegistryFilePath(), c.expected);
    }
}

TEST(DefaultRegistryFileTest, TheDefaultStoreIsTheFileAtTheDefaultPath) {
    TempFolder folder;
    EnvironmentVariable configHome("XDG_CONFIG_HOME");
    // This has to come before defaultRegistry is called, or the test could write to the user's
    // real settings.
    configHome.set(folder.path().string());

    auto key = defaultRegistry()->openKey(kKeyPath, true);
    ASSERT_NE(key, nullptr);
    key->writeString("SubExt", "sup");
    // The key is still open here, so the value must be in the file as soon as writeString returns.
    EXPECT_EQ(readWholeFile(folder.path() / "quorvel" / "settings.reg"),
              kHeader + kKeyLine + "\"SubExt\"=\"sup\"\n\n");
}

} // namespace
} // namespace quorvel
