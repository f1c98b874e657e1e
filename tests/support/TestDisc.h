// A disc folder for tests (HVDVD_TS, ADV_OBJ, out) in a temporary directory, and a
// muxer-made feature holding every kind of stream.
#pragma once

#include "tests/support/TempFolder.h"
#include "tests/support/TestMuxer.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel::testmux {

namespace fs = std::filesystem;

// The streams of the test feature, one packet of each in turn.
struct FeatureStream {
    StreamRef ref;
    PesOptions options;
};

inline std::vector<FeatureStream> everyKind() {
    return {
        {{0xE0}, PesOptions().ptsDts()},
        {{0xFD}, PesOptions().pts().extension2(0x56)},
        {{0xBD, 0x80}, PesOptions().pts()},
        {{0xBD, 0x89}, PesOptions().pts()},
        {{0xBD, 0xC2}, PesOptions().pts().stuffing(2)},
        {{0xBD, 0xA3}, PesOptions().pts()},
        {{0xBD, 0xB4}, PesOptions().pts()},
        {{0xBD, 0x20}, PesOptions().pts()},
        {{0xBD, 0x21}, PesOptions().pts()},
    };
}

// Packs of 2048 bytes, the first with a system header, then one packet per pack.
inline Muxer makeFeature(std::uint32_t seed, std::size_t packs,
                         const std::vector<FeatureStream>& streams = everyKind()) {
    Muxer mux(seed);
    mux.packHeader();
    mux.systemHeader(2, 6);
    mux.padToBoundary(2048);
    for (std::size_t n = 0; n < packs; ++n) {
        const FeatureStream& stream = streams[n % streams.size()];
        mux.packHeader();
        mux.fillPack(stream.ref, 2048, stream.options);
    }
    return mux;
}

inline std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::uint8_t> joined(const std::vector<std::uint8_t>& a,
                                        const std::vector<std::uint8_t>& b) {
    std::vector<std::uint8_t> all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

// A disc folder in a fresh temporary directory, removed with the object.
class Disc {
public:
    Disc() : root_(folder_.path()) {
        fs::create_directories(root_ / "HVDVD_TS");
        fs::create_directories(root_ / "ADV_OBJ");
        fs::create_directories(root_ / "out");
    }
    fs::path evo(const std::string& name) const { return root_ / "HVDVD_TS" / name; }
    fs::path playlist() const { return root_ / "ADV_OBJ" / "VPLST000.XPL"; }
    fs::path out() const { return root_ / "out"; }
    fs::path root() const { return root_; }

    void write(const fs::path& path, const Muxer& mux) const {
        writeFile(path.string(), mux.bytes());
    }

    // The names in a folder (the output folder by default), sorted.
    std::vector<std::string> outputs(const fs::path& folder = {}) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.empty() ? out() : folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    test::TempFolder folder_;
    fs::path root_;
};

} // namespace quorvel::testmux
