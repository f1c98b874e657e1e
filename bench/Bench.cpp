// quorvel-bench: throughput of a detect pass and of a full demux pass over a large generated
// EVO file, beside `cat FILE > /dev/null` and `cat FILE > copy` measured in the same run;
// first, time and memory of reading two hand-made, deeply nested playlists.
// last, a file of one 24-bit 96 kHz 6-channel LPCM stream (made by quorvel-bench-stream
// --lpcm, found beside this program) demuxed raw and as WAV, to /dev/null and to a file.
//
//   quorvel-bench [--size BYTES[K|M|G]] [--dir FOLDER] [--keep]
//
// The size (default 2G) may also come from QUORVEL_BENCH_SIZE, the folder (default: the
// system's temporary folder) from QUORVEL_BENCH_DIR. The run works in a folder of its own
// inside it and removes it at the end unless --keep is given. Before each timed run that
// writes, the disk is synced (and a file it would overwrite removed), so that no run pays
// for the bytes another left to be written back.
#include "engine/Pass.h"
#include "outputs/LpcmWavOutput.h"
#include "platform/FileStreams.h"
#include "playlist/TitleStage.h"
#include "playlist/XplReader.h"
#include "tests/support/DiscStream.h"
#include "tests/support/TestMuxer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace quorvel;

namespace {

struct Options {
    std::uint64_t size = 2ull << 30;
    fs::path dir = fs::temp_directory_path();
    bool keep = false;
};

std::uint64_t parseSize(const std::string& text) {
    std::size_t used = 0;
    const double value = std::stod(text, &used);
    const std::string unit = text.substr(used);
    const double scale = unit.empty()                 ? 1.0
                         : unit == "K" || unit == "k" ? 1024.0
                         : unit == "M" || unit == "m" ? 1048576.0
                         : unit == "G" || unit == "g" ? 1073741824.0
                                                      : 0.0;
    if (scale == 0.0 || value <= 0.0) {
        throw std::invalid_argument("size must be a number with K, M or G: " + text);
    }
    return static_cast<std::uint64_t>(value * scale);
}

Options parseOptions(int argc, char** argv) {
    Options options;
    if (const char* size = std::getenv("QUORVEL_BENCH_SIZE")) {
        options.size = parseSize(size);
    }
    if (const char* dir = std::getenv("QUORVEL_BENCH_DIR")) {
        options.dir = dir;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size" && i + 1 < argc) {
            options.size = parseSize(argv[++i]);
        } else if (arg == "--dir" && i + 1 < argc) {
            options.dir = argv[++i];
        } else if (arg == "--keep") {
            options.keep = true;
        } else {
            throw std::invalid_argument("usage: quorvel-bench [--size BYTES[K|M|G]] "
                                        "[--dir FOLDER] [--keep]");
        }
    }
    return options;
}

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void generate(const fs::path& path, std::uint64_t size) {
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("cannot create " + path.string());
    }
    testmux::Muxer mux(7, testmux::Muxer::Recording::BytesOnly);
    testmux::DiscWriter disc(mux);
    const std::uint64_t groupBytes = testmux::kPackSize * testmux::kPacksPerGroup;
    for (std::uint64_t written = 0; written < size; written += 8 * groupBytes) {
        disc.writeGroups(8);
        const auto bytes = mux.take();
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            std::fclose(file);
            throw std::runtime_error("cannot write " + path.string());
        }
    }
    if (std::fclose(file) != 0) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

std::string quoted(const fs::path& path) {
    std::string text("'");
    text += path.string();
    text += '\'';
    return text;
}

// Truncating a large file in place costs the file system real time, and dirty pages of an
// earlier run would be written back during the next: each timed run that writes starts from
// no file and a synced disk.
void freshStart(const fs::path& target) {
    if (target != "/dev/null") {
        fs::remove(target);
    }
    shell("sync");
}

// Every box checked, no window: the pass runs as the command-line tool would run it.
class BenchFace final : public PassFace {
public:
    bool isChecked(StreamKind, int) const override { return true; }
    void log(const std::string&) override {}
    bool fastCheckEnabled() const override { return false; }
};

// One pass as the commands run it: every box checked, the stream times kept.
void runPass(SourceFile& file, const fs::path& source, PassState& shared, Mode mode) {
    BenchFace face;
    PassContext context{file, source.filename().string(), shared, face};
    demuxPass(context, mode);
}

void demux(const fs::path& source, Mode mode, const fs::path& outDir) {
    SourceFile file(source.string());
    auto shared = std::make_unique<PassState>();
    OutputSlots& slots = shared->slots;
    std::vector<std::unique_ptr<OutputFile>> outputs;
    if (mode == Mode::Write) {
        const auto open = [&](const std::string& name) {
            outputs.push_back(std::make_unique<OutputFile>((outDir / name).string()));
            return outputs.back().get();
        };
        slots.VideoOut[0] = open("video.vc1");
        for (std::size_t slot = 0; slot < 5; ++slot) {
            slots.AudioOut[slot] = open("audio." + std::to_string(slot));
        }
        slots.SubpictureOut[0] = open("subpicture.0");
        slots.SubpictureOut[1] = open("subpicture.1");
    }
    runPass(file, source, *shared, mode);
}

// A write pass with the LPCM stream's output raw or as WAV, into `target` (a file, or
// /dev/null to see the cost of the pass without the disk's).
void demuxLpcm(const fs::path& source, bool wav, const fs::path& target) {
    SourceFile file(source.string());
    auto shared = std::make_unique<PassState>();
    OutputSlots& slots = shared->slots;
    std::unique_ptr<ByteSink> output;
    if (wav) {
        // Placed as the converting output it is, or the pass would lend it bare bytes.
        auto writer = std::make_unique<LpcmWavOutput>(
            std::make_unique<OutputFile>(target.string()), target.string(), "LPCM audio stream 0",
            [](const std::string& line) { throw std::runtime_error(line); });
        slots.AudioOut[0] = writer.get();
        output = std::move(writer);
    } else {
        output = std::make_unique<OutputFile>(target.string());
        slots.AudioOut[0] = output.get();
    }
    runPass(file, source, *shared, Mode::Write);
    output->flush();
}

void report(const char* what, std::uint64_t size, double seconds, const char* against = nullptr,
            double againstSeconds = 0) {
    const double rate = static_cast<double>(size) / seconds / 1e6;
    std::printf("  %-28s %8.2f s %9.1f MB/s", what, seconds, rate);
    if (against != nullptr) {
        std::printf("   %.2f x %s", againstSeconds / seconds, against);
    }
    std::printf("\n");
}

struct Cost {
    double wall;
    double cpu; // user and system seconds; 0 where they cannot be asked
};

// This process's use so far: user and system seconds, and its peak resident size in KiB
// (both 0 where they cannot be asked).
struct Usage {
    double processorSeconds = 0;
    long peakKib = 0;
};

Usage usageSoFar() {
#ifdef _WIN32
    return {};
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss};
#endif
}

Cost costOf(const std::function<void()>& work) {
    const double before = usageSoFar().processorSeconds;
    const double wall = secondsOf(work);
    return {wall, usageSoFar().processorSeconds - before};
}

Cost fastest(const std::vector<Cost>& costs) {
    Cost best = costs.front();
    for (const Cost& cost : costs) {
        best.wall = std::min(best.wall, cost.wall);
        best.cpu = std::min(best.cpu, cost.cpu);
    }
    return best;
}

// The median over the pairs of how many times faster `over` ran than `under`.
double medianRatio(const std::vector<Cost>& under, const std::vector<Cost>& over,
                   double Cost::*part) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < under.size(); ++i) {
        ratios.push_back(over[i].*part > 0 ? under[i].*part / (over[i].*part) : 0);
    }
    std::sort(ratios.begin(), ratios.end());
    const std::size_t n = ratios.size();
    return n % 2 == 1 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
}

// Read XPL's reading and title stages over a playlist held in memory.
void deepPlaylist(const char* what, const std::string& bytes) {
    std::vector<TagLine> lines;
    AttrLabels labels;
    std::string title;
    Catalogue catalogue;
    RecordingSink sink;
    const long before = usageSoFar().peakKib;
    const double seconds = secondsOf([&] {
        XplReader(lines, labels, title).feed(bytes);
        titleStage(lines, labels, title, "FEATURE_1", catalogue, sink);
    });
    std::printf("  %-28s %8.3f s %9ld KiB more at peak, %zu lines\n", what, seconds,
                usageSoFar().peakKib - before, lines.size());
}

std::string repeated(const std::string& part, int times) {
    std::string whole;
    for (int i = 0; i < times; ++i) {
        whole += part;
    }
    return whole;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const Options options = parseOptions(argc, argv);
        const fs::path beside = fs::path(argv[0]).parent_path();
        const fs::path streamMaker =
            beside.empty() ? fs::path("quorvel-bench-stream") : beside / "quorvel-bench-stream";
        std::printf("quorvel-bench: deeply nested playlists\n");
        deepPlaylist("4,000 nested, 40,000 '>'", repeated("<a>", 4000) + std::string(40000, '>'));
        deepPlaylist("100,000 nested tags", repeated("<node>\n", 100000));

        const fs::path work = options.dir / ("quorvel-bench-" + std::to_string(getpid()));
        fs::create_directories(work / "out");
        const fs::path evo = work / "FEATURE_1.EVO";
        const fs::path copy = work / "copy.EVO";

        const double generating = secondsOf([&] { generate(evo, options.size); });
        const std::uint64_t size = fs::file_size(evo);
        std::printf("quorvel-bench: %s, %llu bytes (%llu MiB), generated in %.1f s\n",
                    evo.string().c_str(), static_cast<unsigned long long>(size),
                    static_cast<unsigned long long>(size >> 20), generating);

        // The first read warms the page cache, so that every run below reads alike.
        secondsOf([&] { shell("cat " + quoted(evo) + " > /dev/null"); });
        freshStart(copy);
        const double catNull = secondsOf([&] { shell("cat " + quoted(evo) + " > /dev/null"); });
        const double detect = secondsOf([&] { demux(evo, Mode::Detect, work / "out"); });
        const double catCopy =
            secondsOf([&] { shell("cat " + quoted(evo) + " > " + quoted(copy)); });
        freshStart(copy);
        const double write = secondsOf([&] { demux(evo, Mode::Write, work / "out"); });

        report("cat FILE > /dev/null", size, catNull);
        report("detect pass", size, detect, "cat > /dev/null", catNull);
        report("cat FILE > copy", size, catCopy);
        report("write pass (8 files)", size, write, "cat > copy", catCopy);

        const fs::path lpcm = work / "LPCM_1.EVO";
        shell(quoted(streamMaker) + " --lpcm " + quoted(lpcm) + " " + std::to_string(size));
        secondsOf([&] { shell("cat " + quoted(lpcm) + " > /dev/null"); });
        const std::uint64_t lpcmSize = fs::file_size(lpcm);
        // Pairs of runs, raw then WAV, so that the machine's other work falls on both alike;
        // the ratio is shown by the fastest of each and as the median of the pairs, by wall
        // and by processor time (the steadier one on a busy machine).
        const auto compare = [&](const char* where, const fs::path& rawTarget,
                                 const fs::path& wavTarget) {
            constexpr int kPairs = 5;
            std::vector<Cost> raw;
            std::vector<Cost> wav;
            for (int pair = 0; pair < kPairs; ++pair) {
                freshStart(rawTarget);
                raw.push_back(costOf([&] { demuxLpcm(lpcm, false, rawTarget); }));
                freshStart(wavTarget);
                wav.push_back(costOf([&] { demuxLpcm(lpcm, true, wavTarget); }));
            }
            const Cost rawBest = fastest(raw);
            const Cost wavBest = fastest(wav);
            report((std::string("LPCM demux raw, ") + where).c_str(), lpcmSize, rawBest.wall);
            report((std::string("LPCM demux WAV, ") + where).c_str(), lpcmSize, wavBest.wall, "raw",
                   rawBest.wall);
            std::printf("  WAV speed / raw speed (%s): wall %.2f fastest, %.2f median; "
                        "processor %.2f fastest, %.2f median\n",
                        where, rawBest.wall / wavBest.wall, medianRatio(raw, wav, &Cost::wall),
                        rawBest.cpu / wavBest.cpu, medianRatio(raw, wav, &Cost::cpu));
        };
        compare("to /dev/null", "/dev/null", "/dev/null");
        compare("to a file", work / "out" / "lpcm.raw", work / "out" / "lpcm.wav");
        // 24-bit samples keep their size in a WAV file, which adds its header.
        if (fs::file_size(work / "out" / "lpcm.wav") <= fs::file_size(work / "out" / "lpcm.raw")) {
            throw std::runtime_error("the WAV file holds fewer bytes than the raw samples");
        }

        if (options.keep) {
            std::printf("kept %s\n", work.string().c_str());
        } else {
            fs::remove_all(work);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel-bench: %s\n", e.what());
        return 1;
    }
}
