// The settings store of systems without a registry: one file in the text form of registry
// export files, replaced whole through a temporary file on every write.
#ifndef _WIN32

#include "AsciiText.h"
#include "Registry.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quorvel {

namespace {

// Registry value types, numbered as in the registry and in export files' hex(n) form.
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kCurrentUser = "HKEY_CURRENT_USER";
constexpr std::string_view kHexDigits = "0123456789abcdef";

// Text types hold their text as UTF-8 in data; every other type holds its raw bytes. Empty
// data is a value with no data.
struct Value {
    std::string name;
    std::uint32_t type = 0;
    std::string data;
};

struct Key {
    std::string path; // from the root, e.g. HKEY_CURRENT_USER\Software\Tolvane\Quorvel
    std::vector<Value> values;
};

using Hive = std::vector<Key>;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upperAscii(a[i]) != upperAscii(b[i])) {
            return false;
        }
    }
    return true;
}

std::string inQuotes(std::string_view name) {
    return "'" + std::string(name) + "'";
}

// --- UTF-8 and UTF-16LE, for the hex(1) and hex(2) forms -------------------------------

void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr std::uint32_t kReplacement = 0xFFFD;

// The text up to its terminating zero; unpaired surrogates become U+FFFD.
std::string utf16leToUtf8(std::string_view bytes) {
    std::vector<std::uint32_t> units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) |
                                                     static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (unit == 0) {
            break;
        }
        units.push_back(unit);
    }
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

// Bytes that are not UTF-8 become U+FFFD; adds the terminating zero, as exports do.
std::string utf8ToUtf16le(std::string_view text) {
    std::string out;
    const auto putUnit = [&out](std::uint32_t unit) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        std::uint32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
        bool valid = lead < 0x80 || (lead >= 0xC2 && lead < 0xF5 && i + length <= text.size());
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = c << 6 | (next & 0x3Fu);
        }
        const std::uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && c >= lowest[length] && c < 0x110000 && (c < 0xD800 || c >= 0xE000);
        if (!valid) {
            putUnit(kReplacement);
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            putUnit(0xD800 + ((c - 0x10000) >> 10));
            putUnit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            putUnit(c);
        }
        i += length;
    }
    putUnit(0);
    return out;
}

// --- Export file text --------------------------------------------------------------------

std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::string hexList(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (!out.empty()) {
            out += ',';
        }
        out += kHexDigits[byte >> 4];
        out += kHexDigits[byte & 0x0F];
    }
    return out;
}

std::string hexNumber(std::uint32_t number, int digits) {
    std::string out(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, number >>= 4) {
        out[static_cast<std::size_t>(i)] = kHexDigits[number & 0x0F];
    }
    return out;
}

std::string valueText(const Value& value) {
    const std::string& data = value.data;
    switch (value.type) {
    case kRegSz:
        // A line break inside quotes would end the line, so such text goes as UTF-16LE.
        if (data.find_first_of("\r\n") == std::string::npos) {
            return "\"" + escaped(data) + "\"";
        }
        return "hex(1):" + hexList(utf8ToUtf16le(data));
    case kRegExpandSz:
        return "hex(2):" + hexList(utf8ToUtf16le(data));
    case kRegDword:
        if (data.size() == 4) {
            std::uint32_t number = 0;
            for (int i = 3; i >= 0; --i) {
                number =
                    number << 8 | static_cast<unsigned char>(data[static_cast<std::size_t>(i)]);
            }
            return "dword:" + hexNumber(number, 8);
        }
        break;
    case kRegBinary:
        return "hex:" + hexList(data);
    default:
        break;
    }
    std::string type = hexNumber(value.type, 8);
    type.erase(0, std::min(type.find_first_not_of('0'), type.size() - 1));
    return "hex(" + type + "):" + hexList(data);
}

std::string hiveText(const Hive& hive) {
    std::string text(kHeader);
    text += "\n\n";
    for (const Key& key : hive) {
        text += "[" + key.path + "]\n";
        for (const Value& value : key.values) {
            text += value.name.empty() ? std::string("@") : "\"" + escaped(value.name) + "\"";
            text += "=" + valueText(value) + "\n";
        }
        text += "\n";
    }
    return text;
}

// Reads a quoted string at the front of rest (only \\ and \" are escapes) and moves past it.
std::optional<std::string> takeQuoted(std::string_view& rest) {
    if (rest.empty() || rest.front() != '"') {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = 1; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '"') {
            rest.remove_prefix(i + 1);
            return out;
        }
        if (c == '\\') {
            if (i + 1 == rest.size() || (rest[i + 1] != '\\' && rest[i + 1] != '"')) {
                return std::nullopt;
            }
            ++i;
        }
        out += rest[i];
    }
    return std::nullopt;
}

int hexDigitValue(char c) {
    const auto at = kHexDigits.find(static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

std::optional<std::uint32_t> hexNumberValue(std::string_view digits) {
    if (digits.empty() || digits.size() > 8) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    for (const char c : digits) {
        const int digit = hexDigitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        number = number << 4 | static_cast<std::uint32_t>(digit);
    }
    return number;
}

// "01,ab,ff" (or nothing) to bytes.
std::optional<std::string> hexListValue(std::string_view list) {
    std::string out;
    if (list.empty()) {
        return out;
    }
    for (std::size_t i = 0;; i += 3) {
        if (i + 2 > list.size()) {
            return std::nullopt;
        }
        const auto byte = hexNumberValue(list.substr(i, 2));
        if (!byte) {
            return std::nullopt;
        }
        out += static_cast<char>(*byte);
        if (i + 2 == list.size()) {
            return out;
        }
        if (list[i + 2] != ',') {
            return std::nullopt;
        }
    }
}

std::optional<Value> parseValueLine(std::string_view line) {
    Value value;
    if (line.starts_with('@')) {
        line.remove_prefix(1);
    } else {
        auto name = takeQuoted(line);
        if (!name) {
            return std::nullopt;
        }
        value.name = std::move(*name);
    }
    if (!line.starts_with('=')) {
        return std::nullopt;
    }
    line.remove_prefix(1);
    if (line.starts_with('"')) {
        auto text = takeQuoted(line);
        if (!text || !line.empty()) {
            return std::nullopt;
        }
        value.type = kRegSz;
        value.data = std::move(*text);
        return value;
    }
    if (line.starts_with("dword:")) {
        const std::string_view digits = line.substr(6);
        const auto number = digits.size() == 8 ? hexNumberValue(digits) : std::nullopt;
        if (!number) {
            return std::nullopt;
        }
        value.type = kRegDword;
        for (int i = 0; i < 4; ++i) {
            value.data += static_cast<char>(*number >> (8 * i) & 0xFF);
        }
        return value;
    }
    std::optional<std::string> bytes;
    if (line.starts_with("hex:")) {
        value.type = kRegBinary;
        bytes = hexListValue(line.substr(4));
    } else if (line.starts_with("hex(")) {
        const auto close = line.find("):");
        const auto type = close == std::string_view::npos
                              ? std::nullopt
                              : hexNumberValue(line.substr(4, close - 4));
        if (!type) {
            return std::nullopt;
        }
        value.type = *type;
        bytes = hexListValue(line.substr(close + 2));
    }
    if (!bytes) {
        return std::nullopt;
    }
    value.data = value.type == kRegSz || value.type == kRegExpandSz ? utf16leToUtf8(*bytes)
                                                                    : std::move(*bytes);
    return value;
}

Value* findValue(Key& key, std::string_view name) {
    for (Value& value : key.values) {
        if (equalsIgnoringCase(value.name, name)) {
            return &value;
        }
    }
    return nullptr;
}

Key* findKey(Hive& hive, std::string_view path) {
    for (Key& key : hive) {
        if (equalsIgnoringCase(key.path, path)) {
            return &key;
        }
    }
    return nullptr;
}

// Lines end in LF or CR LF; a line ending in a backslash goes on in the next one, whose
// leading blanks are dropped, as exports wrap long hex lists.
std::optional<Hive> parseHive(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    std::vector<std::string> lines;
    bool continues = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (continues) {
            line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
            lines.back() += line;
        } else {
            lines.emplace_back(line);
        }
        continues = lines.back().ends_with('\\') && !lines.back().starts_with('[');
        if (continues) {
            lines.back().pop_back();
        }
    }
    if (continues || lines.empty() || lines.front() != kHeader) {
        return std::nullopt;
    }
    Hive hive;
    std::string currentPath;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.empty() || line.starts_with(';')) {
            continue;
        }
        if (line.starts_with('[')) {
            if (line.size() < 3 || !line.ends_with(']') || line[1] == '-') {
                return std::nullopt;
            }
            currentPath = std::string(line.substr(1, line.size() - 2));
            if (!findKey(hive, currentPath)) {
                hive.push_back({currentPath, {}});
            }
            continue;
        }
        auto value = parseValueLine(line);
        if (!value || currentPath.empty()) {
            return std::nullopt;
        }
        Key& key = *findKey(hive, currentPath);
        if (Value* existing = findValue(key, value->name)) {
            existing->type = value->type;
            existing->data = std::move(value->data);
        } else {
            key.values.push_back(std::move(*value));
        }
    }
    return hive;
}

// "\Software\Tolvane\Quorvel" to "HKEY_CURRENT_USER\Software\Tolvane\Quorvel"; nothing
// for a path with an empty part.
std::optional<std::string> fullKeyPath(std::string_view path) {
    if (path.starts_with('\\')) {
        path.remove_prefix(1);
    }
    if (path.empty()) {
        return std::string(kCurrentUser);
    }
    if (path.ends_with('\\') || path.find("\\\\") != std::string_view::npos ||
        path.starts_with('\\')) {
        return std::nullopt;
    }
    return std::string(kCurrentUser) + "\\" + std::string(path);
}

// A key exists when it has a section of its own or when one of its subkeys does.
bool keyExists(const Hive& hive, const std::string& path) {
    for (const Key& key : hive) {
        if (equalsIgnoringCase(key.path, path) ||
            (key.path.size() > path.size() && key.path[path.size()] == '\\' &&
             equalsIgnoringCase(std::string_view(key.path).substr(0, path.size()), path))) {
            return true;
        }
    }
    return false;
}

// --- The file ----------------------------------------------------------------------------

enum class LoadResult { Loaded, Missing, Damaged, Unreadable };

std::string systemReason(int error) {
    return std::strerror(error);
}

bool pathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool writeAll(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t done = ::write(descriptor, text.data(), text.size());
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            if (done == 0) {
                errno = EIO;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

} // namespace

struct RegistryFileState {
    std::string filePath;
    Hive hive;
    // The file on disk could not be parsed: it goes aside before a new one takes its place.
    bool damaged = false;

    LoadResult load();
    // Writes hive to the file; a failure raises RegistryError(failure + ". " + reason).
    void save(const Hive& newHive, const std::string& failure);

private:
    void setAsideDamagedFile(const std::string& failure);
};

LoadResult RegistryFileState::load() {
    hive.clear();
    damaged = false;
    const int descriptor = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return errno == ENOENT ? LoadResult::Missing : LoadResult::Unreadable;
    }
    struct stat info {};
    std::string text;
    bool readable = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
    char buffer[16384];
    while (readable) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            readable = got == 0;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(descriptor);
    if (!readable) {
        return LoadResult::Unreadable;
    }
    auto parsed = parseHive(text);
    if (!parsed) {
        damaged = true;
        return LoadResult::Damaged;
    }
    hive = std::move(*parsed);
    return LoadResult::Loaded;
}

void RegistryFileState::setAsideDamagedFile(const std::string& failure) {
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local)) {
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    }
    const std::string stem = filePath + ".damaged-" + stamp;
    std::string aside = stem;
    for (int n = 2; pathExists(aside); ++n) {
        aside = stem + "-" + std::to_string(n);
    }
    if (::rename(filePath.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
        throw RegistryError(failure + ". " + systemReason(errno));
    }
}

void RegistryFileState::save(const Hive& newHive, const std::string& failure) {
    const std::filesystem::path folder = std::filesystem::path(filePath).parent_path();
    std::error_code ec;
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            throw RegistryError(failure + ". " + ec.message());
        }
    }
    if (damaged) {
        setAsideDamagedFile(failure);
        damaged = false;
    }
    std::string temporary = filePath + ".tmp-XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) {
        throw RegistryError(failure + ". " + systemReason(errno));
    }
    bool saved = writeAll(descriptor, hiveText(newHive)) && ::fsync(descriptor) == 0;
    int error = saved ? 0 : errno;
    if (::close(descriptor) != 0 && saved) {
        saved = false;
        error = errno;
    }
    if (saved && ::rename(temporary.c_str(), filePath.c_str()) != 0) {
        saved = false;
        error = errno;
    }
    if (!saved) {
        ::unlink(temporary.c_str());
        throw RegistryError(failure + ". " + systemReason(error));
    }
    hive = newHive;
    // Makes the rename itself durable; the file is complete either way.
    const int folderDescriptor =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor >= 0) {
        ::fsync(folderDescriptor);
        ::close(folderDescriptor);
    }
}

namespace {

class FileRegistryKey final : public RegistryKey {
public:
    FileRegistryKey(std::shared_ptr<RegistryFileState> state, std::string path)
        : state_(std::move(state)), path_(std::move(path)) {}

    bool valueExists(const std::string& name) const override { return find(name) != nullptr; }

    std::int32_t readInteger(const std::string& name) const override {
        const Value& value = existing(name);
        if (value.type != kRegDword || value.data.size() != 4) {
            throw RegistryError("Invalid data type for " + inQuotes(name));
        }
        std::uint32_t number = 0;
        for (int i = 3; i >= 0; --i) {
            number =
                number << 8 | static_cast<unsigned char>(value.data[static_cast<std::size_t>(i)]);
        }
        return static_cast<std::int32_t>(number);
    }

    std::string readString(const std::string& name) const override {
        const Value& value = existing(name);
        if (value.data.empty()) {
            return {};
        }
        if (value.type != kRegSz && value.type != kRegExpandSz) {
            throw RegistryError("Invalid data type for " + inQuotes(name));
        }
        return value.data;
    }

    std::vector<std::uint8_t> readBinary(const std::string& name) const override {
        const Value& value = existing(name);
        if (value.type != kRegBinary) {
            throw RegistryError("Invalid data type for " + inQuotes(name));
        }
        return {value.data.begin(), value.data.end()};
    }

    void writeInteger(const std::string& name, std::int32_t value) override {
        std::string data;
        for (int i = 0; i < 4; ++i) {
            data += static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * i) & 0xFF);
        }
        store(name, kRegDword, std::move(data));
    }

    void writeString(const std::string& name, const std::string& value) override {
        store(name, kRegSz, value);
    }

    void writeBinary(const std::string& name, std::span<const std::uint8_t> data) override {
        store(name, kRegBinary, std::string(data.begin(), data.end()));
    }

    void close() override { state_.reset(); }

private:
    RegistryFileState& state() const {
        if (!state_) {
            throw RegistryError("The registry key is closed");
        }
        return *state_;
    }

    const Value* find(const std::string& name) const {
        Key* key = findKey(state().hive, path_);
        return key ? findValue(*key, name) : nullptr;
    }

    const Value& existing(const std::string& name) const {
        const Value* value = find(name);
        if (!value) {
            throw RegistryError("Failed to get data for " + inQuotes(name));
        }
        return *value;
    }

    // Changes a copy, so that a value whose write failed is not written by a later one.
    void store(const std::string& name, std::uint32_t type, std::string data) {
        Hive hive = state().hive;
        Key* key = findKey(hive, path_);
        if (!key) {
            key = &hive.emplace_back(Key{path_, {}});
        }
        if (Value* value = findValue(*key, name)) {
            value->type = type;
            value->data = std::move(data);
        } else {
            key->values.push_back({name, type, std::move(data)});
        }
        state().save(hive, "Failed to set data for " + inQuotes(name));
    }

    std::shared_ptr<RegistryFileState> state_;
    std::string path_;
};

} // namespace

FileRegistry::FileRegistry(std::string filePath) : state_(std::make_shared<RegistryFileState>()) {
    state_->filePath = std::move(filePath);
}

FileRegistry::~FileRegistry() = default;

const std::string& FileRegistry::filePath() const {
    return state_->filePath;
}

std::unique_ptr<RegistryKey> FileRegistry::openKey(const std::string& path, bool create) {
    const auto full = fullKeyPath(path);
    if (!full || state_->filePath.empty()) {
        return nullptr;
    }
    const LoadResult loaded = state_->load();
    if (loaded == LoadResult::Unreadable || (loaded == LoadResult::Damaged && !create)) {
        return nullptr;
    }
    if (!keyExists(state_->hive, *full)) {
        if (!create) {
            return nullptr;
        }
        // A created key is stored at once, as the registry does, even before it has values.
        Hive hive = state_->hive;
        hive.push_back({*full, {}});
        try {
            state_->save(hive, "Cannot create key");
        } catch (const RegistryError&) {
            return nullptr;
        }
    }
    return std::make_unique<FileRegistryKey>(state_, *full);
}

std::string defaultRegistryFilePath() {
    const auto withoutTrailingSlashes = [](std::string folder) {
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        return folder == "/" ? std::string() : folder;
    };
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome && configHome[0] == '/') {
        return withoutTrailingSlashes(configHome) + "/quorvel/settings.reg";
    }
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* user = ::getpwuid(::getuid());
        home = user ? user->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') {
        return {};
    }
    return withoutTrailingSlashes(home) + "/.config/quorvel/settings.reg";
}

std::unique_ptr<Registry> defaultRegistry() {
    return std::make_unique<FileRegistry>(defaultRegistryFilePath());
}

} // namespace quorvel

#endif
