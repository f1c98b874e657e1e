// The four commands of quorvel-cli.
#pragma once

#include "commands/FilmJob.h"
#include "commands/StreamPanel.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

namespace quorvel::cli {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

// A command line that names something impossible (a box that does not exist).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ScanOptions {
    std::string evo;
    bool fast = false;
    bool json = false;
};

struct DemuxOptions {
    std::string evo;
    std::string folder;
    std::optional<std::string> streams;
    bool noContinue = false;
    std::string playlist;
    // With playlist and no EVO file: write this title from each of its clips' files in order.
    std::optional<std::int32_t> title;
    std::string evoDir; // the title's EVO folder; default the HVDVD_TS beside the playlist's
    // Output extensions by stream kind.
    std::array<std::string, kStreamKinds.size()> extensions = defaultExtensions();
    std::string& extension(StreamKind kind) { return extensions[static_cast<std::size_t>(kind)]; }
    std::string chapters; // a chapter file of the playlist's title, written before the pass
    std::string chapterFormat = "xml";
    std::string mkvmerge;  // the option file for mkvmerge, written after the job
    std::string mkvOutput; // its -o; default the output folder and the EVO or title stem, .mkv
    bool wav = false;
    bool pgs = false;
};

struct PlaylistOptions {
    std::string xpl;
    std::string evo;
    std::optional<std::int32_t> title; // show this title instead of the one playing evo
    bool json = false;
    std::string chapters;
    std::string chapterFormat = "xml";
};

// "v0,a03,s00": kind letter and box number, one or two digits.
std::vector<BoxId> parseStreamList(const std::string& list);

int runScan(const ScanOptions& options);
int runDemux(const DemuxOptions& options);
int runPlaylist(const PlaylistOptions& options);
// --title "1,3" or "all", and --streams, into the film's options.
void applyFilmChoices(FilmOptions& options, const std::string& titles,
                      const std::optional<std::string>& streams);

// The film job with the terminal as its face; with `json`, what was made on standard output.
// A film that fails after others were made passes its error out after their report.
int runFilm(const FilmOptions& options, bool json);

} // namespace quorvel::cli
