// The settings file store over any file content: opening and reading never fail in any way
// but RegistryError; values written to it read back byte for byte from a fresh store; a
// file it cannot parse is kept aside byte for byte, and one it can parse keeps every value
// that was not written over.
#include "platform/Registry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace quorvel;
namespace fs = std::filesystem;

constexpr const char* kKeyPath = "\\Software\\Tolvane\\Quorvel";

// A folder of this process's own, emptied before each input and removed at the end. In
// memory where the system offers it: the store makes every save durable, and syncing a disk
// would set the pace.
class WorkFolder {
public:
    WorkFolder() {
        std::error_code ec;
        const fs::path base =
            fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "quorvel-fuzz-settings-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path_ = pattern;
    }
    ~WorkFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

const fs::path& workFolder() {
    static const WorkFolder folder;
    return folder.path();
}

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a store gives for a name: nothing for a missing value, else how each read fares.
struct Reading {
    bool exists = false;
    std::optional<std::string> text;
    std::optional<std::vector<std::uint8_t>> bytes;
    std::optional<std::int32_t> number;
    bool operator==(const Reading&) const = default;
};

Reading readingOf(const RegistryKey* key, const std::string& name) {
    Reading reading;
    if (key == nullptr || !key->valueExists(name)) {
        return reading;
    }
    reading.exists = true;
    try {
        reading.text = key->readString(name);
    } catch (const RegistryError&) {
    }
    try {
        reading.bytes = key->readBinary(name);
    } catch (const RegistryError&) {
    }
    try {
        reading.number = key->readInteger(name);
    } catch (const RegistryError&) {
    }
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Two bytes give the length of the file's content; the rest make the values written.
    std::span<const std::uint8_t> rest(data, size);
    std::size_t fileLength = 0;
    if (rest.size() >= 2) {
        fileLength = static_cast<std::size_t>(rest[0] | (rest[1] << 8)) % (rest.size() - 1);
        rest = rest.subspan(2);
    }
    const std::string content(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(fileLength));
    rest = rest.subspan(fileLength);
    const std::string valueText(rest.begin(), rest.end());
    const std::vector<std::uint8_t> valueBytes(rest.rbegin(), rest.rend());
    std::int32_t valueNumber = 0;
    for (const std::uint8_t byte : rest.first(std::min<std::size_t>(rest.size(), 4))) {
        valueNumber =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(valueNumber) << 8 | byte);
    }
    // No fixed name begins with x, so this one never stands for one of them.
    const std::string valueName = "x" + valueText.substr(0, 12);

    const fs::path folder = workFolder();
    for (const auto& entry : fs::directory_iterator(folder)) {
        fs::remove_all(entry.path());
    }
    const fs::path file = folder / "settings.reg";
    std::ofstream(file, std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size()));

    // Names an existing file may hold, read before anything is written.
    const std::vector<std::string> kept{"EvoDir", "XplDir", "Left",      "Top",
                                        "Width",  "Height", "FastCheck", "Bytes"};
    std::vector<Reading> before;
    {
        FileRegistry registry(file.string());
        const std::unique_ptr<RegistryKey> key = registry.openKey(kKeyPath, false);
        for (const std::string& name : kept) {
            before.push_back(readingOf(key.get(), name));
        }
    }

    {
        FileRegistry registry(file.string());
        const std::unique_ptr<RegistryKey> key = registry.openKey(kKeyPath, true);
        check(key != nullptr);
        key->writeValues(std::vector<RegistryValue>{
            {"Text", valueText}, {"Number", valueNumber}, {"Binary", valueBytes}});
        key->writeString(valueName, valueText);
    }

    // The file as it was, when it could not be parsed, lies beside the new one.
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("settings.reg.damaged-")) {
            aside.push_back(entry.path());
        } else {
            check(entry.path() == file); // no temporary file left behind
        }
    }
    check(aside.size() <= 1);
    if (!aside.empty()) {
        check(fileBytes(aside[0]) == content);
    }

    FileRegistry registry(file.string());
    const std::unique_ptr<RegistryKey> key = registry.openKey(kKeyPath, false);
    check(key != nullptr);
    check(key->readString("Text") == valueText);
    check(key->readInteger("Number") == valueNumber);
    check(key->readBinary("Binary") == valueBytes);
    check(key->readString(valueName) == valueText);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // A parsed file loses nothing that was not written over; a damaged one is aside.
        check(aside.empty() ? readingOf(key.get(), kept[i]) == before[i]
                            : !key->valueExists(kept[i]));
    }
    return 0;
}
