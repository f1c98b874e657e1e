// Loading and saving the settings table through the registry layer.
#include "presenter/Settings.h"

#include <bit>
#include <chrono>
#include <ctime>
#include <stdexcept>
#include <vector>

namespace quorvel {

namespace {

// Evaluated at compile time. SettingValues indexes its values by the enumeration's number, so a
// row moved or inserted out of step stops the build.
constexpr bool tableFollowsTheEnumeration() {
    for (std::size_t i = 0; i < kSettings.size(); ++i) {
        if (static_cast<std::size_t>(kSettings[i].setting) != i) {
            return false;
        }
    }
    return true;
}
static_assert(tableFollowsTheEnumeration(), "kSettings lists the settings in their order");

// Whether a value is of the kind a setting of this type holds.
bool fits(SettingType type, const SettingValues::Value& value) {
    // A Moment accepts no value at all: loading skips it and saveSettings writes it from the time
    // it is given.
    switch (type) {
    case SettingType::Number:
        return std::holds_alternative<std::int32_t>(value);
    case SettingType::Mark:
        return std::holds_alternative<bool>(value);
    case SettingType::Text:
        return std::holds_alternative<std::string>(value);
    case SettingType::Moment:
        break;
    }
    return false;
}

std::vector<std::uint8_t> littleEndian(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    std::vector<std::uint8_t> bytes(8);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Shifting makes the result independent of the machine's byte order: 1.0 has the bits
        // 3FF0000000000000 and becomes six zero bytes, then F0, 3F.
        bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    return bytes;
}

std::string keyPath() {
    return std::string(kSettingsKey);
}

} // namespace

std::optional<std::int32_t> SettingValues::number(Setting setting) const {
    // Gives nothing both when the setting was never set and when it holds another kind of value,
    // so callers need no check of the type first.
    const auto* value = std::get_if<std::int32_t>(&at(setting));
    return value ? std::optional(*value) : std::nullopt;
}

std::optional<bool> SettingValues::mark(Setting setting) const {
    const auto* value = std::get_if<bool>(&at(setting));
    return value ? std::optional(*value) : std::nullopt;
}

std::optional<std::string> SettingValues::text(Setting setting) const {
    const auto* value = std::get_if<std::string>(&at(setting));
    return value ? std::optional(*value) : std::nullopt;
}

void SettingValues::set(Setting setting, Value value) {
    // Checked before storing, so a wrong kind leaves the earlier value in place and shows up as a
    // programming error.
    if (!fits(definition(setting).type, value)) {
        throw std::logic_error("A setting's value of another type: " +
                               std::string(definition(setting).name));
    }
    values_[static_cast<std::size_t>(setting)] = std::move(value);
}

SettingValues defaultSettings() {
    SettingValues values;
    for (const SettingDefinition& row : kSettings) {
        if (const auto* number = std::get_if<std::int32_t>(&row.defaultValue)) {
            values.set(row.setting, *number);
        } else if (const auto* mark = std::get_if<bool>(&row.defaultValue)) {
            values.set(row.setting, *mark);
        } else if (const auto* text = std::get_if<std::string_view>(&row.defaultValue)) {
            // The table holds views; the stored value needs a string of its own.
            values.set(row.setting, std::string(*text));
        }
    }
    return values;
}

LoadedSettings loadSettings(Registry& registry) {
    LoadedSettings loaded;
    const std::unique_ptr<RegistryKey> key = registry.openKey(keyPath(), false);
    // Without the key the result is empty and carries no error, so showSettings leaves the
    // creation values alone.
    if (!key) {
        return loaded;
    }
    const auto loadGroup = [&](SettingGroup group) {
        for (const SettingDefinition& row : kSettings) {
            const std::string name(row.name);
            // An absent value is skipped and stays unset, which is different from a stored 0 or an
            // empty text.
            if (row.group != group || row.type == SettingType::Moment || !key->valueExists(name)) {
                continue;
            }
            if (row.type == SettingType::Text) {
                loaded.values.set(row.setting, key->readString(name));
            } else if (row.type == SettingType::Mark) {
                loaded.values.set(row.setting, key->readInteger(name) != 0);
            } else {
                loaded.values.set(row.setting, key->readInteger(name));
            }
        }
    };
    // The first registry error ends the loading: if a value of the Place group fails, Size stays
    // loaded and Other is not read. Any other exception passes through to the caller.
    try {
        for (const SettingGroup group :
             {SettingGroup::Size, SettingGroup::Place, SettingGroup::Other}) {
            loadGroup(group);
        }
    } catch (const RegistryError&) {
        loaded.error = std::current_exception();
    }
    return loaded;
}

void saveSettings(Registry& registry, const SettingValues& values, double nowInDays) {
    const std::unique_ptr<RegistryKey> key = registry.openKey(keyPath(), true);
    if (!key) {
        return;
    }
    // A missing window state compares unequal, so the window then counts as not maximised.
    const bool maximised = values.number(Setting::WindowState) == kWindowMaximised;
    std::vector<RegistryValue> written;
    for (const SettingDefinition& row : kSettings) {
        const std::string name(row.name);
        const SettingValues::Value& value = values.at(row.setting);
        // Size and place of a maximised window are not written, so the values stored for the
        // normal window survive.
        if (row.group != SettingGroup::Other && maximised) {
            continue;
        }
        if (row.type == SettingType::Moment) {
            // Keeps the moment of the first save.
            if (!key->valueExists(name)) {
                written.push_back({name, littleEndian(nowInDays)});
            }
        } else if (const auto* number = std::get_if<std::int32_t>(&value)) {
            written.push_back({name, *number});
        } else if (const auto* mark = std::get_if<bool>(&value)) {
            // Marks are stored as 1 or 0, while loading takes any number other than 0 as ticked.
            written.push_back({name, std::int32_t{*mark ? 1 : 0}});
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            written.push_back({name, *text});
        }
    }
    // The values are collected first and handed over in one call, after the checks for existing
    // values are done.
    key->writeValues(written);
}

double nowInDays() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
    // Reading the local fields as if they were UTC and subtracting the true time leaves the zone's
    // offset, daylight saving included: one hour east of UTC gives 3600.
    const auto offset = static_cast<double>(_mkgmtime(&local) - t);
#else
    localtime_r(&t, &local);
    const auto offset = static_cast<double>(local.tm_gmtoff);
#endif
    // time_t carries whole seconds here, so the fraction is taken from the clock value itself.
    const auto micros = duration_cast<microseconds>(now.time_since_epoch() % seconds(1)).count();
    // Local time as seconds since the Unix epoch, then moved to the 1899-12-30 epoch.
    const double localSeconds = static_cast<double>(t) + offset + static_cast<double>(micros) / 1e6;
    // Days with the time as a fraction: noon on 2 January 1970 is 129600 local seconds, so 1.5 +
    // 25569 = 25570.5.
    return localSeconds / 86400.0 + 25569.0;
}

} // namespace quorvel
