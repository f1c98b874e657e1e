// What the Demux job says it wrote and what Read XPL says it found, and the exports made
// from them: part times, the seam check, the chapter file and the mkvmerge option file.
// Expected times are the time stamps the test muxer was told to write.
#include "tests/commands/RecordingFace.h"
#include "tests/support/TestDisc.h"

#include "commands/FilmExports.h"
#include "commands/FilmJob.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quorvel {
namespace {

using test::RecordingFace;
using testmux::Disc;
using testmux::Muxer;
using testmux::PesOptions;
using testmux::StreamRef;

// Runs the Demux job and the playlist reader on small generated discs and feeds their results to
// the exports. The muxer writes one or two EVO parts with known time stamps, runDemuxJob reads
// them through a RecordingFace, and the returned DemuxResult goes on to the time lines, the seam
// check and the mkvmerge plan. The playlist test needs no EVO file: it writes an XML text, reads
// it with readPlaylist and turns the result into chapter files. Expected values can be worked out
// by hand from the 90 kHz stamps passed to part.
constexpr StreamRef kVideo{0xE0};
constexpr StreamRef kDd{0xBD, 0x81};   // a01
constexpr StreamRef kLpcm{0xBD, 0xA3}; // a03
constexpr StreamRef kSub{0xBD, 0x20};  // s00

// One part: video at `video`, +3003, +6006; DD 30 ms after the video and again 3003 later;
// LPCM 100 ms after; a subpicture 1 s after.
Muxer part(std::uint64_t video, std::uint64_t dd) {
    // A tick is 1/90000 s, so the step of 3003 is one video frame of about 33.4 ms. A part's last
    // video stamp is its first plus 6006.
    Muxer mux;
    for (int i = 0; i < 3; ++i) {
        mux.packHeader();
        mux.pes(kVideo, 500, PesOptions().ptsAt(video + 3003u * static_cast<unsigned>(i)));
    }
    mux.pes(kDd, 300, PesOptions().ptsAt(dd));
    mux.pes(kDd, 300, PesOptions().ptsAt(dd + 3003));
    mux.pes(kLpcm, 400, PesOptions().ptsAt(video + 9000));
    mux.pes(kSub, 100, PesOptions().ptsAt(video + 90000));
    return mux;
}

class FilmExportsTest : public ::testing::Test {
protected:
    FilmExportsTest() : face(state) {
        EVOadj(disc.evo("FEATURE_1.EVO").string(), state.paths, PathSyntax::host());
        face.folder = disc.out().string();
        for (const BoxId box : {BoxId{StreamKind::Video, 0}, BoxId{StreamKind::Audio, 1},
                                BoxId{StreamKind::Audio, 3}, BoxId{StreamKind::Subpicture, 0}}) {
            face.checked.insert(box);
        }
    }

    // The _2 is there because the face has its continue option on by default. It stays in the name
    // even though both parts go into one file.
    std::string output(const std::string& caption, const std::string& extension) const {
        return (disc.out() / ("FEATURE_1_2." + caption + "." + extension)).string();
    }

    Disc disc;
    WorkingState state;
    RecordingFace face;
    const OutputChoice formats{.wav = true}; // LPCM as WAV
};

TEST_F(FilmExportsTest, TheJobSaysWhatItWroteAndTheTimesOfEachPart) {
    // The second part's DD starts two seconds after its first part ends: a seam.
    disc.write(disc.evo("FEATURE_1.EVO"), part(90000, 92700));
    disc.write(disc.evo("FEATURE_2.EVO"), part(99009, 279000));

    const DemuxResult result =
        runDemuxJob(state, disc.evo("FEATURE_1.EVO").string(), face, PathSyntax::host(),
                    OutputCreation::AtFirstPayload, formats);

    EXPECT_EQ(result.parts, (std::vector<std::string>{"FEATURE_1.EVO", "FEATURE_2.EVO"}));
    EXPECT_FALSE(result.cancelled);
    const struct {
        BoxId box;
        StreamType type;
        OutputFormat format;
        std::string caption;
        std::string extension;
        bool read;
        std::uint64_t firstPts;
        std::int64_t delayMs;
    } expected[] = {
        {{StreamKind::Video, 0},
         StreamType::Mpeg2Video,
         OutputFormat::Raw,
         "MPEG-2.stream.0",
         "v",
         true,
         90000,
         0},
        {{StreamKind::Audio, 1},
         StreamType::DD,
         OutputFormat::Raw,
         "DD.stream.01",
         "a",
         true,
         92700,
         30},
        {{StreamKind::Audio, 3},
         StreamType::Lpcm,
         OutputFormat::Wav,
         "LPCM.stream.03",
         "wav",
         true,
         99000,
         100},
        {{StreamKind::Subpicture, 0},
         StreamType::Subpicture,
         OutputFormat::Raw,
         "Subpicture.00",
         "s",
         false,
         180000,
         1000},
    };
    ASSERT_EQ(result.outputs.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const DemuxOutput& out = result.outputs[i];
        const auto& e = expected[i];
        EXPECT_EQ(out.box, e.box) << e.caption;
        EXPECT_EQ(out.type, e.type) << e.caption;
        EXPECT_EQ(out.format, e.format) << e.caption;
        EXPECT_EQ(out.caption, e.caption);
        EXPECT_EQ(out.fileName, output(e.caption, e.extension));
        EXPECT_EQ(face.announced[e.box], out.fileName);
        EXPECT_EQ(out.mkvmergeReads, e.read) << e.caption;
        ASSERT_EQ(out.parts.size(), 2u) << e.caption;
        EXPECT_EQ(out.parts[0].times.firstPts, e.firstPts) << e.caption;
        EXPECT_EQ(out.parts[0].delayToVideoMs, e.delayMs) << e.caption;
    }
    EXPECT_EQ(result.outputs[0].parts[1].times.firstPts, 99009u);
    EXPECT_EQ(result.outputs[0].parts[1].times.lastPts, 105015u);

    const std::vector<std::string> lines = partTimeLines(result);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "FEATURE_1.EVO:");
    EXPECT_EQ(lines[2], "  a01 DD.stream.01  start 0:00:01.030  delay 30 ms  length 0:00:00.0");
    EXPECT_EQ(lines[5], "FEATURE_2.EVO:");
    EXPECT_EQ(lines[6], "  v0 MPEG-2.stream.0  start 0:00:01.100  delay 0 ms  length 0:00:00.1");
    // The video follows on (99009 is one frame after 96006), so the second clip's picture
    // starts at 9009 ticks. Its DD, 179991 ticks after its picture, belongs at 189000; the
    // first part's two packets, 2700 + 3003 and one packet more, end at 8706: 180294 ticks
    // (2003 ms) later than joining them plays it. The LPCM's one packet has no length: its
    // second part (9000 after its picture, at 18009) is 9009 ticks after it.
    const std::string seam = " off at seam 1 (FEATURE_1.EVO \u2192 FEATURE_2.EVO): the joined file "
                             "plays FEATURE_2.EVO's part ";
    EXPECT_EQ(seamShiftWarnings(placeParts(result)),
              (std::vector<std::string>{"a01 DD.stream.01 is +2003 ms" + seam + "2003 ms early",
                                        "a03 LPCM.stream.03 is +100 ms" + seam + "100 ms early"}));

    PlaylistRead title;
    title.PlaylistTitle = "The Film";
    title.defaultLanguage = "fr";
    title.languages[{StreamKind::Audio, 1}] = "ger";
    title.languages[{StreamKind::Audio, 3}] = "fre";
    title.descriptions[{StreamKind::Audio, 1}] = "Deutsch &amp; mehr";
    const MkvmergePlan plan =
        mkvmergePlan(result, placeParts(result), title, "film.mkv", "", "film.json");
    EXPECT_EQ(plan.job.output, "film.mkv");
    EXPECT_EQ(plan.job.title, "The Film");
    EXPECT_TRUE(plan.job.chapters.empty());
    ASSERT_EQ(plan.job.inputs.size(), 3u);
    const auto absolute = [](const std::string& name) {
        return std::filesystem::absolute(name).string();
    };
    EXPECT_EQ(plan.job.inputs[0].parts.at(0).file, absolute(output("MPEG-2.stream.0", "v")));
    // No internal caption names a track: the playlist's description, else the stream's own
    // details, else nothing (the muxer's video has no sequence header). The video
    // is in the title's language; the default audio track is the first in it.
    EXPECT_EQ(plan.job.inputs[0].trackName, "");
    EXPECT_EQ(plan.job.inputs[0].language, "fre");
    EXPECT_EQ(plan.job.inputs[0].defaultTrack, true);
    EXPECT_EQ(plan.job.inputs[1].trackName, "Deutsch &amp; mehr");
    EXPECT_EQ(plan.job.inputs[1].language, "ger");
    EXPECT_EQ(plan.job.inputs[1].parts.at(0).syncMs, 30);
    EXPECT_EQ(plan.job.inputs[1].defaultTrack, false);
    EXPECT_EQ(plan.job.inputs[2].parts.at(0).file, absolute(output("LPCM.stream.03", "wav")));
    // Without a description, the stream's own details name it: the muxer's LPCM format byte.
    EXPECT_EQ(plan.job.inputs[2].trackName, "LPCM 2.0 16-bit");
    EXPECT_EQ(plan.job.inputs[2].parts.at(0).syncMs, 100);
    EXPECT_EQ(plan.job.inputs[2].defaultTrack, true);
    EXPECT_EQ(plan.warnings,
              std::vector<std::string>{"mkvmerge cannot read " + output("Subpicture.00", "s") +
                                       "; it is left out of film.json"});
}

// Exactly one default audio track: the first in the TitleSet's language, else the first;
// the video always, a subtitle never.
TEST(FilmTracks, OneDefaultAudioTrackInTheTitlesLanguage) {
    const struct {
        std::string defaultLanguage;
        std::vector<std::string> audioLanguages; // a00, a01, ...
        int defaultAudio;
    } cases[] = {
        {"de", {"eng", "ger", "ger"}, 1},
        {"de", {"eng", "fre"}, 0},
        {"", {"eng", "fre"}, 0},
        {"ja", {"", "jpn"}, 1},
    };
    for (const auto& c : cases) {
        PlaylistRead title;
        title.defaultLanguage = c.defaultLanguage;
        MkvmergeJob job;
        job.inputs.emplace_back();
        for (int n = 0; n < static_cast<int>(c.audioLanguages.size()); ++n) {
            const BoxId box{StreamKind::Audio, n};
            if (!c.audioLanguages[static_cast<std::size_t>(n)].empty()) {
                title.languages[box] = c.audioLanguages[static_cast<std::size_t>(n)];
            }
            job.inputs.emplace_back().box = box;
        }
        job.inputs.emplace_back().box = {StreamKind::Subpicture, 0};
        nameFilmTracks(job, title);
        EXPECT_EQ(job.inputs.front().defaultTrack, true);
        EXPECT_EQ(job.inputs.back().defaultTrack, false);
        for (int n = 0; n < static_cast<int>(c.audioLanguages.size()); ++n) {
            EXPECT_EQ(job.inputs[static_cast<std::size_t>(n) + 1].defaultTrack, n == c.defaultAudio)
                << c.defaultLanguage << " a0" << n;
        }
    }
}

TEST_F(FilmExportsTest, ACancelledJobNamesThePartsItRead) {
    disc.write(disc.evo("FEATURE_1.EVO"), part(90000, 92700));
    disc.write(disc.evo("FEATURE_2.EVO"), part(99009, 99009));
    face.onPassEnd = [this](int) { face.cancel(); };
    const DemuxResult result = runDemuxJob(state, disc.evo("FEATURE_1.EVO").string(), face,
                                           PathSyntax::host(), OutputCreation::BeforePass, formats);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.parts, std::vector<std::string>{"FEATURE_1.EVO"});
    ASSERT_EQ(result.outputs.size(), 4u);
    EXPECT_EQ(result.outputs[0].parts.size(), 1u);
    // Created before the pass, from Read EVO's catalogue (none here): the raw payload.
    EXPECT_EQ(result.outputs[2].format, OutputFormat::Raw);
    EXPECT_EQ(result.outputs[2].type, StreamType::Lpcm); // learnt from the pass
    EXPECT_TRUE(seamShiftWarnings(placeParts(result)).empty());
}

// Each output's notes say how much it holds: the raw payload in bytes (as many as reached
// its file), a PGS file in display sets. The subpicture packets of part() hold the test
// pattern, no unit that can be read: its PGS file holds none, and the option file leaves it
// out with a warning naming the stream, beside the raw LPCM, which mkvmerge cannot read.
TEST_F(FilmExportsTest, AnOutputThatHoldsNothingIsLeftOutOfTheOptionFile) {
    disc.write(disc.evo("FEATURE_1.EVO"), part(90000, 92700));
    face.continueOption = false;
    const DemuxResult result =
        runDemuxJob(state, disc.evo("FEATURE_1.EVO").string(), face, PathSyntax::host(),
                    OutputCreation::AtFirstPayload, OutputChoice{.pgs = true});
    ASSERT_EQ(result.outputs.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        const DemuxOutput& raw = result.outputs[i];
        EXPECT_EQ(raw.notes.written, face.written[raw.fileName].size()) << raw.caption;
        EXPECT_GT(face.written[raw.fileName].size(), 0u) << raw.caption;
        EXPECT_EQ(raw.notes.measure, "byte");
    }
    const DemuxOutput& sub = result.outputs[3];
    ASSERT_EQ(sub.format, OutputFormat::Pgs);
    EXPECT_EQ(sub.notes.written, 0u);
    EXPECT_EQ(sub.notes.measure, "display set");

    const MkvmergePlan plan =
        mkvmergePlan(result, placeParts(result), PlaylistRead{}, "film.mkv", "", "film.json");
    ASSERT_EQ(plan.job.inputs.size(), 2u);
    EXPECT_EQ(plan.job.inputs[0].parts.at(0).file,
              std::filesystem::absolute(result.outputs[0].fileName));
    EXPECT_EQ(plan.job.inputs[1].parts.at(0).file,
              std::filesystem::absolute(result.outputs[1].fileName));
    EXPECT_EQ(plan.warnings,
              (std::vector<std::string>{"mkvmerge cannot read " + result.outputs[2].fileName +
                                            "; it is left out of film.json",
                                        "s00 Subpicture.00 yields no display set: " + sub.fileName +
                                            " is left out of film.json"}));
}

// Whatever its format, an output whose writer counted nothing is left out, and one whose
// writer counted nothing at all (no count) is kept.
TEST(MkvmergePlan, EveryEmptyOutputIsLeftOutWithItsStream) {
    const struct {
        BoxId box;
        OutputFormat format;
        std::optional<std::uint64_t> written;
        const char* measure;
        const char* warning; // none: kept
    } cases[] = {
        {{StreamKind::Video, 0}, OutputFormat::Raw, 5000, "byte", nullptr},
        {{StreamKind::Audio, 0},
         OutputFormat::Raw,
         0,
         "byte",
         "a00 caption yields no byte: file is left out of film.json"},
        {{StreamKind::Audio, 3},
         OutputFormat::Wav,
         0,
         "sample",
         "a03 caption yields no sample: file is left out of film.json"},
        {{StreamKind::Audio, 4}, OutputFormat::Wav, 48000, "sample", nullptr},
        {{StreamKind::Subpicture, 1},
         OutputFormat::Pgs,
         0,
         "display set",
         "s01 caption yields no display set: file is left out of film.json"},
        {{StreamKind::Subpicture, 2}, OutputFormat::Pgs, 1, "display set", nullptr},
        {{StreamKind::Audio, 5}, OutputFormat::Raw, std::nullopt, "", nullptr},
    };
    for (const auto& c : cases) {
        DemuxResult result;
        DemuxOutput output;
        output.box = c.box;
        output.format = c.format;
        output.caption = "caption";
        output.fileName = "file";
        output.mkvmergeReads = true;
        output.notes.written = c.written;
        output.notes.measure = c.measure;
        result.outputs.push_back(output);
        const MkvmergePlan plan =
            mkvmergePlan(result, placeParts(result), PlaylistRead{}, "film.mkv", "", "film.json");
        EXPECT_EQ(plan.job.inputs.size(), c.warning != nullptr ? 0u : 1u) << boxName(c.box);
        EXPECT_EQ(plan.warnings, c.warning != nullptr ? std::vector<std::string>{c.warning}
                                                      : std::vector<std::string>{})
            << boxName(c.box);
    }
}

TEST_F(FilmExportsTest, ReadXplSaysWhatTheExportsNeed) {
    testmux::writeText(disc.playlist(), R"(<?xml version="1.0" encoding="UTF-8"?>
<Playlist displayName="Film &amp; Co">
  <MediaAttributeList>
    <VideoAttributeItem index="1" codec="VC-1"/>
    <AudioAttributeItem index="1" codec="DD+" channels="6"/>
  </MediaAttributeList>
  <TitleSet timeBase="50fps" defaultLanguage="de">
    <Title id="Feature" displayName="The Feature" titleDuration="01:30:00:00">
      <PrimaryAudioVideoClip src="file:///dvddisc/HVDVD_TS/FEATURE_1.MAP">
        <Video track="1" mediaAttr="1"/>
        <Audio track="1" streamNumber="2" mediaAttr="1" description="English" langcode="en:00"/>
        <Audio track="2" streamNumber="3" mediaAttr="1" description="Notes"/>
      </PrimaryAudioVideoClip>
      <ChapterList>
        <Chapter titleTimeBegin="00:00:00:00" displayName="Opening"/>
        <Chapter titleTimeBegin="00:12:30:25" displayName="Middle"/>
      </ChapterList>
    </Title>
  </TitleSet>
</Playlist>
)");
    AttrLabels labels;
    RecordingSink sink;
    const PlaylistRead read = readPlaylist(state, disc.playlist().string(), labels, sink);

    ASSERT_TRUE(read.titleFound);
    EXPECT_EQ(read.PlaylistTitle, "Film &amp; Co");
    EXPECT_EQ(read.timeBase, "50fps");
    EXPECT_EQ(read.defaultLanguage, "de");
    EXPECT_EQ(read.labels,
              (std::map<BoxId, std::string>{{{StreamKind::Video, 0}, "VC-1.stream.0"},
                                            {{StreamKind::Audio, 1}, "DD+.6ch.stream.01.English"},
                                            {{StreamKind::Audio, 2}, "DD+.6ch.stream.02.Notes"}}));
    EXPECT_EQ(read.languages, (std::map<BoxId, std::string>{{{StreamKind::Audio, 1}, "eng"}}));
    EXPECT_EQ(read.descriptions, (std::map<BoxId, std::string>{{{StreamKind::Audio, 1}, "English"},
                                                               {{StreamKind::Audio, 2}, "Notes"}}));
    EXPECT_EQ(read.titleLines.back().text, "</Title>");

    // 25 frames at 50 per second: half a second.
    EXPECT_EQ(chapterFileText(read, playlistChapters(read), ChapterFormat::Ogm),
              "CHAPTER01=00:00:00.000\nCHAPTER01NAME=Opening\n"
              "CHAPTER02=00:12:30.500\nCHAPTER02NAME=Middle\n");
    EXPECT_NE(chapterFileText(read, playlistChapters(read), ChapterFormat::MatroskaXml)
                  .find("<ChapterLanguage>ger</ChapterLanguage>"),
              std::string::npos);
    const std::string file = (disc.out() / "chapters.txt").string();
    EXPECT_TRUE(writeChapterFile(read, file, ChapterFormat::Ogm));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(
        writeChapterFile(PlaylistRead{}, (disc.out() / "none.txt").string(), ChapterFormat::Ogm));
    EXPECT_FALSE(std::filesystem::exists(disc.out() / "none.txt"));
}

// Which titles a film run makes, and the mistakes it refuses before any work.
TEST(FilmTitles, TheTitlesAskedForOrTheLongestWithVideo) {
    const auto title = [](std::int32_t number, const char* duration, bool hasVideo) {
        Title made{};
        made.number = number;
        made.duration = duration;
        made.timeBase = "60fps";
        made.hasVideo = hasVideo;
        return made;
    };
    const std::vector<Title> titles{title(1, "00:01:00:00", true), title(2, "01:40:00:00", true),
                                    title(3, "02:00:00:00", false), title(4, "00:20:00:00", true)};
    const auto numbers = [&titles](FilmOptions options) {
        std::vector<std::int32_t> made;
        for (const FilmTitle& chosen : filmTitles(titles, options)) {
            made.push_back(chosen.title->number);
        }
        return made;
    };
    FilmOptions options;
    EXPECT_EQ(numbers(options), std::vector<std::int32_t>{2}); // 3 is longer, without video
    options.titles = {4, 1};
    EXPECT_EQ(numbers(options), (std::vector<std::int32_t>{4, 1}));
    options.titles.clear();
    options.allTitles = true;
    EXPECT_EQ(numbers(options), (std::vector<std::int32_t>{1, 2, 4}));

    const struct {
        std::vector<std::int32_t> asked;
        std::string error;
    } refused[] = {
        {{9}, "the playlist has no title 9"},
        {{1, 1}, "title 1 is asked for twice"},
        {{3}, "title 3 has no video to make a film of"},
    };
    for (const auto& c : refused) {
        FilmOptions asked;
        asked.titles = c.asked;
        try {
            filmTitles(titles, asked);
            ADD_FAILURE() << c.error;
        } catch (const FilmError& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
    }
    std::vector<std::string> taken;
    EXPECT_EQ(filmFileName("Main: Feature", "Title_2", taken), "Main_ Feature.mkv");
    EXPECT_EQ(filmFileName("Main: Feature", "Title_3", taken), "Main_ Feature (2).mkv");
    EXPECT_EQ(filmFileName("", "Title_4", taken), "Title_4.mkv");
    EXPECT_EQ(filmFileName("Tom &amp; Jerry", "Title_5", taken), "Tom & Jerry.mkv");
}

} // namespace
} // namespace quorvel
