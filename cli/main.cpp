// quorvel-cli: the window's commands without a window, for scripts, CI and the demo.
#include "cli/Commands.h"
#include "cli/Terminal.h"

#include "QuorvelVersion.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/WindowsText.h"

#include <shellapi.h>

namespace {

// main() gets its arguments in the ANSI code page, which cannot hold every file name; the
// wide command line can, and the program's text is UTF-8 throughout.
std::vector<std::string> utf8Arguments() {
    int count = 0;
    // Returns null on failure. The loop then adds nothing, and main falls back to the arguments it
    // was given.
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; wide != nullptr && i < count; ++i) {
        arguments.push_back(quorvel::narrow(wide[i], std::wcslen(wide[i])));
    }
    // The array and its strings are one block owned by the caller, released only after every
    // argument has been copied into its own string. LocalFree accepts null.
    LocalFree(wide);
    return arguments;
}

// A console shows the program's UTF-8 lines as text. The console outlives the program, so
// its own code page comes back when the program ends.
class Utf8Console {
public:
    // GetConsoleOutputCP gives 0 when it fails, as it does without a console; then neither the
    // constructor nor the destructor changes anything.
    Utf8Console() : saved_(GetConsoleOutputCP()) {
        if (saved_ != 0) {
            SetConsoleOutputCP(CP_UTF8);
        }
    }
    ~Utf8Console() {
        if (saved_ != 0) {
            SetConsoleOutputCP(saved_);
        }
    }
    // A copy would restore the code page a second time, and possibly too early.
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    UINT saved_;
};

} // namespace
#endif

int main(int argc, char** argv) {
    using namespace quorvel::cli;

#ifdef _WIN32
    // Declared first so that it is destroyed last: each return from main, the error paths
    // included, prints its text before the old code page comes back.
    const Utf8Console console;
    const std::vector<std::string> arguments = utf8Arguments();
    // Holds pointers into the strings of `arguments`, so that vector must stay unchanged and alive
    // until the parse is over.
    std::vector<const char*> utf8Argv;
    for (const std::string& argument : arguments) {
        utf8Argv.push_back(argument.c_str());
    }
    if (!utf8Argv.empty()) {
        // The count has to match the array chosen below, since the wide command line may split
        // into a different number of arguments than argv.
        argc = static_cast<int>(utf8Argv.size());
    }
    const char* const* const args =
        utf8Argv.empty() ? static_cast<const char* const*>(argv) : utf8Argv.data();
#else
    const char* const* const args = argv;
#endif

    CLI::App app{"Takes apart the video files (EVO) of an HD DVD disc and reads its playlist.",
                 "quorvel-cli"};
    app.set_version_flag("--version", std::string("quorvel-cli ") + quorvel::kVersion);
    // Exactly one command must be named. None at all is a parse error with the usage exit code,
    // and the last return of the dispatch below relies on this rule.
    app.require_subcommand(1);

    // The parser keeps references to the fields of this and the other option structs and fills
    // them during parse, so they must live in main beside `app`.
    ScanOptions scan;
    CLI::App* scanCommand = app.add_subcommand("scan", "List the streams of an EVO file");
    scanCommand->add_option("EVO", scan.evo, "The EVO file")->required();
    scanCommand->add_flag("--fast", scan.fast, "Stop after the first 300,000,000 bytes");
    scanCommand->add_flag("--json", scan.json, "Print one JSON object instead of lines");

    DemuxOptions demux;
    CLI::App* demuxCommand =
        app.add_subcommand("demux", "Write the payload of each stream to a file of its own");
    // Not marked required, because a title can be written without an EVO file. The parser does not
    // enforce the pairings named in the help texts of this command, so a line that breaks them
    // still reaches runDemux.
    demuxCommand->add_option("EVO", demux.evo, "The EVO file (none with --title)");
    demuxCommand->add_option("-o,--output", demux.folder,
                             "Output folder, created when missing (default: the current folder)");
    // Bound to an optional, so a missing option stays distinct from a list that was given.
    demuxCommand->add_option("--streams", demux.streams,
                             "Boxes to write, e.g. v0,a03,s00 (default: every stream found)");
    demuxCommand->add_flag("--no-continue", demux.noContinue,
                           "Do not go on into the feature's second file (_2.EVO)");
    demuxCommand->add_option("--playlist", demux.playlist,
                             "VPLST000.XPL: write the title's streams under its labels");
    demuxCommand->add_option("--title", demux.title,
                             "Write this title (titleNumber) from its clips' EVO files in order "
                             "(needs --playlist, no EVO)");
    demuxCommand->add_option("--evo-dir", demux.evoDir,
                             "The folder of the title's EVO files (default: HVDVD_TS beside the "
                             "playlist's ADV_OBJ)");
    demuxCommand->add_flag("--wav", demux.wav,
                           "Write LPCM streams as WAV files (.wav) instead of raw samples");
    demuxCommand->add_flag("--pgs", demux.pgs,
                           "Write subpicture streams as PGS subtitle files (.sup) instead of "
                           "raw subpicture units");
    // extension() returns a reference into the array, so each of these three options writes its
    // own element. capture_default_str reads the value held at this moment for the help, so
    // defaults must be in place before it.
    demuxCommand
        ->add_option("--video-ext", demux.extension(quorvel::StreamKind::Video), "Video extension")
        ->capture_default_str();
    demuxCommand
        ->add_option("--audio-ext", demux.extension(quorvel::StreamKind::Audio), "Audio extension")
        ->capture_default_str();
    demuxCommand
        ->add_option("--sub-ext", demux.extension(quorvel::StreamKind::Subpicture),
                     "Subpicture extension")
        ->capture_default_str();
    demuxCommand->add_option("--chapters", demux.chapters,
                             "Write the playlist title's chapters to this file (needs --playlist)");
    demuxCommand->add_option("--chapter-format", demux.chapterFormat, "xml (Matroska) or ogm")
        ->check(CLI::IsMember({"xml", "ogm"}))
        ->capture_default_str();

    demuxCommand->add_option("--mkvmerge", demux.mkvmerge,
                             "Write an mkvmerge option file (mkvmerge @FILE.json)");
    demuxCommand->add_option("--mkv-output", demux.mkvOutput,
                             "The Matroska file the option file names (default: DIR/STEM.mkv)");

    PlaylistOptions playlist;
    CLI::App* playlistCommand =
        app.add_subcommand("playlist", "List a playlist's titles, or show the one that plays an "
                                       "EVO file or has a number");
    playlistCommand->add_option("XPL", playlist.xpl, "The playlist VPLST000.XPL")->required();
    // The pointer is kept so that --title can name this option as the one it excludes.
    CLI::Option* playlistEvo =
        playlistCommand->add_option("--evo", playlist.evo, "The EVO file whose title is shown");
    // Giving both --title and --evo is a parse error, so runPlaylist receives at most one of the
    // two ways to choose a title.
    playlistCommand
        ->add_option("--title", playlist.title,
                     "Show the title of this titleNumber (no EVO file needed)")
        ->excludes(playlistEvo);
    playlistCommand->add_flag("--json", playlist.json, "Print one JSON object");
    playlistCommand->add_option("--chapters", playlist.chapters,
                                "Write the title's chapters to this file");
    playlistCommand->add_option("--chapter-format", playlist.chapterFormat, "xml (Matroska) or ogm")
        ->check(CLI::IsMember({"xml", "ogm"}))
        ->capture_default_str();

    quorvel::FilmOptions film;
    CLI::App* filmCommand = app.add_subcommand(
        "film",
        "Make a disc's title into one Matroska file (runs mkvmerge, which must be installed)");
    filmCommand
        ->add_option("SOURCE", film.source,
                     "An EVO file (its title), or a disc folder (its longest title with video)")
        ->required();
    filmCommand->add_option("-o,--output", film.output,
                            "The Matroska file; a missing folder is created (default: "
                            "STEM.mkv in the current folder)");
    // Titles and streams are held here as typed and turned into film options by applyFilmChoices
    // after the parse, inside the try block that maps UsageError to its exit code.
    std::string filmTitles;
    filmCommand->add_option("--title", filmTitles,
                            "From a disc folder: make these titles (titleNumber, e.g. 1,3), or "
                            "every title with video (all); default: the longest with video");
    std::optional<std::string> filmStreams;
    filmCommand->add_option("--streams", filmStreams,
                            "Boxes to take, e.g. v0,a00,s01 (default: every stream the title "
                            "lists)");
    bool filmJson = false;
    filmCommand->add_flag("--json", filmJson,
                          "Print what was made as one JSON object on standard output");
    filmCommand->add_flag("--keep", film.keep,
                          "Keep the folder of the pieces mkvmerge was given beside the film");
    // The three --no flags act through callbacks because they switch a field off; each runs only
    // when its flag is given and otherwise leaves the field of FilmOptions at its default. They
    // capture `film` by reference, so it must outlive the parse.
    filmCommand->add_flag_callback(
        "--no-wav", [&film] { film.lpcmAsWav = false; },
        "Leave LPCM out of the film (mkvmerge reads it only as WAV)");
    filmCommand->add_flag_callback(
        "--no-pgs", [&film] { film.subtitlesAsPgs = false; },
        "Leave the subtitles out of the film (mkvmerge reads them only as PGS)");
    filmCommand->add_flag_callback(
        "--no-chapters", [&film] { film.chapters = false; }, "Give the film no chapters");

    // The help or the version, printed as every other text is: a failure to print it is one.
    const auto answer = [&app](const CLI::Error& call) {
        std::ostringstream text;
        // exit writes the help or version into the string stream instead of std::cout and returns
        // the status that belongs to it, so the text can go out through printOut.
        const int status = app.exit(call, text);
        try {
            printOut(text.str());
        } catch (const StandardOutputError& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return kExitFailure;
        }
        return status;
    };
    try {
        app.parse(argc, args);
    } catch (const CLI::CallForHelp& help) {
        return answer(help);
    } catch (const CLI::CallForVersion& version) {
        return answer(version);
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "quorvel-cli: %s\nRun 'quorvel-cli --help' for usage.\n",
                     error.what());
        return kExitUsage;
    }

    // Installed only after the parse, so until then Ctrl-C ends the program in the default way. It
    // must come before the commands, which poll the flag it sets.
    installInterruptHandler();
    try {
        if (scanCommand->parsed()) {
            return runScan(scan);
        }
        if (demuxCommand->parsed()) {
            return runDemux(demux);
        }
        if (filmCommand->parsed()) {
            applyFilmChoices(film, filmTitles, filmStreams);
            return runFilm(film, filmJson);
        }
        // No test is needed: one command is required and the other three have returned, so this is
        // the playlist command.
        return runPlaylist(playlist);
    } catch (const quorvel::TitleError& error) {
        // Pushes out what is still buffered for standard output, so that the error line comes
        // after it.
        std::fflush(stdout);
        std::fprintf(stderr, "quorvel-cli: %s\n", error.what());
        return kExitFailure;
    } catch (const UsageError& error) {
        std::fprintf(stderr, "quorvel-cli: %s\nRun 'quorvel-cli --help' for usage.\n",
                     error.what());
        return kExitUsage;
    } catch (const std::exception& error) {
        std::fflush(stdout);
        // Printed without the program's name, which a StandardOutputError already carries in its
        // text.
        std::fprintf(stderr, "%s\n", error.what());
        return kExitFailure;
    }
}
