// The settings kept between runs: one table of registry value names, types and defaults,
// with the one loop that loads them and the one that saves them.
#pragma once

#include "engine/StreamTypes.h"
#include "platform/Registry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quorvel {

inline constexpr std::string_view kSettingsKey = "\\Software\\Tolvane\\Quorvel";

// How a setting is kept in the registry.
enum class SettingType {
    Number, // REG_DWORD
    Mark,   // REG_DWORD, 1 checked and 0 not; any value but 0 loads as checked
    Text,   // REG_SZ
    Moment, // REG_BINARY, 8 bytes: the local date and time of the first save, never loaded
};

// The window's outer place and size: loaded before the window's state, so that a maximised
// window restores to them, and not saved while the window is maximised, so that the last
// place of its own stays stored.
enum class SettingGroup { Size, Place, Other };

// Every setting, in the order in which they are saved; an index into kSettings.
enum class Setting : std::size_t {
    WindowState,
    Top,
    Left,
    Width,
    Height,
    TreeWidth,
    AudioExt,
    VideoExt,
    SubExt,
    Workdir,
    EVOdir,
    XPLdir,
    Continue,
    FastCheck,
    MkvWav,
    MkvPgs,
    MkvChapters,
    MKVdir,
    Install,
};

// The value a setting has when nothing is stored: the window's creation value. The window's
// place and size have none of their own here: the window's design gives them.
using SettingDefault = std::variant<std::monostate, std::int32_t, bool, std::string_view>;

struct SettingDefinition {
    Setting setting;
    std::string_view name; // the registry value's name
    SettingType type;
    SettingDefault defaultValue;
    SettingGroup group = SettingGroup::Other;
};

inline constexpr std::int32_t kWindowNormal = 0;
inline constexpr std::int32_t kWindowMinimised = 1;
inline constexpr std::int32_t kWindowMaximised = 2;

inline constexpr std::array kSettings = {
    SettingDefinition{Setting::WindowState, "WindowState", SettingType::Number, kWindowNormal},
    SettingDefinition{Setting::Top, "Top", SettingType::Number, {}, SettingGroup::Place},
    SettingDefinition{Setting::Left, "Left", SettingType::Number, {}, SettingGroup::Place},
    SettingDefinition{Setting::Width, "Width", SettingType::Number, {}, SettingGroup::Size},
    SettingDefinition{Setting::Height, "Height", SettingType::Number, {}, SettingGroup::Size},
    SettingDefinition{Setting::TreeWidth, "TreeWidth", SettingType::Number, 96},
    SettingDefinition{Setting::AudioExt, "AudioExt", SettingType::Text,
                      kindInfo(StreamKind::Audio).defaultExtension},
    SettingDefinition{Setting::VideoExt, "VideoExt", SettingType::Text,
                      kindInfo(StreamKind::Video).defaultExtension},
    SettingDefinition{Setting::SubExt, "SubExt", SettingType::Text,
                      kindInfo(StreamKind::Subpicture).defaultExtension},
    SettingDefinition{Setting::Workdir, "Workdir", SettingType::Text, ""},
    SettingDefinition{Setting::EVOdir, "EVOdir", SettingType::Text, ""},
    SettingDefinition{Setting::XPLdir, "XPLdir", SettingType::Text, ""},
    SettingDefinition{Setting::Continue, "Continue", SettingType::Mark, true},
    SettingDefinition{Setting::FastCheck, "FastCheck", SettingType::Mark, true},
    SettingDefinition{Setting::MkvWav, "MkvWav", SettingType::Mark, true},
    SettingDefinition{Setting::MkvPgs, "MkvPgs", SettingType::Mark, true},
    SettingDefinition{Setting::MkvChapters, "MkvChapters", SettingType::Mark, true},
    SettingDefinition{Setting::MKVdir, "MKVdir", SettingType::Text, ""},
    SettingDefinition{Setting::Install, "Install", SettingType::Moment, {}},
};

constexpr const SettingDefinition& definition(Setting setting) {
    return kSettings[static_cast<std::size_t>(setting)];
}

// A value for each setting that has one: a number, a mark or a text.
class SettingValues {
public:
    using Value = std::variant<std::monostate, std::int32_t, bool, std::string>;

    bool has(Setting setting) const { return !std::holds_alternative<std::monostate>(at(setting)); }
    std::optional<std::int32_t> number(Setting setting) const;
    std::optional<bool> mark(Setting setting) const;
    std::optional<std::string> text(Setting setting) const;

    // The value must be of the setting's type.
    void set(Setting setting, Value value);
    const Value& at(Setting setting) const { return values_[static_cast<std::size_t>(setting)]; }

private:
    std::array<Value, kSettings.size()> values_{};
};

// The creation values of every setting that has one.
SettingValues defaultSettings();

// What RegRead found: the stored values up to the first one that could not be read, and the
// registry layer's error for that one.
struct LoadedSettings {
    SettingValues values;
    std::exception_ptr error;
};

// Loads every stored setting of the key, the window's size and place before the rest; a key
// that cannot be opened loads nothing, and a missing value is left out.
LoadedSettings loadSettings(Registry& registry);

// Saves the values in the table's order, all in one write: the window's place and size only
// when it is not maximised, and "Install" (the moment nowInDays, little-endian) only when
// the key has none yet. A key that cannot be opened or created is skipped; a failed write
// raises the registry layer's error.
void saveSettings(Registry& registry, const SettingValues& values, double nowInDays);

// The local date and time as days since 30 December 1899, the time of day as the fraction:
// the form "Install" keeps.
double nowInDays();

} // namespace quorvel
