// The core commands over a recording face: the Demux job (continuation, Cancel, errors, when
// outputs are created and how they are named), Read EVO and Read XPL. Expected payloads come
// from the test muxer.
#include "tests/commands/RecordingFace.h"
#include "tests/support/TestDisc.h"
#include "tests/support/TestPlaylist.h"

#include "commands/ReadEvo.h"
#include "commands/ReadXpl.h"
#include "playlist/XmlAttribute.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quorvel {
namespace {

using test::RecordingFace;
namespace fs = std::filesystem;
using testmux::Disc;
using testmux::joined;
using testmux::Muxer;
using testmux::Slot;
using testmux::SlotKind;

// Both where a test cancels a pass and the end it gives to Muxer::expect, so the payload asked for
// stops where the job was told to stop. A change here moves both together.
constexpr std::uint64_t kFirstBlock = 65536;

// Argument-dependent lookup searches only std for these vectors, so the tests find this operator
// because they sit in the same namespace. It lets an expected output be written as first file plus
// second file.
std::vector<std::uint8_t> operator+(const std::vector<std::uint8_t>& a,
                                    const std::vector<std::uint8_t>& b) {
    return joined(a, b);
}

// Compares whole lines, so a log line that merely contains the text does not count.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Asks for the slot behind each stream box; a null slot is an empty one. The job tests call it
// after a normal end, a cancel and an error alike, since none of them may leave an output behind.
bool slotsEmpty(const OutputSlots& slots) {
    for (const BoxId& box : streamBoxes()) {
        if (slots.slot(box.kind, box.box) != nullptr) {
            return false;
        }
    }
    return true;
}

// A job over FEATURE_1.EVO of a disc, with the face's output folder on the disc.
class JobTest : public ::testing::Test {
protected:
    // The paths are derived before the test body writes its files. A test that replaces state
    // loses them and has to call EVOadj again.
    JobTest() : face(state) {
        EVOadj(disc.evo("FEATURE_1.EVO").string(), state.paths, PathSyntax::host());
        face.folder = disc.out().string();
    }

    // Works on the fixture's own state, so whatever one run leaves there is what the next run
    // starts from unless the test assigns a new WorkingState.
    void run(OutputCreation creation) {
        runDemuxJob(state, disc.evo("FEATURE_1.EVO").string(), face, PathSyntax::host(), creation);
    }

    // Builds the key under which the face records an output: stem FEATURE_1_2, caption picture and
    // extension v give FEATURE_1_2.picture.v in the disc's output folder.
    std::string output(const std::string& stem, const std::string& caption,
                       const std::string& extension) const {
        return (disc.out() / (stem + "." + caption + "." + extension)).string();
    }

    // The order of these members matters: face is constructed from state, so state has to be
    // declared before it.
    Disc disc;
    WorkingState state;
    RecordingFace face;
};

const OutputCreation kCreations[] = {OutputCreation::BeforePass, OutputCreation::AtFirstPayload};

// Stays means no change to what the case began with, so "second file missing" uses it too: the
// file is absent at the start and still absent when the first pass ends.
enum class SecondFile { Stays, Vanishes, Appears }; // at the end of the first pass
// The two cancels inside a pass are made from onBlock at kFirstBlock, the one between passes from
// onPassEnd of pass 1.
enum class Cancel { None, InFirstPass, BetweenPasses, InSecondPass };

// Two decisions are taken at different times. The stem is settled at the start: FEATURE_1_2 if the
// option is on and the second file is there. Whether to go on is settled when the first pass ends,
// from the option, the file and Cancel as they are then. So a file that vanishes leaves the name
// FEATURE_1_2 on one file's data, and one that appears is appended under FEATURE_1.
TEST_F(JobTest, ContinuationAndCancelDecideWhatIsWritten) {
    struct Case {
        const char* name;
        bool option;
        bool secondAtStart;
        SecondFile change;
        Cancel cancel;
        bool optionOffAfterFirstPass;
        const char* stem;
        bool secondPass;
        // Where each pass is expected to stop: kWholeStream without a cancel, kFirstBlock with one
        // inside the pass. secondEnd is read only when secondPass is true; the zeros in the other
        // rows are fillers.
        std::uint64_t firstEnd;
        std::uint64_t secondEnd;
    };
    constexpr auto whole = testmux::kWholeStream;
    const Case cases[] = {
        {"continues", true, true, SecondFile::Stays, Cancel::None, false, "FEATURE_1_2", true,
         whole, whole},
        {"option off", false, true, SecondFile::Stays, Cancel::None, false, "FEATURE_1", false,
         whole, 0},
        {"option off after the first pass", true, true, SecondFile::Stays, Cancel::None, true,
         "FEATURE_1_2", false, whole, 0},
        {"second file missing", true, false, SecondFile::Stays, Cancel::None, false, "FEATURE_1",
         false, whole, 0},
        {"second file vanishes", true, true, SecondFile::Vanishes, Cancel::None, false,
         "FEATURE_1_2", false, whole, 0},
        {"second file appears", true, false, SecondFile::Appears, Cancel::None, false, "FEATURE_1",
         true, whole, whole},
        {"second file appears, option off", false, false, SecondFile::Appears, Cancel::None, false,
         "FEATURE_1", false, whole, 0},
        {"cancel in the first pass", true, true, SecondFile::Stays, Cancel::InFirstPass, false,
         "FEATURE_1_2", false, kFirstBlock, 0},
        {"cancel after the first pass", true, true, SecondFile::Stays, Cancel::BetweenPasses, false,
         "FEATURE_1_2", false, whole, 0},
        {"cancel in the second pass", true, true, SecondFile::Stays, Cancel::InSecondPass, false,
         "FEATURE_1_2", true, whole, kFirstBlock},
    };
    const Muxer first = testmux::makeFeature(11, 40);
    const Muxer second = testmux::makeFeature(12, 36);
    disc.write(disc.evo("FEATURE_1.EVO"), first);
    // The muxer's slots and the face's boxes below name the same two streams, video 1 and audio 3,
    // and have to be changed together.
    const Slot video{SlotKind::Video, 1};
    const Slot audio{SlotKind::Audio, 3};
    face.checked = {{StreamKind::Video, 1}, {StreamKind::Audio, 3}};
    // With captions set, both creation modes give an output the same name, so one stem per case is
    // enough for both.
    face.captions = {{{StreamKind::Video, 1}, "picture"}, {{StreamKind::Audio, 3}, "sound"}};

    for (const OutputCreation creation : kCreations) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (creation == OutputCreation::BeforePass ? ", before" : ", lazily"));
            // An earlier case may have left or created the second file. Removing a file that is
            // not there is no error, so this works for the first case too.
            fs::remove(disc.evo("FEATURE_2.EVO"));
            if (c.secondAtStart) {
                disc.write(disc.evo("FEATURE_2.EVO"), second);
            }
            face.continueOption = c.option;
            face.lines.clear();
            face.written.clear();
            face.pass = 0;
            face.onBlock = [&](int pass, std::int64_t position) {
                // Passes count from 1, so 0 matches none of them and stands for a case without a
                // cancel inside a pass.
                const int cancelPass = c.cancel == Cancel::InFirstPass    ? 1
                                       : c.cancel == Cancel::InSecondPass ? 2
                                                                          : 0;
                // Tests for equality, so the cancel depends on a block being reported at exactly
                // kFirstBlock.
                if (pass == cancelPass && position == static_cast<std::int64_t>(kFirstBlock)) {
                    face.cancel();
                }
            };
            // Runs after the first file has been read and before the job decides whether to
            // continue, which is the moment the cases want to disturb. The end of the second pass
            // is ignored.
            face.onPassEnd = [&](int pass) {
                if (pass != 1) {
                    return;
                }
                if (c.change == SecondFile::Vanishes) {
                    fs::remove(disc.evo("FEATURE_2.EVO"));
                } else if (c.change == SecondFile::Appears) {
                    disc.write(disc.evo("FEATURE_2.EVO"), second);
                }
                if (c.cancel == Cancel::BetweenPasses) {
                    face.cancel();
                }
                // This changes the face itself, which is why each case sets continueOption again
                // before its run.
                if (c.optionOffAfterFirstPass) {
                    face.continueOption = false;
                }
            };
            // Assigns to the existing object, since face was built over it, and then restores the
            // paths that the assignment wiped.
            state = WorkingState{};
            EVOadj(disc.evo("FEATURE_1.EVO").string(), state.paths, PathSyntax::host());

            run(creation);

            // The second file's payload goes into the same output straight after the first's. For
            // "cancel in the second pass" that is all of the first file's stream followed by the
            // second's up to 65536.
            const auto expectedFor = [&](Slot slot) {
                const auto one = first.expect(c.firstEnd).output(slot);
                return c.secondPass ? one + second.expect(c.secondEnd).output(slot) : one;
            };
            // Counted before the lookups below, because operator[] adds an entry for a name that
            // is missing and would spoil the count.
            EXPECT_EQ(face.written.size(), 2u);
            EXPECT_EQ(face.written[output(c.stem, "picture", "v")], expectedFor(video));
            EXPECT_EQ(face.written[output(c.stem, "sound", "a")], expectedFor(audio));
            EXPECT_EQ(contains(face.lines, "Continue on FEATURE_2.EVO"), c.secondPass);
            EXPECT_EQ(state.SourceStream, nullptr);
            EXPECT_TRUE(slotsEmpty(state.slots));
        }
    }
}

// The first file holds video 0 and audio 0, the second video 0 and audio 2; no file holds a
// subpicture.
TEST_F(JobTest, OutputsAreCreatedBeforeThePassOrAtTheirFirstPayload) {
    // 0xE0 is the MPEG id of the first video stream and 0xBD that of private stream 1, where a
    // further byte tells the substreams apart. 0xC2 in the second file is the one that comes out
    // as DD+.stream.02.
    const Muxer first = testmux::makeFeature(21, 40, {{{0xE0}, {}}, {{0xBD, 0x80}, {}}});
    const Muxer second = testmux::makeFeature(22, 40, {{{0xE0}, {}}, {{0xBD, 0xC2}, {}}});
    disc.write(disc.evo("FEATURE_1.EVO"), first);
    disc.write(disc.evo("FEATURE_2.EVO"), second);
    const BoxId v0{StreamKind::Video, 0};
    const BoxId a00{StreamKind::Audio, 0};
    const BoxId a02{StreamKind::Audio, 2};
    const BoxId s00{StreamKind::Subpicture, 0};
    // The subpicture box is checked although nothing will fill it. It separates the two modes: an
    // output made before the pass exists and stays empty, while one made at its first payload
    // never comes into being.
    face.checked = {v0, a00, a02, s00};
    const std::string stem = "FEATURE_1_2";
    const auto creating = [&](const std::string& caption, const std::string& extension) {
        return "Creating " + output(stem, caption, extension);
    };
    const std::string header = first.expect().systemHeaderLine;
    // An empty header line would make the log comparisons below say nothing about where the header
    // stands.
    ASSERT_FALSE(header.empty());

    // Before the pass, every box that writes, in processing order, under the captions its
    // box shows.
    face.captions = {{v0, "V"}, {a00, "English"}, {a02, "French"}, {s00, "Subs"}};
    run(OutputCreation::BeforePass);
    EXPECT_EQ(face.created,
              (std::vector<std::string>{output(stem, "V", "v"), output(stem, "English", "a"),
                                        output(stem, "French", "a"), output(stem, "Subs", "s")}));
    // All four creations come before the first header line, French included, though its payload is
    // only in the second file. The header is logged once per pass.
    EXPECT_EQ(face.lines, (std::vector<std::string>{
                              "Opening file FEATURE_1.EVO", "File size: 0 Mbytes.",
                              creating("V", "v"), creating("English", "a"), creating("French", "a"),
                              creating("Subs", "s"), header, "Continue on FEATURE_2.EVO", header}));
    // Two statuses for two passes: going on to the second file announces no new one.
    EXPECT_EQ(face.statuses, (std::vector<std::string>{"Opening", "Writing stream(s)"}));
    EXPECT_EQ(face.written[output(stem, "French", "a")],
              second.expect().output({SlotKind::Audio, 2}));
    EXPECT_EQ(face.written[output(stem, "Subs", "s")], std::vector<std::uint8_t>{});

    // At the first payload: only streams the files hold, in the order their payload comes,
    // named by the caption shown or else by the stream the pass found.
    state = WorkingState{};
    EVOadj(disc.evo("FEATURE_1.EVO").string(), state.paths, PathSyntax::host());
    // Resetting state does not touch the face, so these are still the outputs announced by the run
    // before the pass. They have to be checked before the clearing below.
    EXPECT_EQ(face.announced.size(), 4u);
    EXPECT_EQ(face.announced[s00], output(stem, "Subs", "s"));
    face.lines.clear();
    face.statuses.clear();
    face.created.clear();
    face.announced.clear();
    face.written.clear();
    // Only audio 0 keeps a caption, so the other two outputs must fall back on the names of the
    // streams found.
    face.captions = {{a00, "English"}};
    run(OutputCreation::AtFirstPayload);
    const std::string video = output(stem, "MPEG-2.stream.0", "v");
    const std::string english = output(stem, "English", "a");
    const std::string french = output(stem, "DD+.stream.02", "a");
    EXPECT_EQ(face.created, (std::vector<std::string>{video, english, french}));
    EXPECT_EQ(face.announced,
              (std::map<BoxId, std::string>{{v0, video}, {a00, english}, {a02, french}}));
    // Here the header comes before any creation, and French is created only after the second
    // file's header, when its first payload arrives.
    EXPECT_EQ(face.lines, (std::vector<std::string>{
                              "Opening file FEATURE_1.EVO", "File size: 0 Mbytes.", header,
                              "Creating " + video, "Creating " + english,
                              "Continue on FEATURE_2.EVO", header, "Creating " + french}));
    EXPECT_EQ(face.statuses, (std::vector<std::string>{"Opening", "Writing stream(s)"}));
    const Slot v{SlotKind::Video, 0};
    // The video output is created once, in the first pass, and stays open for the second file's
    // payload.
    EXPECT_EQ(face.written[video], first.expect().output(v) + second.expect().output(v));
    EXPECT_EQ(face.written[english], first.expect().output({SlotKind::Audio, 0}));
    EXPECT_EQ(face.written[french], second.expect().output({SlotKind::Audio, 2}));
}

// The failure always strikes the audio output, which comes after the video one. A video output is
// therefore already open when the error is thrown, and the job has to close it on the way out.
TEST_F(JobTest, ErrorsEndTheJobWithEverythingClosed) {
    struct Case {
        const char* name;
        OutputCreation creation;
        bool failsAtCreation; // else at the first write
        std::vector<std::string> created;
        // Shows how far the job got: a creation that fails before the pass leaves "Opening", while
        // the other three cases fail when "Writing stream(s)" has already been set.
        const char* lastStatus;
        const char* error;
    };
    const std::string video = output("FEATURE_1", "V", "v");
    const std::string audio = output("FEATURE_1", "A", "a");
    const Case cases[] = {
        {"creation, before",
         OutputCreation::BeforePass,
         true,
         {video},
         "Opening",
         "Cannot create file"},
        {"creation, lazily",
         OutputCreation::AtFirstPayload,
         true,
         {video},
         "Writing stream(s)",
         "Cannot create file"},
        {"write, before",
         OutputCreation::BeforePass,
         false,
         {video, audio},
         "Writing stream(s)",
         "Stream write error"},
        {"write, lazily",
         OutputCreation::AtFirstPayload,
         false,
         {video, audio},
         "Writing stream(s)",
         "Stream write error"},
    };
    disc.write(disc.evo("FEATURE_1.EVO"), testmux::makeFeature(31, 40));
    disc.write(disc.evo("FEATURE_2.EVO"), testmux::makeFeature(32, 40));
    face.checked = {{StreamKind::Video, 0}, {StreamKind::Audio, 0}};
    face.captions = {{{StreamKind::Video, 0}, "V"}, {{StreamKind::Audio, 0}, "A"}};
    // With the option off the stem stays FEATURE_1, as the two names above assume, even though a
    // second file exists.
    face.continueOption = false;

    // State is not reset between the cases, so each run also shows that a job can start from what
    // a failed one left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        face.created.clear();
        face.statuses.clear();
        // Left uncleared, the audio output's failing creation would carry over and stop the write
        // cases before their first write.
        face.failingCreations.clear();
        face.failingWrites.clear();
        (c.failsAtCreation ? face.failingCreations : face.failingWrites).insert(audio);
        try {
            run(c.creation);
            ADD_FAILURE() << "the job ended normally";
        } catch (const FileError& error) {
            // rfind with position 0 finds the text only at the very start, so this checks how the
            // message begins and leaves the rest of it open.
            EXPECT_EQ(std::string(error.what()).rfind(c.error, 0), 0u) << error.what();
        }
        EXPECT_EQ(face.created, c.created);
        EXPECT_EQ(face.statuses.back(), c.lastStatus);
        EXPECT_EQ(state.SourceStream, nullptr);
        EXPECT_TRUE(slotsEmpty(state.slots));
    }
}

TEST_F(JobTest, ReadEvoLogsTheFileAndWhatItFinds) {
    const Muxer mux = testmux::makeFeature(41, 40);
    disc.write(disc.evo("FEATURE_1.EVO"), mux);
    struct Case {
        const char* name;
        std::uint64_t end; // where a Cancel stops the pass
    };
    const Case cases[] = {{"whole file", testmux::kWholeStream}, {"cancelled", kFirstBlock}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        face.lines.clear();
        face.statuses.clear();
        face.onBlock = [&](int, std::int64_t position) {
            if (static_cast<std::uint64_t>(position) >= c.end) {
                face.cancel();
            }
        };
        // The cancelled case scans with the state the whole-file case has filled, so its catalogue
        // is compared after a rescan, not after a fresh start.
        scanSource(state, disc.evo("FEATURE_1.EVO").string(), face);
        const testmux::Expected expected = mux.expect(c.end);
        std::vector<std::string> lines{"Opening file FEATURE_1.EVO", "File size: 0 Mbytes."};
        for (const std::string& line : expected.detectLog()) {
            lines.push_back(line);
        }
        // The whole log is compared, so a cancelled scan may add no line of its own; it lists just
        // what was found up to the cancel.
        EXPECT_EQ(face.lines, lines);
        EXPECT_EQ(face.statuses, (std::vector<std::string>{"Opening", "Reading"}));
        EXPECT_EQ(state.catalogue.AudioStreams, expected.audioStreams);
        EXPECT_EQ(state.SourceStream, nullptr);
    }

    face.lines.clear();
    face.statuses.clear();
    fs::remove(disc.evo("FEATURE_1.EVO"));
    // The opening line and status come before the attempt to open, so they remain when it fails.
    // The size line and "Reading" are never reached.
    EXPECT_THROW(scanSource(state, disc.evo("FEATURE_1.EVO").string(), face), FileError);
    EXPECT_EQ(face.lines, std::vector<std::string>{"Opening file FEATURE_1.EVO"});
    EXPECT_EQ(face.statuses, std::vector<std::string>{"Opening"});
}

// A face that also notes whether the playlist was still open when the title stage spoke, and
// keeps the whole playlist's lines.
class PlaylistFace final : public RecordingSink {
public:
    explicit PlaylistFace(const WorkingState& state) : state_(state) {}
    void setBox(StreamKind kind, int box, const std::string& label, bool setHint) override {
        // Once true it stays true, so a single box set while the playlist was open is enough to be
        // noticed at the end.
        openDuringTitleStage = openDuringTitleStage || state_.SourceStream != nullptr;
        RecordingSink::setBox(kind, box, label, setHint);
    }
    void playlistRead(const std::vector<TagLine>& lines) override {
        wholeLines = lines;
        // Notes how many boxes had been set when the whole playlist arrived. Zero is also the
        // starting value, so it means something only together with a non-empty wholeLines.
        boxesBeforeWholeLines = boxes.size();
    }
    bool openDuringTitleStage = false;
    std::vector<TagLine> wholeLines;
    std::size_t boxesBeforeWholeLines = 0;

private:
    // A reference, so that setBox sees the stream as it is at that moment. The state has to
    // outlive the face.
    const WorkingState& state_;
};

TEST_F(JobTest, ReadXplReadsClosesAndListsTheTitleOfTheEvoFile) {
    testmux::writeText(disc.playlist(), testmux::kTwoTitlePlaylist);
    const std::size_t size = std::strlen(testmux::kTwoTitlePlaylist);
    AttrLabels labels;
    PlaylistFace sink(state);

    // The title is picked by state.paths.EvoStem, which the fixture took from the path of
    // FEATURE_1.EVO. This test writes only the playlist, not that file.
    const PlaylistRead read = readPlaylist(state, disc.playlist().string(), labels, sink);

    EXPECT_TRUE(read.titleFound);
    EXPECT_EQ(read.PlaylistTitle, "Sample Disc");
    ASSERT_GE(sink.logLines.size(), 2u);
    EXPECT_EQ(sink.logLines[0], "Open VPLST000.XPL");
    EXPECT_EQ(sink.logLines[1], "Filesize: " + std::to_string(size) + " bytes");
    EXPECT_TRUE(contains(sink.logLines, "DD+.6ch.stream.02.English found!"));
    // Exactly one progress text is expected, with the count already at the full size.
    EXPECT_EQ(sink.progressTexts, std::vector<std::string>{std::to_string(size) + "/" +
                                                           std::to_string(size) + " bytes"});
    EXPECT_TRUE(sink.tagLinesComplete);
    ASSERT_FALSE(sink.tagLines.empty());
    // The first 17 characters reach into the id, which shows that the lines were cut down to begin
    // at a title.
    EXPECT_EQ(sink.tagLines.front().text.substr(0, 17), "<Title id=\"Featur");
    EXPECT_EQ(sink.tagLines.back().text, "</Title>");
    EXPECT_EQ(sink.boxes.size(), 4u);
    EXPECT_FALSE(sink.openDuringTitleStage);
    // The whole playlist, handed over before the title stage cut it down.
    ASSERT_FALSE(sink.wholeLines.empty());
    EXPECT_EQ(sink.wholeLines.front().text.substr(0, 5), "<?xml");
    EXPECT_EQ(sink.wholeLines.back().text, "</Playlist>");
    EXPECT_EQ(sink.boxesBeforeWholeLines, 0u);
    EXPECT_EQ(state.SourceStream, nullptr);

    // A stem no title names: every line stays, nothing is listed.
    state.paths.EvoStem = "OTHER";
    PlaylistFace other(state);
    EXPECT_FALSE(readPlaylist(state, disc.playlist().string(), labels, other).titleFound);
    EXPECT_TRUE(other.tagLinesComplete);
    // Without a match nothing is cut away, so more lines remain than the single title had.
    EXPECT_GT(other.tagLines.size(), sink.tagLines.size());
    EXPECT_TRUE(other.boxes.empty());
}

TEST_F(JobTest, ReadXplErrorsHandOverWhatWasReadWithThePlaylistClosed) {
    AttrLabels labels;
    PlaylistFace missing(state);
    // Unlike the scan of a missing EVO file, this fails before anything is logged.
    EXPECT_THROW(readPlaylist(state, disc.playlist().string(), labels, missing), FileError);
    EXPECT_TRUE(missing.logLines.empty());
    EXPECT_TRUE(missing.tagLines.empty());

    // The clip's FEATURE_1.MAP ties the title to the fixture's stem, so the title stage reaches
    // the bad number. It stands in the fourth line of this text, the line the messages below must
    // name.
    testmux::writeText(disc.playlist(), "<Playlist displayName=\"x\">\n<Title id=\"t\">\n"
                                        "<PrimaryAudioVideoClip src=\"FEATURE_1.MAP\">\n"
                                        "<Audio streamNumber=\"two\" mediaAttr=\"1\"/>\n"
                                        "</Title>\n</Playlist>\n");
    PlaylistFace broken(state);
    try {
        readPlaylist(state, disc.playlist().string(), labels, broken);
        ADD_FAILURE() << "no error";
    } catch (const PlaylistError& error) {
        EXPECT_EQ(std::string(error.what()), "'two' is not a valid integer value: \"" +
                                                 disc.playlist().string() +
                                                 "\", line 4, attribute streamNumber");
    }
    // Read first and staged later, the title names the file it was read from all the same.
    const PlaylistDocument document = readPlaylistDocument(state, disc.playlist().string());
    // A face of its own, so that broken still holds what the first read handed over when it is
    // checked below.
    PlaylistFace staged(state);
    try {
        stageTitle(document, state, std::nullopt, staged);
        ADD_FAILURE() << "no error";
    } catch (const PlaylistError& error) {
        EXPECT_EQ(std::string(error.what()), "'two' is not a valid integer value: \"" +
                                                 disc.playlist().string() +
                                                 "\", line 4, attribute streamNumber");
    }
    // The lines had already been cut to the title when the bad attribute stopped the stage. They
    // are handed over all the same, marked as incomplete.
    EXPECT_FALSE(broken.tagLinesComplete);
    ASSERT_FALSE(broken.tagLines.empty());
    EXPECT_EQ(broken.tagLines.front().text, "<Title id=\"t\">");
    EXPECT_EQ(state.SourceStream, nullptr);
}

} // namespace
} // namespace quorvel
