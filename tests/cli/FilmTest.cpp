// The film job on the sample disc of real ffmpeg-encoded streams: the Matroska file as
// mkvmerge reads it back, the temporary folder gone or kept, mkvmerge missing, and a cancel.
#include "commands/FilmJob.h"
#include "tests/support/MediaTools.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

const fs::path kCli = fs::absolute(QUORVEL_CLI_PATH);
const fs::path kSampleDisc = fs::absolute(QUORVEL_SAMPLE_DISC_PATH);
const fs::path kSampleStreams = fs::absolute(QUORVEL_SAMPLE_STREAMS_PATH);

// With CI set a missing tool fails the test; elsewhere it is skipped.
#define REQUIRE_MKVMERGE() QUORVEL_REQUIRE_TOOL("mkvmerge")

class RecordingFilmFace final : public FilmFace {
public:
    std::vector<std::string> logLines;
    std::vector<std::string> warnings;
    std::vector<std::string> progressLines;
    // Asked at each cancel check, with the progress lines so far.
    std::function<bool(const std::vector<std::string>&)> cancelWhen;

    void log(const std::string& line) override { logLines.push_back(line); }
    void warning(const std::string& line) override { warnings.push_back(line); }
    void progress(const FilmProgress& progress) override {
        progressLines.push_back(progress.step + "  " + std::to_string(progress.percent()) + "%");
        percents.push_back(progress.percent());
    }
    void filmMade(const FilmMade& film) override { made.push_back(film); }
    std::vector<int> percents;
    std::vector<FilmMade> made;
    bool cancelRequested() override { return cancelWhen && cancelWhen(progressLines); }
};

class FilmTest : public ::testing::Test {
protected:
    void SetUp() override {
        const test::ToolRun made =
            test::runProcess(kSampleDisc, {disc().string(), "--streams", kSampleStreams.string()},
                             folder.path(), folder.path() / "disc.out", folder.path() / "disc.err");
        ASSERT_EQ(made.status, 0) << made.err;
        fs::remove(folder.path() / "disc.out");
        fs::remove(folder.path() / "disc.err");
    }
    fs::path disc() const { return folder.path() / "disc"; }
    fs::path out() const { return folder.path() / "out"; }

    nlohmann::json identify(const fs::path& film) {
        const test::ToolRun run = test::runTool({"mkvmerge", "-J", film.string()}, folder.path());
        EXPECT_EQ(run.status, 0) << run.out;
        return nlohmann::json::parse(run.out);
    }

    test::TempFolder folder;
};

struct Track {
    std::string type;
    std::string codec;
    std::string name;
    std::string language;
    bool isDefault;
    bool operator==(const Track&) const = default;
};

void PrintTo(const Track& t, std::ostream* os) {
    *os << t.type << " " << t.codec << " '" << t.name << "' " << t.language
        << (t.isDefault ? " default" : "");
}

// The feature of the sample disc's playlist (title 2, the longest with video): its streams
// as ffmpeg encoded them and its two subpicture streams as PGS, under the playlist's labels
// and languages.
// Named by the playlist's descriptions (the video, which has none, by its own details: the
// sample disc's 640x360 progressive MPEG-2), the video in the TitleSet's language; the video
// and the first English audio track are the default ones.
const std::vector<Track> kFeatureTracks{
    {"video", "MPEG-1/2", "MPEG-2 360p", "eng", true},
    {"audio", "E-AC-3", "English", "eng", true},
    {"audio", "AC-3", "English Commentary", "eng", false},
    {"audio", "DTS", "French", "fre", false},
    {"audio", "PCM", "German", "ger", false},
    {"audio", "TrueHD", "Japanese", "jpn", false},
    {"subtitles", "HDMV PGS", "English", "eng", false},
    {"subtitles", "HDMV PGS", "French", "fre", false},
};

std::vector<Track> filmTracks(const nlohmann::json& film) {
    std::vector<Track> tracks;
    for (const auto& track : film["tracks"]) {
        const auto& properties = track["properties"];
        tracks.push_back({track["type"], track["codec"], properties.value("track_name", ""),
                          properties["language"], properties["default_track"]});
    }
    return tracks;
}

TEST_F(FilmTest, ADiscFolderBecomesItsLongestTitleWithEveryTrackNamedAndNoPiecesLeft) {
    REQUIRE_MKVMERGE();
    RecordingFilmFace face;
    FilmOptions options;
    options.source = disc().string();
    options.output = (out() / "new folder" / "feature.mkv").string();
    const FilmResult result = runFilmJob(options, face);
    ASSERT_TRUE(result.made);
    EXPECT_EQ(result.mkvmergeStatus, 0);

    const nlohmann::json film = identify(out() / "new folder" / "feature.mkv");
    const std::vector<Track> tracks = filmTracks(film);
    EXPECT_EQ(tracks, kFeatureTracks);
    EXPECT_EQ(film["container"]["properties"]["title"], "Quorvel Sample Disc");
    ASSERT_EQ(film["chapters"].size(), 1u);
    EXPECT_EQ(film["chapters"][0]["num_entries"], 3);
    EXPECT_EQ(test::folderContents(out()),
              (std::vector<std::string>{"new folder", "new folder/feature.mkv"}));
    EXPECT_NE(std::find_if(face.progressLines.begin(), face.progressLines.end(),
                           [](const std::string& line) { return line.starts_with("mkvmerge  "); }),
              face.progressLines.end());
    // One percentage over the demux and mkvmerge together, never going back.
    EXPECT_TRUE(std::is_sorted(face.percents.begin(), face.percents.end()));
    EXPECT_GE(face.percents.back(), 99);
    ASSERT_FALSE(face.logLines.empty());
    EXPECT_EQ(face.logLines.front(),
              "Title 2 \"Main Feature\", the longest title with video, 2 clips, 0:00:03");
    ASSERT_EQ(face.made.size(), 1u);
    EXPECT_EQ(face.made[0].title, 2);
    EXPECT_EQ(face.made[0].chapters, 3);
}

// Several titles in one run, each a film named after it, reported as JSON; a title that
// fails after others were made keeps those, and the status says it failed.
TEST_F(FilmTest, EveryTitleBecomesAFilmNamedAfterItAndTheReportSaysWhatWasMade) {
    REQUIRE_MKVMERGE();
    // The trailer's clip is a copy of the feature's first; the extras' clip is missing.
    fs::copy_file(disc() / "HVDVD_TS" / "FEATURE_1.EVO", disc() / "HVDVD_TS" / "TRAILER_1.EVO");
    const test::ToolRun run =
        test::runProcess(kCli,
                         {"film", disc().string(), "--title", "all", "-o",
                          (out() / "films").string() + "/", "--json"},
                         folder.path(), folder.path() / "film.out", folder.path() / "film.err");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("EXTRAS_1.EVO"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Title 1 \"Theatrical Trailer\", a title with video, 1 clip"),
              std::string::npos)
        << run.err;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    ASSERT_EQ(report["films"].size(), 2u) << run.out;
    const nlohmann::json& trailer = report["films"][0];
    EXPECT_EQ(trailer["title"], 1);
    EXPECT_EQ(trailer["name"], "Theatrical Trailer");
    EXPECT_EQ(trailer["file"], fs::absolute(out() / "films" / "Theatrical Trailer.mkv").string());
    EXPECT_EQ(trailer["chapters"], 1);
    EXPECT_EQ(trailer["tracks"], nlohmann::json::parse(R"([
                  {"box": "v0", "type": "video", "codec": "MPEG-2", "name": "MPEG-2 360p", "language": "eng",
                   "default": true, "forced": false},
                  {"box": "a00", "type": "audio", "codec": "DD+", "name": "English",
                   "language": "eng", "default": true, "forced": false}])"));
    EXPECT_EQ(report["films"][1]["name"], "Main Feature");
    EXPECT_EQ(report["films"][1]["tracks"].size(), kFeatureTracks.size());
    // mkvmerge reads back what the report says.
    EXPECT_EQ(filmTracks(identify(out() / "films" / "Theatrical Trailer.mkv")),
              (std::vector<Track>{kFeatureTracks[0], kFeatureTracks[1]}));
    EXPECT_EQ(test::folderContents(out()),
              (std::vector<std::string>{"films", "films/Main Feature.mkv",
                                        "films/Theatrical Trailer.mkv"}));
}

// Only the boxes chosen go into the film; with no English audio among them, the first audio
// track chosen is the default one.
TEST_F(FilmTest, TheStreamsChosenAreTheFilmsTracks) {
    REQUIRE_MKVMERGE();
    const fs::path film = out() / "chosen.mkv";
    const test::ToolRun run = test::runProcess(
        kCli, {"film", disc().string(), "--streams", "v0,a02,s01", "-o", film.string()},
        folder.path(), folder.path() / "film.out", folder.path() / "film.err");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<Track> expected{kFeatureTracks[0], kFeatureTracks[3], kFeatureTracks[7]};
    expected[1].isDefault = true;
    EXPECT_EQ(filmTracks(identify(film)), expected);
}

// A playlist in Latin-1 names the film's pieces in bytes no option file can hold: the film
// names them in UTF-8 and takes every track; a film whose own path is not UTF-8 is refused
// before any work.
TEST_F(FilmTest, PathsThatAreNotUtf8NeverReachTheOptionFile) {
    REQUIRE_MKVMERGE();
    const fs::path playlist = disc() / "ADV_OBJ" / "VPLST000.XPL";
    std::string text = test::readWholeFile(playlist);
    for (std::size_t at = text.find("\"French\""); at != std::string::npos;
         at = text.find("\"French\"", at)) {
        text.replace(at, 8,
                     "\"Fran\xE7"
                     "ais\"");
    }
    std::ofstream(playlist, std::ios::binary) << text;
    const fs::path film = out() / "latin.mkv";
    const test::ToolRun made =
        test::runProcess(kCli, {"film", disc().string(), "-o", film.string()}, folder.path(),
                         folder.path() / "film.out", folder.path() / "film.err");
    ASSERT_EQ(made.status, 0) << made.err;
    std::vector<Track> expected = kFeatureTracks;
    expected[3].name = expected[7].name = "Fran\xC3\xA7"
                                          "ais";
    EXPECT_EQ(filmTracks(identify(film)), expected);

    const fs::path refused = out() / "caf\xE9" / "film.mkv";
    const test::ToolRun run =
        test::runProcess(kCli, {"film", disc().string(), "-o", refused.string()}, folder.path(),
                         folder.path() / "film.out", folder.path() / "film.err");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("is not UTF-8"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(refused.string()), std::string::npos) << run.err;
    EXPECT_EQ(test::folderContents(out()), std::vector<std::string>{"latin.mkv"});
}

// Each mistake of the command line is named, exit 1, and nothing is written.
TEST_F(FilmTest, AChoiceTheDiscCannotMeetIsAnErrorBeforeAnythingIsWritten) {
    const struct {
        std::vector<std::string> words;
        std::string error;
    } cases[] = {
        {{"--title", "9"}, "the playlist has no title 9"},
        {{"--title", "2,2"}, "title 2 is asked for twice"},
        {{"--streams", ""}, "--streams names no stream box"},
        {{"--streams", "v0,a07"}, "title 2 has no stream in box a07"},
        {{"--title", "1,2", "-o", (fs::path("out") / "one.mkv").string()},
         "several films need a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<std::string> words{"film", disc().string()};
        words.insert(words.end(), c.words.begin(), c.words.end());
        if (std::find(words.begin(), words.end(), "-o") == words.end()) {
            words.insert(words.end(), {"-o", (out() / "f.mkv").string()});
        }
        const test::ToolRun run = test::runProcess(
            kCli, words, folder.path(), folder.path() / "film.out", folder.path() / "film.err");
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(out())) << c.error;
    }
}

// Without its conversion LPCM stays out of the film, said in a warning; subtitles without
// theirs are not written at all; no chapters without the choice.
TEST_F(FilmTest, TheChoicesLeaveOutLpcmSubtitlesAndChapters) {
    REQUIRE_MKVMERGE();
    RecordingFilmFace face;
    FilmOptions options;
    options.source = disc().string();
    options.output = (out() / "feature.mkv").string();
    options.lpcmAsWav = false;
    options.subtitlesAsPgs = false;
    options.chapters = false;
    ASSERT_TRUE(runFilmJob(options, face).made);

    const nlohmann::json film = identify(out() / "feature.mkv");
    const std::vector<Track> tracks = filmTracks(film);
    std::vector<Track> expected = kFeatureTracks;
    std::erase_if(expected, [](const Track& track) {
        return track.codec == "PCM" || track.type == "subtitles";
    });
    EXPECT_EQ(tracks, expected);
    EXPECT_TRUE(film["chapters"].empty());
    EXPECT_NE(std::find_if(face.warnings.begin(), face.warnings.end(),
                           [](const std::string& line) {
                               return line.find("LPCM.2ch.stream.03.German") != std::string::npos;
                           }),
              face.warnings.end());
    EXPECT_EQ(test::folderContents(out()), std::vector<std::string>{"feature.mkv"});
}

TEST_F(FilmTest, TheCommandLineKeepsThePiecesWithKeep) {
    REQUIRE_MKVMERGE();
    const fs::path evo = disc() / "HVDVD_TS" / "FEATURE_1.EVO";
    const test::ToolRun run = test::runProcess(
        kCli, {"film", evo.string(), "-o", (out() / "f.mkv").string(), "--keep", "--json"},
        folder.path(), folder.path() / "film.out", folder.path() / "film.err");
    ASSERT_EQ(run.status, 0) << run.err;
    // The title that plays the EVO file is the one the report names.
    const nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["films"][0]["title"], 2);
    EXPECT_EQ(report["films"][0]["name"], "Main Feature");
    const std::vector<std::string> kept = test::folderContents(out() / "f.parts-1");
    EXPECT_NE(std::find(kept.begin(), kept.end(), "film.json"), kept.end());
    EXPECT_NE(std::find(kept.begin(), kept.end(), "chapters.xml"), kept.end());
    EXPECT_NE(std::find(kept.begin(), kept.end(), "FEATURE_1_2.LPCM.2ch.stream.03.German.wav"),
              kept.end());
    // The EVO file's title is the feature: the same tracks as from the folder.
    EXPECT_EQ(identify(out() / "f.mkv")["tracks"].size(), kFeatureTracks.size());
}

// Each flag leaves out its part of the film, and only that.
TEST_F(FilmTest, TheCommandLineLeavesOutWhatItsFlagsSay) {
    REQUIRE_MKVMERGE();
    const struct {
        const char* flag;
        bool pcm;
        bool subtitles;
        bool chapters;
    } cases[] = {
        {"--no-wav", false, true, true},
        {"--no-pgs", true, false, true},
        {"--no-chapters", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        const fs::path film = out() / (std::string(c.flag + 2) + ".mkv");
        const test::ToolRun run =
            test::runProcess(kCli, {"film", disc().string(), "-o", film.string(), c.flag},
                             folder.path(), folder.path() / "film.out", folder.path() / "film.err");
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::json made = identify(film);
        std::vector<std::string> codecs;
        for (const auto& track : made["tracks"]) {
            codecs.push_back(track["codec"]);
        }
        const auto has = [&codecs](const std::string& codec) {
            return std::find(codecs.begin(), codecs.end(), codec) != codecs.end();
        };
        EXPECT_EQ(has("PCM"), c.pcm);
        EXPECT_EQ(has("HDMV PGS"), c.subtitles);
        EXPECT_TRUE(has("TrueHD"));
        EXPECT_EQ(made["chapters"].empty(), !c.chapters);
    }
}

TEST_F(FilmTest, WithoutMkvmergeOnThePathNothingIsWrittenAndTheErrorSaysHowToInstallIt) {
    test::TempFolder emptyPath;
    const char* saved = std::getenv("PATH");
    const std::string path = saved != nullptr ? saved : "";
    setenv("PATH", emptyPath.path().c_str(), 1);
    RecordingFilmFace face;
    FilmOptions options;
    options.source = disc().string();
    options.output = (out() / "feature.mkv").string();
    try {
        runFilmJob(options, face);
        ADD_FAILURE() << "no error";
    } catch (const FilmError& error) {
        EXPECT_NE(std::string(error.what()).find("apt-get install mkvtoolnix"), std::string::npos)
            << error.what();
    }
    setenv("PATH", path.c_str(), 1);
    EXPECT_FALSE(fs::exists(out()));
    EXPECT_TRUE(face.logLines.empty());
}

// Each audio stream's start less the video's, in ms, as ffprobe reads a file: by codec, PCM
// of any form as "pcm".
std::map<std::string, double> audioDelaysMs(const fs::path& file, const fs::path& folder) {
    const test::ToolRun run =
        test::runTool({"ffprobe", "-v", "error", "-show_entries",
                       "stream=codec_type,codec_name,start_time", "-of", "json", file.string()},
                      folder);
    EXPECT_EQ(run.status, 0) << run.out;
    const nlohmann::json streams = nlohmann::json::parse(run.out)["streams"];
    double video = 0;
    for (const auto& stream : streams) {
        if (stream["codec_type"] == "video") {
            video = std::stod(stream["start_time"].get<std::string>());
        }
    }
    std::map<std::string, double> delays;
    for (const auto& stream : streams) {
        if (stream["codec_type"] == "audio") {
            std::string codec = stream["codec_name"];
            if (codec.starts_with("pcm_")) {
                codec = "pcm";
            }
            delays[codec] = (std::stod(stream["start_time"].get<std::string>()) - video) * 1000;
        }
    }
    return delays;
}

// ffprobe reads the delays from the program stream itself. One of them is negative (DTS
// starts 32 ms before the video): mkvmerge cuts a track's frames that lie before the film's
// start, so that track starts with the video, still in step; it is expected at 0.
TEST_F(FilmTest, FfprobePlacesEachAudioTrackAtTheProgramStreamsDelay) {
    REQUIRE_MKVMERGE();
    QUORVEL_REQUIRE_TOOL("ffprobe");
    RecordingFilmFace face;
    FilmOptions options;
    options.source = disc().string();
    options.output = (out() / "feature.mkv").string();
    ASSERT_TRUE(runFilmJob(options, face).made);

    const std::map<std::string, double> stream =
        audioDelaysMs(disc() / "HVDVD_TS" / "FEATURE_1.EVO", folder.path());
    const std::map<std::string, double> film = audioDelaysMs(out() / "feature.mkv", folder.path());
    ASSERT_EQ(stream.size(), 5u);
    EXPECT_LT(stream.at("dts"), 0);
    for (const auto& [codec, delay] : stream) {
        ASSERT_EQ(film.count(codec), 1u) << codec;
        EXPECT_NEAR(film.at(codec), std::max(delay, 0.0), 1.0) << codec;
    }
}

// Ctrl-C as a terminal sends it, to the whole process group, while mkvmerge runs: the stand-in
// below lets the real mkvmerge make the film, then waits to be interrupted, so that the film
// is on disk but not finished when the key is pressed.
TEST_F(FilmTest, CtrlCMidwayLeavesNeitherTheFilmNorTheTemporaryFolder) {
    REQUIRE_MKVMERGE();
    const test::ToolRun which = test::runTool({"sh", "-c", "command -v mkvmerge"}, folder.path());
    ASSERT_EQ(which.status, 0);
    const std::string real = which.out.substr(0, which.out.find('\n'));
    const fs::path bin = folder.path() / "bin";
    const fs::path midway = folder.path() / "midway";
    fs::create_directories(bin);
    std::ofstream(bin / "mkvmerge")
        << "#!/bin/sh\n'" << real << "' \"$@\"\ntouch '" << midway.string() << "'\nexec sleep 60\n";
    fs::permissions(bin / "mkvmerge", fs::perms::owner_all);
    const std::string path = bin.string() + ":" + std::getenv("PATH");
    const std::string cli = kCli.string();
    const std::string source = disc().string();
    const std::string film = (out() / "feature.mkv").string();
    const std::string log = (folder.path() / "film.log").string();

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setpgid(0, 0);
        const int output = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(output, 1);
        dup2(output, 2);
        setenv("PATH", path.c_str(), 1);
        execl(cli.c_str(), cli.c_str(), "film", source.c_str(), "-o", film.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(pid, pid);
    // A bound, not a measure: the stand-in says when mkvmerge has run.
    for (int n = 0; n < 12000 && !fs::exists(midway); ++n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool reachedMidway = fs::exists(midway);
    EXPECT_TRUE(reachedMidway);
    EXPECT_TRUE(fs::exists(film));
    kill(-pid, reachedMidway ? SIGINT : SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(test::folderContents(out()), std::vector<std::string>{}) << test::readWholeFile(log);
}

// A cancel in either step leaves neither the film nor the temporary folder.
TEST_F(FilmTest, ACancelMidwayLeavesNothing) {
    REQUIRE_MKVMERGE();
    for (const char* step : {"Demux  ", "mkvmerge  "}) {
        SCOPED_TRACE(step);
        RecordingFilmFace face;
        face.cancelWhen = [step](const std::vector<std::string>& lines) {
            return !lines.empty() && lines.back().starts_with(step);
        };
        FilmOptions options;
        options.source = disc().string();
        options.output = (out() / "feature.mkv").string();
        const FilmResult result = runFilmJob(options, face);
        EXPECT_TRUE(result.cancelled);
        EXPECT_FALSE(result.made);
        EXPECT_EQ(test::folderContents(out()), std::vector<std::string>{});
    }
}

// mkvmerge silent for long, as while it writes a large film's cues: a cancel asked for in the
// silence ends the job long before the stand-in would end, and leaves nothing behind.
TEST_F(FilmTest, ACancelWhileMkvmergeIsSilentEndsTheJobPromptly) {
    const fs::path standIn = folder.path() / "mkvmerge";
    const fs::path film = out() / "feature.mkv";
    std::ofstream(standIn) << "#!/bin/sh\necho '#GUI#progress 5%'\ntouch '" << film.string()
                           << "'\nexec sleep 30\n";
    fs::permissions(standIn, fs::perms::owner_all);
    RecordingFilmFace face;
    int asks = 0;
    std::chrono::steady_clock::time_point silent;
    face.cancelWhen = [&](const std::vector<std::string>& lines) {
        if (lines.empty() || !lines.back().starts_with("mkvmerge  ") || !fs::exists(film)) {
            return false;
        }
        if (asks++ == 0) {
            silent = std::chrono::steady_clock::now();
        }
        return asks > 3;
    };
    FilmOptions options;
    options.source = disc().string();
    options.output = film.string();
    options.mkvmerge = standIn.string();
    const FilmResult result = runFilmJob(options, face);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.made);
    EXPECT_GT(asks, 3);
    // A bound, not a measure: the stand-in would have been silent for 30 s.
    EXPECT_LT(std::chrono::steady_clock::now() - silent, std::chrono::seconds(10));
    EXPECT_EQ(test::folderContents(out()), std::vector<std::string>{});
}

} // namespace
} // namespace quorvel
