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

// The three types the store holds, as the registry names them.
enum class ValueType { Text, Binary, Number }; // REG_SZ, REG_BINARY, REG_DWORD

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kCurrentUser = "HKEY_CURRENT_USER";
// Lower-case digits in order of value: the writer indexes this with a nibble, and hexDigit() takes
// the position found as the digit's value.
constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr std::string_view kNumberPrefix = "dword:";
constexpr std::string_view kBytesPrefix = "hex:";

// A number's data is its 4 bytes, little-endian; a text's or binary's data its own bytes.
struct Value {
    // Empty for the key's default value, which the file writes as @ instead of a quoted name.
    std::string name;
    ValueType type = ValueType::Text;
    std::string data;
};

// Keys are kept flat, one entry per section in file order. A subkey is an entry of its own with a
// longer path, not a child of this one.
struct Key {
    std::string path; // from the root, e.g. HKEY_CURRENT_USER\Software\Tolvane\Quorvel
    std::vector<Value> values;
};

using Hive = std::vector<Key>;

// Used for key paths and value names alike. Comparing the sizes first also keeps std::equal from
// reading past the end of b.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return upperAscii(x) == upperAscii(y);
           });
}

std::string inQuotes(std::string_view name) {
    std::string quoted("'");
    quoted.append(name);
    quoted += '\'';
    return quoted;
}

// Lowest byte first, on any host: 300 (0x12C) becomes 2C 01 00 00. numberOf() is the inverse.
std::string numberData(std::uint32_t number) {
    std::string data;
    for (int i = 0; i < 4; ++i) {
        data += static_cast<char>(number >> (8 * i) & 0xFF);
    }
    return data;
}

// Starts at the last byte, the highest one, and shifts the others in below it.
std::uint32_t numberOf(std::string_view data) {
    std::uint32_t number = 0;
    for (auto byte = data.rbegin(); byte != data.rend(); ++byte) {
        number = number << 8 | static_cast<unsigned char>(*byte);
    }
    return number;
}

// --- Export file text --------------------------------------------------------------------

// Every byte stands for itself between the quotes, a line break or a zero byte too; only
// the quote and the backslash take a backslash before them.
std::string quotedBytes(std::string_view bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// Each form written here has to be one that Parser::valueLine() accepts, or the next load would
// find the whole file damaged.
std::string valueText(const Value& value) {
    switch (value.type) {
    case ValueType::Text:
        return quotedBytes(value.data);
    case ValueType::Number: {
        std::string digits(8, '0');
        std::uint32_t number = numberOf(value.data);
        // Fills the eight digits from the right, one nibble at a time, so the leading zeros stay:
        // 300 gives 0000012c.
        for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit, number >>= 4) {
            *digit = kHexDigits[number & 0x0F];
        }
        return std::string(kNumberPrefix) + digits;
    }
    case ValueType::Binary:
        break;
    }
    std::string out(kBytesPrefix);
    // A comma stands before each byte but the first, as hexBytes() expects. Empty data leaves the
    // bare prefix, which reads back as empty binary.
    for (std::size_t i = 0; i < value.data.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value.data[i]);
        out += i == 0 ? "" : ",";
        out += kHexDigits[byte >> 4];
        out += kHexDigits[byte & 0x0F];
    }
    return out;
}

// Builds the complete file, since a save replaces it whole. Comment lines that the parser skipped
// are not in the hive and so do not come back.
std::string hiveText(const Hive& hive) {
    std::string text(kHeader);
    text += "\n\n";
    for (const Key& key : hive) {
        text += "[" + key.path + "]\n";
        for (const Value& value : key.values) {
            text += value.name.empty() ? std::string("@") : quotedBytes(value.name);
            text += '=';
            text += valueText(value);
            text += '\n';
        }
        text += "\n";
    }
    return text;
}

// The pointer goes into key.values and holds only until a value is added there.
Value* findValue(Key& key, std::string_view name) {
    for (Value& value : key.values) {
        if (equalsIgnoringCase(value.name, name)) {
            return &value;
        }
    }
    return nullptr;
}

// The pointer goes into the hive's vector, so adding a key can invalidate it.
Key* findKey(Hive& hive, std::string_view path) {
    for (Key& key : hive) {
        if (equalsIgnoringCase(key.path, path)) {
            return &key;
        }
    }
    return nullptr;
}

// A later value of the same name replaces the earlier one, as an import does.
void storeValue(Key& key, Value value) {
    // The existing entry keeps its place and the spelling of its name; only type and data change.
    // After "Path" and then "PATH", the value is still called Path but holds the second one's
    // data.
    if (Value* existing = findValue(key, value.name)) {
        existing->type = value.type;
        existing->data = std::move(value.data);
    } else {
        key.values.push_back(std::move(value));
    }
}

// Reads the file's text from front to back. Lines end in LF or CR LF, except inside quotes,
// where every byte belongs to the text.
class Parser {
public:
    // Only a view is kept, so the text must outlive the parser. The hive it returns holds copies.
    explicit Parser(std::string_view text) : rest_(text) {}

    // All or nothing: one line that cannot be read gives no hive at all, so a partly understood
    // file is never taken for the full settings. A file with just the header line is a valid,
    // empty hive.
    std::optional<Hive> hive() {
        if (!takeLine(kHeader)) {
            return std::nullopt;
        }
        Hive hive;
        // Points into the local hive, which grows when section() adds a key. It stays good because
        // each section line sets it anew.
        Key* current = nullptr;
        while (!rest_.empty()) {
            if (takeLineEnd()) {
                continue;
            }
            if (rest_.front() == ';') {
                skipLine();
            } else if (rest_.front() == '[') {
                current = section(hive);
                if (!current) {
                    return std::nullopt;
                }
            } else {
                auto value = valueLine();
                // A value line before the first section has no key to belong to, so it counts as
                // damage too.
                if (!value || !current) {
                    return std::nullopt;
                }
                storeValue(*current, std::move(*value));
            }
        }
        return hive;
    }

private:
    // A line end: LF, CR LF, or the end of the file.
    bool takeLineEnd() {
        if (rest_.starts_with("\r\n")) {
            rest_.remove_prefix(2);
        } else if (rest_.starts_with('\n')) {
            rest_.remove_prefix(1);
        } else {
            // The end of the file counts as a line end, so the last line may lack its LF.
            return rest_.empty();
        }
        return true;
    }

    bool takeLine(std::string_view line) {
        if (!rest_.starts_with(line)) {
            return false;
        }
        // The text is taken even when more follows it on the line and the result is false. That
        // does no harm for the header, where false ends the parse.
        rest_.remove_prefix(line.size());
        return takeLineEnd();
    }

    void skipLine() {
        const auto end = rest_.find('\n');
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    }

    // The line's text up to its end, which it takes.
    std::string_view lineText() {
        // With no LF left, find() gives npos and the minimum turns that into the rest of the file.
        const auto end = std::min(rest_.find('\n'), rest_.size());
        std::string_view line = rest_.substr(0, end);
        rest_.remove_prefix(end == rest_.size() ? end : end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        return line;
    }

    // "[HKEY_CURRENT_USER\...]"; a section that deletes a key ("[-...]") is not ours.
    Key* section(Hive& hive) {
        const std::string_view line = lineText();
        // The caller has seen the opening bracket. The size test refuses "[]" and makes line[1]
        // readable.
        if (line.size() < 3 || !line.ends_with(']') || line[1] == '-') {
            return nullptr;
        }
        const std::string_view path = line.substr(1, line.size() - 2);
        // A section that appears twice, in whatever letter case, continues the first one, so their
        // values end up in one key.
        if (Key* key = findKey(hive, path)) {
            return key;
        }
        return &hive.emplace_back(Key{std::string(path), {}});
    }

    // Takes the text through its closing quote and undoes quotedBytes(). On failure rest_ has not
    // moved, which lets valueLine() go on and try the unquoted forms at the same place.
    std::optional<std::string> quotedText() {
        if (!rest_.starts_with('"')) {
            return std::nullopt;
        }
        std::string out;
        for (std::size_t i = 1; i < rest_.size(); ++i) {
            char c = rest_[i];
            if (c == '"') {
                rest_.remove_prefix(i + 1);
                return out;
            }
            if (c == '\\') {
                // A backslash may stand only before a backslash or a quote, the two cases the
                // writer makes. The size test comes first because the backslash may be the last
                // byte of the file.
                if (++i == rest_.size() || (rest_[i] != '\\' && rest_[i] != '"')) {
                    return std::nullopt;
                }
                c = rest_[i];
            }
            out += c;
        }
        return std::nullopt;
    }

    // Reads the name or @, then =, then the data, with no blanks allowed between them. The form of
    // the data decides the type: quoted is text, otherwise the prefix tells.
    std::optional<Value> valueLine() {
        Value value;
        if (rest_.starts_with('@')) {
            rest_.remove_prefix(1);
        } else if (auto name = quotedText()) {
            value.name = std::move(*name);
        } else {
            return std::nullopt;
        }
        if (!rest_.starts_with('=')) {
            return std::nullopt;
        }
        rest_.remove_prefix(1);
        if (auto text = quotedText()) {
            value.data = std::move(*text);
            // Nothing but a line end may follow the closing quote. The line cannot be cut out
            // beforehand, as the quoted text may itself hold line breaks.
            return takeLineEnd() ? std::optional(std::move(value)) : std::nullopt;
        }
        const std::string_view line = lineText();
        std::optional<std::string> data;
        if (line.starts_with(kNumberPrefix)) {
            value.type = ValueType::Number;
            // The digits stand highest byte first while Value keeps the lowest first, hence the
            // reversal: 0000012c is read as 00 00 01 2C and kept as 2C 01 00 00.
            data = hexBytes(line.substr(kNumberPrefix.size()), 4, "");
            if (data) {
                std::reverse(data->begin(), data->end());
            }
        } else if (line.starts_with(kBytesPrefix)) {
            value.type = ValueType::Binary;
            data = hexBytes(line.substr(kBytesPrefix.size()), std::string_view::npos, ",");
        }
        // Also reached for a prefix that is neither of the two, as data is then still unset.
        if (!data) {
            return std::nullopt;
        }
        value.data = std::move(*data);
        return value;
    }

    // Pairs of hex digits with the separator between them; count pairs, or any number.
    static std::optional<std::string> hexBytes(std::string_view digits, std::size_t count,
                                               std::string_view separator) {
        std::string bytes;
        while (!digits.empty()) {
            // From the second pair on, the separator is required. In "01," it is taken and no pair
            // follows, so the text is refused by the check below.
            if (!bytes.empty() && !separator.empty()) {
                if (!digits.starts_with(separator)) {
                    return std::nullopt;
                }
                digits.remove_prefix(separator.size());
            }
            // With fewer than two characters left both digits count as bad, so digits[1] is not
            // read past the end.
            const int high = digits.size() < 2 ? -1 : hexDigit(digits[0]);
            const int low = digits.size() < 2 ? -1 : hexDigit(digits[1]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            bytes += static_cast<char>(high << 4 | low);
            digits.remove_prefix(2);
        }
        // A number must have exactly eight digits: "00012c" makes three pairs and is refused.
        if (count != std::string_view::npos && bytes.size() != count) {
            return std::nullopt;
        }
        return bytes;
    }

    static int hexDigit(char c) {
        const auto at =
            kHexDigits.find(static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c));
        return at == std::string_view::npos ? -1 : static_cast<int>(at);
    }

    std::string_view rest_;
};

// "\Software\Tolvane\Quorvel" to "HKEY_CURRENT_USER\Software\Tolvane\Quorvel"; nothing
// for a path with an empty part, or with a line break, which a section line cannot hold.
std::optional<std::string> fullKeyPath(std::string_view path) {
    // A single leading backslash is optional, so "\Software" and "Software" name the same key, and
    // "\" or an empty path names the root.
    if (path.starts_with('\\')) {
        path.remove_prefix(1);
    }
    if (path.empty()) {
        return std::string(kCurrentUser);
    }
    if (path.ends_with('\\') || path.find("\\\\") != std::string_view::npos ||
        path.starts_with('\\') || path.find_first_of("\r\n") != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(kCurrentUser) + "\\" + std::string(path);
}

// A key exists when it has a section of its own or when one of its subkeys does.
bool keyExists(const Hive& hive, const std::string& path) {
    // The backslash test after the prefix keeps siblings apart: a section for A\B makes A exist,
    // but a section for AB does not.
    return std::any_of(hive.begin(), hive.end(), [&path](const Key& key) {
        return equalsIgnoringCase(key.path, path) ||
               (key.path.size() > path.size() && key.path[path.size()] == '\\' &&
                equalsIgnoringCase(std::string_view(key.path).substr(0, path.size()), path));
    });
}

// --- The file ----------------------------------------------------------------------------

enum class LoadResult { Loaded, Missing, Damaged, Unreadable };

std::string systemReason(int error) {
    return std::strerror(error);
}

// lstat does not follow links, so a link whose target is gone still counts as a name in use.
bool pathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Goes on after partial writes and interrupted calls. On false, errno holds the reason, which
// save() reports.
bool writeAll(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t done = ::write(descriptor, text.data(), text.size());
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            // A write of zero bytes does not set errno, so a reason is supplied here.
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

// Shared by the registry and the keys it opens, so that one key sees what another has written and
// a key can outlive the registry. The hive mirrors the file: load() fills it, and save() replaces
// it after the new file is in place.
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

// Clears the hive first, so any result but Loaded leaves it empty. A missing file is told apart
// from an unreadable one because openKey() may start a new file only for the former.
LoadResult RegistryFileState::load() {
    hive.clear();
    damaged = false;
    const int descriptor = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return errno == ENOENT ? LoadResult::Missing : LoadResult::Unreadable;
    }
    struct stat info {};
    std::string text;
    // Opening a folder for reading can succeed, so anything but a regular file is refused here
    // before the first read.
    bool readable = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
    char buffer[16384];
    while (readable) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // Zero is the end of the file; a negative count is a real read error, and the partial
            // text is then not parsed.
            readable = got == 0;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(descriptor);
    if (!readable) {
        return LoadResult::Unreadable;
    }
    auto parsed = Parser(text).hive();
    if (!parsed) {
        // Remembered for save(), which then keeps the unreadable file under another name instead
        // of replacing it.
        damaged = true;
        return LoadResult::Damaged;
    }
    hive = std::move(*parsed);
    return LoadResult::Loaded;
}

// Renames the file to its own name plus ".damaged-" and the local time. If that name is taken,
// "-2", "-3" and so on follow, so an earlier damaged file is not overwritten.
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
    // If the file has gone in the meantime there is nothing left to keep, and the save may go on.
    if (::rename(filePath.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
        throw RegistryError(failure + ". " + systemReason(errno));
    }
}

// Writes a temporary file, flushes it, and only then renames it over the old one, so a failure on
// the way leaves no half-written settings under the real name. The shared hive changes after the
// rename, so it does not run ahead of the file.
void RegistryFileState::save(const Hive& newHive, const std::string& failure) {
    const std::filesystem::path folder = std::filesystem::path(filePath).parent_path();
    std::error_code ec;
    // A bare file name has no parent path; the file then goes into the current folder and nothing
    // needs creating.
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            throw RegistryError(failure + ". " + ec.message());
        }
    }
    if (damaged) {
        setAsideDamagedFile(failure);
        // The damaged file has left its place, so a later save must not move the good one aside.
        damaged = false;
    }
    // The temporary file lies beside the real one, because rename() cannot cross file systems.
    // mkstemp() writes the name it chose over the X's in this string.
    std::string temporary = filePath + ".tmp-XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) {
        throw RegistryError(failure + ". " + systemReason(errno));
    }
    // The data must be on disk before the rename; otherwise a crash could leave the real name on
    // an empty or partial file.
    bool saved = writeAll(descriptor, hiveText(newHive)) && ::fsync(descriptor) == 0;
    // Taken at once, as the close() below may change errno.
    int error = saved ? 0 : errno;
    // close() can report a late write error. It counts only if nothing failed before, so the first
    // reason is the one reported.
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
    // Failures from here on are ignored: the new file is already in place.
    if (folderDescriptor >= 0) {
        ::fsync(folderDescriptor);
        ::close(folderDescriptor);
    }
}

namespace {

// Holds the key's path rather than a pointer to it, because each load and save replaces the hive's
// contents. Every access therefore looks the key and value up again.
class FileRegistryKey final : public RegistryKey {
public:
    FileRegistryKey(std::shared_ptr<RegistryFileState> state, std::string path)
        : state_(std::move(state)), path_(std::move(path)) {}

    bool valueExists(const std::string& name) const override { return find(name) != nullptr; }

    std::int32_t readInteger(const std::string& name) const override {
        // The cast brings the sign back: -1 is stored as ffffffff and read as -1 again.
        return static_cast<std::int32_t>(numberOf(existing(name, ValueType::Number).data));
    }

    std::string readString(const std::string& name) const override {
        const Value* value = find(name);
        // A value with no data reads as empty text, whatever its type.
        if (value && value->data.empty()) {
            return {};
        }
        return existing(name, ValueType::Text).data;
    }

    std::vector<std::uint8_t> readBinary(const std::string& name) const override {
        // Refers to data inside the shared hive, which is copied out before anything can replace
        // it.
        const std::string& data = existing(name, ValueType::Binary).data;
        return {data.begin(), data.end()};
    }

    void writeInteger(const std::string& name, std::int32_t value) override {
        writeValues(std::vector<RegistryValue>{{name, value}});
    }

    void writeString(const std::string& name, const std::string& value) override {
        writeValues(std::vector<RegistryValue>{{name, value}});
    }

    void writeBinary(const std::string& name, std::span<const std::uint8_t> data) override {
        writeValues(std::vector<RegistryValue>{
            {name, std::vector<std::uint8_t>(data.begin(), data.end())}});
    }

    // Changes a copy and saves it once, so that values whose save failed are not written by
    // a later one.
    void writeValues(std::span<const RegistryValue> values) override {
        // Returns before front() is used below, and spares rewriting the file for nothing.
        if (values.empty()) {
            return;
        }
        Hive hive = state().hive;
        Key* key = findKey(hive, path_);
        // The key can be open without a section of its own, when only its subkeys have one. The
        // first write adds it.
        if (!key) {
            key = &hive.emplace_back(Key{path_, {}});
        }
        for (const RegistryValue& value : values) {
            storeValue(*key, stored(value));
        }
        // One message covers the whole batch and names only its first value.
        state().save(hive, "Failed to set data for " + inQuotes(values.front().name));
    }

    // Gives up this key's share of the state; state() then raises on later reads and writes.
    void close() override { state_.reset(); }

private:
    static Value stored(const RegistryValue& value) {
        if (const auto* number = std::get_if<std::int32_t>(&value.data)) {
            return {value.name, ValueType::Number, numberData(static_cast<std::uint32_t>(*number))};
        }
        if (const auto* text = std::get_if<std::string>(&value.data)) {
            return {value.name, ValueType::Text, *text};
        }
        const auto& bytes = std::get<std::vector<std::uint8_t>>(value.data);
        return {value.name, ValueType::Binary, std::string(bytes.begin(), bytes.end())};
    }

    RegistryFileState& state() const {
        if (!state_) {
            throw RegistryError("The registry key is closed");
        }
        return *state_;
    }

    const Value* find(const std::string& name) const {
        // The result points into the shared hive and holds until the next load or save. A key
        // without a section gives null, just like a missing value.
        Key* key = findKey(state().hive, path_);
        return key ? findValue(*key, name) : nullptr;
    }

    // The value, which must exist and have the type.
    const Value& existing(const std::string& name, ValueType type) const {
        const Value* value = find(name);
        if (!value) {
            throw RegistryError("Failed to get data for " + inQuotes(name));
        }
        if (value->type != type) {
            throw RegistryError("Invalid data type for " + inQuotes(name));
        }
        return *value;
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

// Reads the file afresh on each call. As the state is shared, keys that are already open then see
// the newly read values too. Every failure gives null rather than an exception.
std::unique_ptr<RegistryKey> FileRegistry::openKey(const std::string& path, bool create) {
    const auto full = fullKeyPath(path);
    // An empty file path means no place for the settings was found; see defaultRegistryFilePath().
    if (!full || state_->filePath.empty()) {
        return nullptr;
    }
    const LoadResult loaded = state_->load();
    // A damaged file may be opened only for creating. The hive is then empty, so the key is
    // missing and the save below sets the damaged file aside.
    if (loaded == LoadResult::Unreadable || (loaded == LoadResult::Damaged && !create)) {
        return nullptr;
    }
    if (!keyExists(state_->hive, *full)) {
        if (!create) {
            return nullptr;
        }
        // A created key is stored at once, as the registry does, even before it has values.
        Hive hive = state_->hive;
        // Added to a copy, so a failed save leaves the shared hive without the key.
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
        // Keeps one slash for the root folder, which then becomes empty text, so that the suffix
        // appended later does not start with two slashes.
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        return folder == "/" ? std::string() : folder;
    };
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty setting is ignored, since it would make the file depend on the current
    // folder.
    if (configHome && configHome[0] == '/') {
        return withoutTrailingSlashes(configHome) + "/quorvel/settings.reg";
    }
    const char* home = std::getenv("HOME");
    // Without an absolute HOME, the user database gives the home folder.
    if (!home || home[0] != '/') {
        const passwd* user = ::getpwuid(::getuid());
        home = user ? user->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') {
        // No usable folder: with this empty path openKey() gives null for every key.
        return {};
    }
    return withoutTrailingSlashes(home) + "/.config/quorvel/settings.reg";
}

std::unique_ptr<Registry> defaultRegistry() {
    return std::make_unique<FileRegistry>(defaultRegistryFilePath());
}

} // namespace quorvel

#endif
