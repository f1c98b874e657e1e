// The current user's settings store: registry keys under HKEY_CURRENT_USER on Windows, a
// file in the text form of registry export files elsewhere.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace quorvel {

// Raised by the registry layer; what() is the text the user sees, and names the value.
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value to write: a number (REG_DWORD), a text (REG_SZ) or bytes (REG_BINARY).
struct RegistryValue {
    std::string name;
    std::variant<std::int32_t, std::string, std::vector<std::uint8_t>> data;
};

// One open key. Value names compare without regard to ASCII letter case, as in the registry.
// Reads keep the stored type: a number must be a REG_DWORD; a text a REG_SZ or REG_EXPAND_SZ,
// except that a value with no data reads as empty text whatever its type; binary data must be
// a REG_BINARY. Anything else raises "Invalid data type for 'Name'". Reading a missing value
// raises "Failed to get data for 'Name'", so test with valueExists first.
class RegistryKey {
public:
    virtual ~RegistryKey() = default; // closes the key

    virtual bool valueExists(const std::string& name) const = 0;
    virtual std::int32_t readInteger(const std::string& name) const = 0;
    virtual std::string readString(const std::string& name) const = 0;
    virtual std::vector<std::uint8_t> readBinary(const std::string& name) const = 0;

    // Each write is stored when it returns; a failure raises "Failed to set data for 'Name'"
    // with the system's reason, and the values written before it stay written.
    virtual void writeInteger(const std::string& name, std::int32_t value) = 0;
    virtual void writeString(const std::string& name, const std::string& value) = 0;
    virtual void writeBinary(const std::string& name, std::span<const std::uint8_t> data) = 0;

    // Writes the values in their order, as one write each would. A store that keeps the whole
    // hive in one file replaces it once for all of them; a failure there stores none of them
    // and names the first.
    virtual void writeValues(std::span<const RegistryValue> values) {
        for (const RegistryValue& value : values) {
            if (const auto* number = std::get_if<std::int32_t>(&value.data)) {
                writeInteger(value.name, *number);
            } else if (const auto* text = std::get_if<std::string>(&value.data)) {
                writeString(value.name, *text);
            } else {
                writeBinary(value.name, std::get<std::vector<std::uint8_t>>(value.data));
            }
        }
    }

    // Closing twice is harmless; any other use after closing raises RegistryError.
    virtual void close() = 0;
};

class Registry {
public:
    virtual ~Registry() = default;
    // Opens a key under HKEY_CURRENT_USER, e.g. "\Software\Tolvane\Quorvel" (the leading
    // backslash is optional). With create, a missing key and its missing parents are made.
    // A key that does not exist or cannot be opened or created gives nullptr, not an error.
    virtual std::unique_ptr<RegistryKey> openKey(const std::string& path, bool create) = 0;
};

// The real store of this user: the registry on Windows, defaultRegistryFilePath() elsewhere.
std::unique_ptr<Registry> defaultRegistry();

#ifndef _WIN32

struct RegistryFileState;

// A hive kept in one file in the form of a registry export ("Windows Registry Editor
// Version 5.00"): texts as quoted bytes, numbers as dword:, bytes as hex:. A text holds its
// bytes as they are (only \\ and \" are escaped), so every value reads back byte for byte,
// line breaks, zero bytes and bytes that are not UTF-8 included. Every write replaces the
// file through a temporary file in the same folder. A file that cannot be parsed is never
// overwritten: it holds no keys for opening without create, and is renamed aside
// (".damaged-YYYYMMDD-HHMMSS") before a new one is written.
class FileRegistry final : public Registry {
public:
    explicit FileRegistry(std::string filePath);
    ~FileRegistry() override;
    FileRegistry(const FileRegistry&) = delete;
    FileRegistry& operator=(const FileRegistry&) = delete;

    std::unique_ptr<RegistryKey> openKey(const std::string& path, bool create) override;
    const std::string& filePath() const;

private:
    std::shared_ptr<RegistryFileState> state_;
};

// $XDG_CONFIG_HOME/quorvel/settings.reg, or ~/.config/quorvel/settings.reg when
// XDG_CONFIG_HOME is unset or not absolute; empty when no home folder can be found.
std::string defaultRegistryFilePath();

#endif

} // namespace quorvel
