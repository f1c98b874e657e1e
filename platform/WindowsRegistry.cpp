// The settings store on Windows: keys of the current user's registry, through the wide API.
#ifdef _WIN32

#include "Registry.h"

#include "WindowsText.h"

#include <cstring>
#include <cwchar>

namespace quorvel {

namespace {

// Reads and writes values in keys below HKEY_CURRENT_USER, converting names and text between UTF-8
// and UTF-16. The registry object holds no state; it hands out key objects, each owning one handle
// until it is closed or destroyed. Typed reads go through query, which returns raw bytes and a
// type for the caller to check, and writes go through set. A key that can't be opened comes back
// as a null pointer, while a failed read or write on a key throws RegistryError.
std::string inQuotes(const std::string& name) {
    return "'" + name + "'";
}

class WindowsRegistryKey final : public RegistryKey {
public:
    explicit WindowsRegistryKey(HKEY key) : key_(key) {}
    ~WindowsRegistryKey() override { close(); }
    // The object owns its handle alone; a copy would close the same handle a second time.
    WindowsRegistryKey(const WindowsRegistryKey&) = delete;
    WindowsRegistryKey& operator=(const WindowsRegistryKey&) = delete;

    // Null buffers ask only whether the value is there. A failed query counts as absent, but a
    // closed key still throws through handle().
    bool valueExists(const std::string& name) const override {
        return RegQueryValueExW(handle(), widen(name).c_str(), nullptr, nullptr, nullptr,
                                nullptr) == ERROR_SUCCESS;
    }

    std::int32_t readInteger(const std::string& name) const override {
        DWORD type = REG_NONE;
        const std::vector<BYTE> data = query(name, type);
        // The size is checked along with the type, because the registry doesn't force a REG_DWORD
        // to hold four bytes and the copy below takes exactly that many.
        if (type != REG_DWORD || data.size() != sizeof(DWORD)) {
            throw RegistryError("Invalid data type for " + inQuotes(name));
        }
        DWORD number = 0;
        std::memcpy(&number, data.data(), sizeof number);
        return static_cast<std::int32_t>(number);
    }

    std::string readString(const std::string& name) const override {
        DWORD type = REG_NONE;
        const std::vector<BYTE> data = query(name, type);
        // Tested before the type, so a value with no data reads as an empty string whatever its
        // type.
        if (data.empty()) {
            return {};
        }
        if (type != REG_SZ && type != REG_EXPAND_SZ) {
            throw RegistryError("Invalid data type for " + inQuotes(name));
        }
        // The stored text need not end in a zero, or may end in several.
        std::wstring text(data.size() / sizeof(wchar_t), L'\0');
        // Copies whole UTF-16 units only: of 7 stored bytes, 6 become 3 units and the last is
        // dropped.
        std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
        const std::size_t end = text.find(L'\0');
        return narrow(text.data(), end == std::wstring::npos ? text.size() : end);
    }

    std::vector<std::uint8_t> readBinary(const std::string& name) const override {
        DWORD type = REG_NONE;
        const std::vector<BYTE> data = query(name, type);
        if (type != REG_BINARY) {
            throw RegistryError("Invalid data type for " + inQuotes(name));
        }
        return {data.begin(), data.end()};
    }

    void writeInteger(const std::string& name, std::int32_t value) override {
        // The bits are kept, so -1 is stored as 0xFFFFFFFF and readInteger gives -1 again.
        const DWORD number = static_cast<DWORD>(value);
        set(name, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    }

    void writeString(const std::string& name, const std::string& value) override {
        // The size passed on counts the closing zero, as REG_SZ expects: "ab" is stored as 6
        // bytes.
        const std::wstring text = widen(value);
        set(name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
            (text.size() + 1) * sizeof(wchar_t));
    }

    void writeBinary(const std::string& name, std::span<const std::uint8_t> data) override {
        set(name, REG_BINARY, data.data(), data.size());
    }

    void close() override {
        if (key_) {
            RegCloseKey(key_);
            // Cleared so that a second close, or the destructor after an explicit one, does
            // nothing.
            key_ = nullptr;
        }
    }

private:
    HKEY handle() const {
        if (!key_) {
            throw RegistryError("The registry key is closed");
        }
        return key_;
    }

    // The value's data and type; the size is asked first, and again if the value grew.
    std::vector<BYTE> query(const std::string& name, DWORD& type) const {
        const std::wstring wideName = widen(name);
        std::vector<BYTE> data;
        for (;;) {
            DWORD size = static_cast<DWORD>(data.size());
            const LSTATUS status = RegQueryValueExW(handle(), wideName.c_str(), nullptr, &type,
                                                    data.empty() ? nullptr : data.data(), &size);
            // Without a buffer the call succeeds but reports only the size. A 6-byte value thus
            // takes two passes: one sets size to 6, the next fills the buffer. If it grew to 10
            // bytes in between, the second pass gives ERROR_MORE_DATA and a third reads it. A
            // value of size 0 falls through and is returned empty.
            const bool measuredOnly = status == ERROR_SUCCESS && data.empty() && size > 0;
            if (status == ERROR_MORE_DATA || measuredOnly) {
                data.resize(size);
                continue;
            }
            if (status != ERROR_SUCCESS) {
                throw RegistryError("Failed to get data for " + inQuotes(name));
            }
            // The value may have shrunk since it was measured, so the buffer is cut to what was
            // read.
            data.resize(size);
            return data;
        }
    }

    void set(const std::string& name, DWORD type, const BYTE* data, std::size_t size) {
        const LSTATUS status =
            RegSetValueExW(handle(), widen(name).c_str(), 0, type, data, static_cast<DWORD>(size));
        if (status != ERROR_SUCCESS) {
            throw RegistryError("Failed to set data for " + inQuotes(name) + ". " +
                                systemReason(static_cast<DWORD>(status)));
        }
    }

    HKEY key_;
};

class WindowsRegistry final : public Registry {
public:
    std::unique_ptr<RegistryKey> openKey(const std::string& path, bool create) override {
        // The API wants a path relative to the root key, so one leading backslash is dropped.
        const std::wstring subKey = widen(path.starts_with('\\') ? path.substr(1) : path);
        HKEY key = nullptr;
        LSTATUS status = ERROR_SUCCESS;
        if (create) {
            status = RegCreateKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr,
                                     REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key,
                                     nullptr);
        } else {
            status =
                RegOpenKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ | KEY_WRITE, &key);
            // A key the user may only read is still opened; reads work, and a write then fails in
            // set.
            if (status == ERROR_ACCESS_DENIED) {
                status = RegOpenKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, &key);
            }
        }
        if (status != ERROR_SUCCESS) {
            return nullptr;
        }
        return std::make_unique<WindowsRegistryKey>(key);
    }
};

} // namespace

std::unique_ptr<Registry> defaultRegistry() {
    return std::make_unique<WindowsRegistry>();
}

} // namespace quorvel

#endif
