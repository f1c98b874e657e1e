// The settings table without a window: defaults, what one save writes and in which order,
// what a load gives, and where a value of the wrong type stops it.
#include "presenter/Settings.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace quorvel {
namespace {

using Stored = std::variant<std::int32_t, std::string, std::vector<std::uint8_t>>;

// A key in memory that keeps its values and each call that wrote them.
class MemoryKey final : public RegistryKey {
public:
    // Both containers belong to the registry that opened the key and are held by reference, so
    // what is written survives the key's destruction. A key must not be used after its registry is
    // gone.
    explicit MemoryKey(std::map<std::string, Stored>& values, std::vector<std::string>& writes)
        : values_(values), writes_(writes) {}

    bool valueExists(const std::string& name) const override { return values_.contains(name); }
    std::int32_t readInteger(const std::string& name) const override {
        return as<std::int32_t>(name);
    }
    std::string readString(const std::string& name) const override { return as<std::string>(name); }
    std::vector<std::uint8_t> readBinary(const std::string& name) const override {
        return as<std::vector<std::uint8_t>>(name);
    }
    void writeInteger(const std::string& name, std::int32_t value) override {
        // The word "single" sets this call apart from a batch in the log. A save is expected to
        // leave exactly one batch entry, so one stray write of this kind fails the comparison.
        writes_.push_back("single " + name);
        values_[name] = value;
    }
    void writeString(const std::string& name, const std::string& value) override {
        writes_.push_back("single " + name);
        values_[name] = value;
    }
    void writeBinary(const std::string& name, std::span<const std::uint8_t> data) override {
        writes_.push_back("single " + name);
        values_[name] = std::vector<std::uint8_t>(data.begin(), data.end());
    }
    // Stores the values one by one but logs a single entry with their names in the order given,
    // such as "batch Width Height". That entry lets a test check the number of calls and the order
    // of values with one string.
    void writeValues(std::span<const RegistryValue> values) override {
        std::string call = "batch";
        for (const RegistryValue& value : values) {
            call += " " + value.name;
            values_[value.name] = value.data;
        }
        writes_.push_back(call);
    }
    void close() override {}

private:
    // Looks a value up and insists on the exact stored type: the text "7" is not read as the
    // number 7. A missing name and a wrong type throw the same exception class with different
    // messages, and the last test matches the second one word for word.
    template <typename T> T as(const std::string& name) const {
        const auto found = values_.find(name);
        if (found == values_.end()) {
            throw RegistryError("Failed to get data for '" + name + "'");
        }
        if (const T* value = std::get_if<T>(&found->second)) {
            return *value;
        }
        throw RegistryError("Invalid data type for '" + name + "'");
    }

    std::map<std::string, Stored>& values_;
    std::vector<std::string>& writes_;
};

// Owns the stored values and the log that its keys write to, so a test can prepare them before a
// call and inspect them afterwards. The path is recorded but selects nothing: keys opened under
// different paths would share the same values.
class MemoryRegistry final : public Registry {
public:
    std::unique_ptr<RegistryKey> openKey(const std::string& path, bool create) override {
        opened.push_back(path);
        // The path has been logged by now, even if no key results. A missing key yields null when
        // creation was not asked for, and `exists` stays false so that a test can tell that
        // nothing was created.
        if (!exists && !create) {
            return nullptr;
        }
        exists = true;
        return std::make_unique<MemoryKey>(values, writes);
    }

    bool exists = false;
    std::map<std::string, Stored> values;
    std::vector<std::string> writes;
    std::vector<std::string> opened;
};

// Every setting with a value of its own, as a window would hand them over.
SettingValues someSettings(std::int32_t windowState) {
    // Install gets no value here, because a save receives the time as an argument of its own.
    SettingValues values;
    values.set(Setting::WindowState, windowState);
    // Negative coordinates check that the sign survives the trip through storage.
    values.set(Setting::Top, -25);
    values.set(Setting::Left, -40);
    values.set(Setting::Width, 500);
    values.set(Setting::Height, 420);
    values.set(Setting::TreeWidth, 150);
    values.set(Setting::AudioExt, std::string("ac3"));
    values.set(Setting::VideoExt, std::string("m2v"));
    values.set(Setting::SubExt, std::string("idx"));
    // The line break and the byte 0xE9, which is not ASCII, must come back unchanged. The slash
    // after the escape also ends it: a hexadecimal digit there would be taken as part of the
    // escape.
    values.set(Setting::Workdir, std::string("/out/a\nb\xE9/"));
    values.set(Setting::EVOdir, std::string("/disc/HVDVD_TS/"));
    values.set(Setting::XPLdir, std::string("/disc/ADV_OBJ/"));
    // The five marks alternate between false and true, so two neighbours swapped in the table
    // would show up as wrong values.
    values.set(Setting::Continue, false);
    values.set(Setting::FastCheck, true);
    values.set(Setting::MkvWav, false);
    values.set(Setting::MkvPgs, true);
    values.set(Setting::MkvChapters, false);
    values.set(Setting::MKVdir, std::string("/films/"));
    return values;
}

TEST(SettingsTableTest, DefaultsAreTheWindowsCreationValues) {
    const SettingValues values = defaultSettings();
    EXPECT_EQ(values.number(Setting::WindowState), 0);
    EXPECT_EQ(values.number(Setting::TreeWidth), 96);
    EXPECT_EQ(values.text(Setting::VideoExt), "mpv");
    EXPECT_EQ(values.text(Setting::AudioExt), "mpa");
    EXPECT_EQ(values.text(Setting::SubExt), "sup");
    for (const Setting folder : {Setting::Workdir, Setting::EVOdir, Setting::XPLdir}) {
        EXPECT_EQ(values.text(folder), "");
    }
    EXPECT_EQ(values.mark(Setting::Continue), true);
    EXPECT_EQ(values.mark(Setting::FastCheck), true);
    // The window's design places it; Install is never loaded.
    for (const Setting none :
         {Setting::Top, Setting::Left, Setting::Width, Setting::Height, Setting::Install}) {
        EXPECT_FALSE(values.has(none)) << definition(none).name;
    }
}

TEST(SettingsTableTest, OneSaveIsOneWriteOfEveryValueInOrder) {
    // Three window states, with and without an Install value already stored. The first case starts
    // without a key, so Install is written, last in the batch. The other two find one and must
    // leave it out. State 2 also drops Top, Left, Width and Height.
    const struct {
        std::int32_t windowState;
        bool installStored;
        std::string write;
    } cases[] = {
        {0, false,
         "batch WindowState Top Left Width Height TreeWidth AudioExt VideoExt SubExt Workdir "
         "EVOdir XPLdir Continue FastCheck MkvWav MkvPgs MkvChapters MKVdir Install"},
        {1, true,
         "batch WindowState Top Left Width Height TreeWidth AudioExt VideoExt SubExt Workdir "
         "EVOdir XPLdir Continue FastCheck MkvWav MkvPgs MkvChapters MKVdir"},
        // A maximised window's place and size are the screen's: the stored ones stay.
        {2, true,
         "batch WindowState TreeWidth AudioExt VideoExt SubExt Workdir EVOdir XPLdir Continue "
         "FastCheck MkvWav MkvPgs MkvChapters MKVdir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windowState);
        MemoryRegistry registry;
        // These bytes differ from the encoding of 1.5 used below, so overwriting the stored value
        // would be noticed.
        const std::vector<std::uint8_t> earlier = {1, 2, 3, 4, 5, 6, 7, 8};
        if (c.installStored) {
            registry.exists = true;
            registry.values["Install"] = earlier;
        }
        saveSettings(registry, someSettings(c.windowState), 1.5);
        EXPECT_EQ(registry.opened, std::vector<std::string>{"\\Software\\Tolvane\\Quorvel"});
        EXPECT_EQ(registry.writes, std::vector<std::string>{c.write});
        // Marks are stored as the integers 0 and 1. Since operator[] creates an integer 0 for an
        // absent name, it is the batch string above that shows the unchecked marks were really
        // written.
        EXPECT_EQ(registry.values["Continue"], Stored(0));
        EXPECT_EQ(registry.values["FastCheck"], Stored(1));
        EXPECT_EQ(registry.values["MkvWav"], Stored(0));
        EXPECT_EQ(registry.values["MKVdir"], Stored(std::string("/films/")));
        EXPECT_EQ(registry.values["Workdir"], Stored(std::string("/out/a\nb\xE9/")));
        // 1.5 days as an IEEE 754 double, little-endian.
        const std::vector<std::uint8_t> oneAndAHalf = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
        // As a double, 1.5 is 0x3FF8000000000000, so with the low byte first it is six zero bytes,
        // then F8 and 3F. That is expected only where nothing was stored before; otherwise the
        // earlier bytes must remain.
        EXPECT_EQ(registry.values["Install"], Stored(c.installStored ? earlier : oneAndAHalf));
    }
}

TEST(SettingsTableTest, ALoadGivesWhatIsStoredAndAnyMarkButZeroChecks) {
    MemoryRegistry registry;
    saveSettings(registry, someSettings(1), 0);
    // A save writes just 0 or 1 for a mark; 7 stands for another nonzero number found in storage,
    // which must load as checked.
    registry.values["FastCheck"] = 7;
    registry.values.erase("SubExt");

    const LoadedSettings loaded = loadSettings(registry);
    EXPECT_FALSE(loaded.error);
    SettingValues expected = someSettings(1);
    expected.set(Setting::FastCheck, true);
    for (const SettingDefinition& row : kSettings) {
        SCOPED_TRACE(row.name);
        // SubExt was erased, and its absence must leave it unset without raising an error. Install
        // was written by the save above, yet a load does not hand it over.
        if (row.setting == Setting::SubExt || row.setting == Setting::Install) {
            EXPECT_FALSE(loaded.values.has(row.setting));
        } else {
            EXPECT_EQ(loaded.values.at(row.setting), expected.at(row.setting));
        }
    }
}

// The registry starts without a key, so openKey returns null unless creation is requested. The
// final check on `exists` proves that the load did not request it.
TEST(SettingsTableTest, NoKeyLoadsNothingAndCreatesNothing) {
    MemoryRegistry registry;
    const LoadedSettings loaded = loadSettings(registry);
    EXPECT_FALSE(loaded.error);
    for (const SettingDefinition& row : kSettings) {
        EXPECT_FALSE(loaded.values.has(row.setting)) << row.name;
    }
    EXPECT_FALSE(registry.exists);
}

// The window's size and place load before its state, then the rest in the table's order;
// a value of the wrong type ends the load there with the registry layer's error.
TEST(SettingsTableTest, AValueOfTheWrongTypeEndsTheLoadThere) {
    // Each row names the value to spoil and the settings that must already be loaded when the load
    // reaches it. With Left spoiled, Width, Height and Top are present, while WindowState and what
    // follows are not.
    const struct {
        const char* wrong;
        std::vector<std::string> loaded;
    } cases[] = {
        {"Width", {}},
        {"Left", {"Width", "Height", "Top"}},
        {"WindowState", {"Width", "Height", "Top", "Left"}},
        {"VideoExt", {"Width", "Height", "Top", "Left", "WindowState", "TreeWidth", "AudioExt"}},
        {"FastCheck",
         {"Width", "Height", "Top", "Left", "WindowState", "TreeWidth", "AudioExt", "VideoExt",
          "SubExt", "Workdir", "EVOdir", "XPLdir", "Continue"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wrong);
        MemoryRegistry registry;
        // State 0 makes the save include the window's place and size. With state 2 they would be
        // left out, and the rows for Width and Left would have no saved value to replace.
        saveSettings(registry, someSettings(0), 0);
        const bool wrongIsText = std::holds_alternative<std::string>(registry.values[c.wrong]);
        // Swaps the type whichever it was: Width 500 becomes the text "7", and VideoExt "m2v"
        // becomes the number 7.
        registry.values[c.wrong] = wrongIsText ? Stored(7) : Stored(std::string("7"));

        const LoadedSettings loaded = loadSettings(registry);
        // This must be a fatal check, because rethrowing an empty exception pointer is undefined
        // behaviour.
        ASSERT_TRUE(loaded.error);
        try {
            std::rethrow_exception(loaded.error);
        } catch (const RegistryError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Invalid data type for '" + std::string(c.wrong) + "'");
        }
        std::vector<std::string> found;
        // The names are probed in the order of loading, not the table's, so `found` can be
        // compared directly with the expected list.
        for (const char* name :
             {"Width", "Height", "Top", "Left", "WindowState", "TreeWidth", "AudioExt", "VideoExt",
              "SubExt", "Workdir", "EVOdir", "XPLdir", "Continue", "FastCheck"}) {
            for (const SettingDefinition& row : kSettings) {
                if (row.name == name && loaded.values.has(row.setting)) {
                    found.push_back(name);
                }
            }
        }
        EXPECT_EQ(found, c.loaded);
    }
}

} // namespace
} // namespace quorvel
