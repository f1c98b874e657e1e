// The window's behaviour without a toolkit: the presenter driven as a user drives the window,
// read through a recording view.
#include "tests/presenter/RecordingView.h"
#include "tests/support/TestDisc.h"
#include "tests/support/TestPlaylist.h"

#include "QuorvelVersion.h"
#include "commands/FilmJob.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace quorvel::presentertest {
namespace {

namespace fs = std::filesystem;
using testmux::Disc;
using testmux::joined;
using testmux::makeFeature;
using testmux::readFile;
using testmux::Slot;
using testmux::SlotKind;

// The boxes the test feature fills, with the captions Read EVO must give them.
struct ExpectedBox {
    // Read EVO must fill this box; any box without a row in the table has to stay disabled and
    // unchecked.
    Control box;
    // Selects the muxer's expected output for the stream, which is compared byte for byte with the
    // file Demux writes.
    Slot slot;
    // Serves twice: as the text the box must show and as the middle of the output file's name.
    const char* caption;
    const char* extension;
};

// A row ties a box to a muxer slot and a file name. The first row gives
// FEATURE_1_2.MPEG-2.stream.0.mpv when two parts are demuxed together. A stream added to
// makeFeature needs its row here, or the test finds an enabled box and an output file it does not
// expect.
const ExpectedBox kFeatureBoxes[] = {
    {boxControl(StreamKind::Video, 0), {SlotKind::Video, 0}, "MPEG-2.stream.0", "mpv"},
    {boxControl(StreamKind::Video, 1), {SlotKind::Video, 1}, "VC-1.stream.1", "mpv"},
    {boxControl(StreamKind::Audio, 0), {SlotKind::Audio, 0}, "DD.stream.00", "mpa"},
    {boxControl(StreamKind::Audio, 1), {SlotKind::Audio, 1}, "DTSHD.stream.01", "mpa"},
    {boxControl(StreamKind::Audio, 2), {SlotKind::Audio, 2}, "DD+.stream.02", "mpa"},
    {boxControl(StreamKind::Audio, 3), {SlotKind::Audio, 3}, "LPCM.stream.03", "mpa"},
    {boxControl(StreamKind::Audio, 4), {SlotKind::Audio, 4}, "MLP.stream.04", "mpa"},
    {boxControl(StreamKind::Subpicture, 0), {SlotKind::Subpicture, 0}, "Subpicture.00", "sup"},
    {boxControl(StreamKind::Subpicture, 1), {SlotKind::Subpicture, 1}, "Subpicture.01", "sup"},
};

// Checked twice around a Demux pass: disabled while it runs, enabled once it has ended. Make MKV
// holds off two more controls, so its test spells out its own list.
constexpr std::array<Control, 5> kHeldOff{Control::bCheck, Control::bDemux, Control::bReadXPL,
                                          Control::bbEVO, Control::bbXPL};

// The stream boxes have no enumerators of their own to list; they are the kBoxCount values that
// follow the named controls, so the cast holds only while the enum keeps that numbering.
std::vector<Control> everyBox() {
    std::vector<Control> boxes;
    for (int n = 0; n < kBoxCount; ++n) {
        boxes.push_back(static_cast<Control>(kNamedControls + n));
    }
    return boxes;
}

// A null result is an answer, not a failure: the box has no stream in the test feature, and the
// caller then expects it to be off.
const ExpectedBox* expectedFor(Control box) {
    for (const ExpectedBox& expected : kFeatureBoxes) {
        if (expected.box == box) {
            return &expected;
        }
    }
    return nullptr;
}

class PresenterTest : public ::testing::Test {
protected:
    // Start-up runs in the order a window goes through it. The working folder is written into the
    // view last, so that none of the three calls can replace it and the output lands in the test
    // disc's own folder.
    PresenterTest() {
        presenter.start();
        presenter.FormShow();
        presenter.FormActivate();
        view.texts[Control::eWorkdir] = disc.out().string();
    }

    // As a user: each action through the presenter's error report.
    void act(void (Presenter::*handler)()) {
        // An exception from the handler ends up in view.errors instead of leaving the test, so a
        // test that expects success has to look there.
        presenter.run([this, handler] { (presenter.*handler)(); });
    }
    // Only the name is handed over. The file need not exist, which several tests use to fill the
    // edit fields without writing a disc.
    void drop(const fs::path& file) {
        presenter.run([this, file] { presenter.WMDropFiles({file.string()}); });
    }

    // The order of these members matters: the presenter is given the view by reference, so the
    // view must be built before it and destroyed after it.
    Disc disc;
    RecordingView view;
    // The null takes the place of the registry that the settings test passes, so these tests are
    // given no settings store.
    Presenter presenter{view, nullptr};
};

TEST_F(PresenterTest, StartsWithOnlyTheBrowseButtonsAndTheOptionsToUse) {
    EXPECT_EQ(view.texts[Control::fMain], std::string("Quorvel ") + kVersion);
    // The recording view begins with all controls enabled, so a false here shows that the
    // presenter itself turned the button off.
    for (Control command :
         {Control::bCheck, Control::bReadXPL, Control::bDemux, Control::bCancel}) {
        EXPECT_FALSE(view.isEnabled(command)) << controlDesign(command).name;
    }
    EXPECT_TRUE(view.isEnabled(Control::bbEVO));
    EXPECT_TRUE(view.isEnabled(Control::bbXPL));
    EXPECT_TRUE(view.dropsAccepted);
    for (Control box : everyBox()) {
        EXPECT_FALSE(view.isEnabled(box));
        EXPECT_FALSE(view.isChecked(box));
    }
    EXPECT_EQ(view.texts[boxControl(StreamKind::Video, 7)], "No video stream");
    EXPECT_EQ(view.texts[boxControl(StreamKind::Audio, 15)], "No audio stream");
    EXPECT_EQ(view.texts[boxControl(StreamKind::Subpicture, 0)], "No subpicture");
    EXPECT_EQ(view.texts[Control::eVideoExt], "mpv");
    EXPECT_EQ(view.texts[Control::eAudioExt], "mpa");
    EXPECT_EQ(view.texts[Control::eSubExt], "sup");
    // The view begins with nothing checked, so these marks come from the presenter's start-up.
    EXPECT_TRUE(view.isChecked(Control::cbContinue));
    EXPECT_TRUE(view.isChecked(Control::cbFastCheck));
    // Four roots before a playlist is read. Read XPL later puts an Info root in front, which moves
    // Chapter from index 3 to index 4.
    ASSERT_EQ(view.tree.size(), 4u);
    EXPECT_EQ(view.tree[0].first, "Video");
    EXPECT_EQ(view.tree[3].first, "Chapter");
}

TEST_F(PresenterTest, ReadEvoNamesTheBoxesAndDemuxWritesThemIntoOneSetOfFiles) {
    // The parts have different lengths, 300 and 200 packs. Only the first is dropped on the
    // window; Demux has to find FEATURE_2.EVO by itself.
    const testmux::Muxer first = makeFeature(11, 300);
    const testmux::Muxer second = makeFeature(12, 200);
    disc.write(disc.evo("FEATURE_1.EVO"), first);
    disc.write(disc.evo("FEATURE_2.EVO"), second);
    drop(disc.evo("FEATURE_1.EVO"));
    ASSERT_TRUE(view.isEnabled(Control::bCheck));

    act(&Presenter::bCheckClick);

    // The streamed message is evaluated only when the assertion fails, so front() is never called
    // on an empty list.
    ASSERT_TRUE(view.errors.empty()) << view.errors.front();
    std::vector<std::string> expectedLog{"Opening file FEATURE_1.EVO", "File size: 0 Mbytes."};
    // Read EVO examines the dropped part alone, so the expected lines come from the first muxer
    // and none from the second.
    for (const std::string& line : first.expect().detectLog()) {
        expectedLog.push_back(line);
    }
    expectedLog.push_back("Done.");
    EXPECT_EQ(view.log, expectedLog);
    for (Control box : everyBox()) {
        const ExpectedBox* expected = expectedFor(box);
        // Tested over all boxes, not just the table's, so a stream detected by mistake fails as
        // surely as one that was missed.
        EXPECT_EQ(view.isEnabled(box), expected != nullptr) << controlDesign(box).name;
        EXPECT_EQ(view.isChecked(box), expected != nullptr) << controlDesign(box).name;
        if (expected) {
            EXPECT_EQ(view.texts[box], expected->caption);
        }
    }
    EXPECT_EQ(view.page, Control::tsStatus);
    EXPECT_TRUE(view.isEnabled(Control::bDemux));
    EXPECT_TRUE(view.isEnabled(Control::bCheck));
    EXPECT_EQ(view.panels[0], " Ready");
    EXPECT_EQ(view.panels[1], " ");

    // Read EVO also ends its log with "Done."; without the clearing, the check after Demux could
    // be met by that older line.
    view.log.clear();
    act(&Presenter::bDemuxClick);

    ASSERT_TRUE(view.errors.empty()) << view.errors.front();
    std::vector<std::string> expectedFiles;
    for (const ExpectedBox& box : kFeatureBoxes) {
        // The "_1_2" names both parts joined into the file. With a single part the prefix is just
        // "FEATURE_1.", as the Read XPL test shows.
        const std::string name = std::string("FEATURE_1_2.") + box.caption + "." + box.extension;
        expectedFiles.push_back(name);
        // The bytes of the second part must follow those of the first directly, stream by stream.
        EXPECT_EQ(readFile(disc.out() / name),
                  joined(first.expect().output(box.slot), second.expect().output(box.slot)))
            << name;
    }
    // The table is in box order while the folder listing is compared in name order. Comparing the
    // whole list also shows that no further file was written.
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(disc.outputs(), expectedFiles);
    EXPECT_EQ(view.log.back(), "Done.");
    EXPECT_TRUE(view.isEnabled(Control::bDemux));
    EXPECT_FALSE(view.isEnabled(Control::bCancel));

    // Every box unchecked by the user: nothing left to demux.
    for (const ExpectedBox& box : kFeatureBoxes) {
        // The boxes are all checked at this point, so one click each clears them. The view turns
        // the mark first and then calls the presenter, which counts what is left.
        view.click(presenter, box.box);
    }
    EXPECT_FALSE(view.isEnabled(Control::bDemux));
}

// Large enough that the presenter lets pending input run (every 4 MiB) during each pass.
constexpr std::size_t kLargePacks = 2600;
// 4 * 1048576 = 4194304 bytes, the offset at which the pass first lets pending input run. Handed
// to expect(), it limits the expected output to what was scanned up to there, so it has to follow
// the presenter's interval.
constexpr std::uint64_t kFirstProgressPoint = 4 * 1048576;

TEST_F(PresenterTest, CancelAsksDuringDemuxWhileTheOtherCommandsAreHeldOff) {
    // At 2048 bytes a pack, 2600 packs make 5324800 bytes, so the pass crosses the 4194304-byte
    // point while still inside the first part. A feature below that size would end before the
    // cancel could be clicked.
    const testmux::Muxer first = makeFeature(31, kLargePacks);
    const testmux::Muxer second = makeFeature(32, 50);
    disc.write(disc.evo("FEATURE_1.EVO"), first);
    disc.write(disc.evo("FEATURE_2.EVO"), second);
    drop(disc.evo("FEATURE_1.EVO"));
    // Start-up leaves this option checked. It is cleared in the view directly, without a click,
    // and so takes effect when the next command reads it.
    view.checked[static_cast<std::size_t>(Control::cbFastCheck)] = false;
    act(&Presenter::bCheckClick);
    const Slot video{SlotKind::Video, 0};
    const fs::path output = disc.out() / "FEATURE_1_2.MPEG-2.stream.0.mpv";

    // Both rounds write the same output file. The answer No comes first and must give the complete
    // stream; the Yes round must then leave only the shorter one, which shows that the file is
    // begun anew.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        view.answerYes = yes;
        view.questions.clear();
        view.log.clear();
        // The view takes the action out before calling it, so it runs once per assignment and has
        // to be set again in each round. It runs nested inside bDemuxClick, which is why the state
        // of a running pass can be checked from here.
        view.atNextEvents = [&] {
            for (Control held : kHeldOff) {
                EXPECT_FALSE(view.isEnabled(held)) << controlDesign(held).name;
            }
            EXPECT_TRUE(view.isEnabled(Control::bCancel));
            // Unlike the command buttons, the stream boxes stay enabled during the pass.
            EXPECT_TRUE(view.isEnabled(boxControl(StreamKind::Audio, 1)));
            EXPECT_FALSE(presenter.acceptsDrops());
            // A drop in the middle of a pass must be ignored; the check of eEVOfile after Demux
            // verifies that the source name is unchanged.
            drop(disc.root() / "OTHER.EVO");
            act(&Presenter::bCancelClick);
        };
        act(&Presenter::bDemuxClick);

        ASSERT_TRUE(view.errors.empty()) << view.errors.front();
        // Exactly one question also proves that the action above really ran; otherwise its
        // expectations would have been passed over silently.
        ASSERT_EQ(view.questions.size(), 1u);
        EXPECT_EQ(view.questions[0].first, "Confirm");
        EXPECT_EQ(view.questions[0].second, "Are you sure to stop demuxing?");
        EXPECT_EQ(view.texts[Control::eEVOfile], disc.evo("FEATURE_1.EVO").string());
        if (yes) {
            // The block that ends at the first progress point is still scanned.
            EXPECT_EQ(readFile(output), first.expect(kFirstProgressPoint).output(video));
        } else {
            // After No the pass goes on as if nothing had been asked, through the rest of the
            // first part and all of the second.
            EXPECT_EQ(readFile(output),
                      joined(first.expect().output(video), second.expect().output(video)));
        }
        EXPECT_EQ(view.log.back(), "Done.");
        for (Control held : kHeldOff) {
            EXPECT_TRUE(view.isEnabled(held)) << controlDesign(held).name;
        }
        EXPECT_FALSE(view.isEnabled(Control::bCancel));
    }

    // Read EVO stops without a question.
    view.questions.clear();
    // The answer is still Yes from the last round, but it is not consulted: the cancel takes
    // effect at once.
    view.atNextEvents = [&] { act(&Presenter::bCancelClick); };
    act(&Presenter::bCheckClick);
    EXPECT_TRUE(view.questions.empty());
    // The flag is still set after the command has returned, so it can be read here as proof that
    // the click arrived.
    EXPECT_TRUE(presenter.state.CancelRequested);
    EXPECT_EQ(view.log.back(), "Done.");
}

// A file that stands for mkvmerge where a test never lets it run: the film job only looks
// for it before any work.
fs::path standInMkvmerge(const fs::path& folder) {
    fs::create_directories(folder);
#ifdef _WIN32
    const fs::path file = folder / "mkvmerge.exe";
#else
    const fs::path file = folder / "mkvmerge";
#endif
    // The temporary stream is closed at the end of this statement, before the permissions of the
    // file are changed.
    std::ofstream(file).put('\n');
    // Adds the owner's execute bit and leaves the others alone, so that on systems with such bits
    // the file counts as a program.
    fs::permissions(file, fs::perms::owner_exec, fs::perm_options::add);
    // Returned without ".exe" on Windows too, so finding the file there depends on the lookup
    // adding the extension.
    return folder / "mkvmerge";
}

const std::string kMakeMkvHint = "Make one MKV file of the source EVO's title with mkvmerge";

TEST_F(PresenterTest, MakeMkvWantsASourceAndMkvmergeAndSaysWhichIsMissing) {
    EXPECT_FALSE(view.isEnabled(Control::bMakeMkv));
    EXPECT_TRUE(view.isChecked(Control::cbMkvWav));
    EXPECT_TRUE(view.isChecked(Control::cbMkvChapters));
    // Set before the drop, since the button and its hint are judged after a source has been taken.
    presenter.mkvmerge = standInMkvmerge(disc.root() / "tools").string();
    drop(disc.evo("FEATURE_1.EVO"));
    EXPECT_TRUE(view.isEnabled(Control::bMakeMkv));
    EXPECT_EQ(view.hints[Control::bMakeMkv], kMakeMkvHint);

    presenter.mkvmerge = (disc.root() / "nowhere" / "mkvmerge").string();
    // The same source is dropped again so that the presenter looks at the changed mkvmerge path;
    // the button goes from enabled to disabled although the source is the same.
    drop(disc.evo("FEATURE_1.EVO"));
    EXPECT_FALSE(view.isEnabled(Control::bMakeMkv));
    EXPECT_EQ(view.hints[Control::bMakeMkv], mkvmergeMissingText(presenter.mkvmerge));
    // The line above compares with the helper's own text; this one also pins the wording the user
    // has to see.
    EXPECT_NE(view.hints[Control::bMakeMkv].find("is not installed"), std::string::npos);
    // A missing mkvmerge is told through the hint alone and is not reported as an error.
    EXPECT_TRUE(view.errors.empty());
}

TEST_F(PresenterTest, TheMkvDialogOpensWhereTheFilmGoes) {
    // No file is set to be accepted, so this first dialog counts as cancelled. With no film named
    // yet, it opens in the working folder and preselects nothing.
    act(&Presenter::bbMkvClick);
    ASSERT_EQ(view.picks.size(), 1u);
    EXPECT_EQ(view.picks[0].dialog, FileDialog::MkvFile);
    EXPECT_EQ(view.picks[0].folder, disc.out().string());
    EXPECT_EQ(view.picks[0].fileName, "");

    const fs::path film = disc.root() / "films" / "Feature.mkv";
    view.acceptFile = film.string();
    act(&Presenter::bbMkvClick);
    EXPECT_EQ(view.texts[Control::eMkvFile], film.string());
    // Cancel keeps the name.
    view.acceptFile.reset();
    act(&Presenter::bbMkvClick);
    // The chosen name is split for the next dialog: films/Feature.mkv gives the folder "films/",
    // with its trailing separator, and the preselected name "Feature.mkv".
    EXPECT_EQ(view.picks.back().folder,
              (disc.root() / "films").string() + PathSyntax::host().native);
    EXPECT_EQ(view.picks.back().fileName, "Feature.mkv");
    EXPECT_EQ(view.texts[Control::eMkvFile], film.string());
    EXPECT_TRUE(view.errors.empty());
}

TEST_F(PresenterTest, CancelDuringMakeMkvAsksAndLeavesNeitherFilmNorPieces) {
    // A single part, long enough for the pass to let pending input run, so that the cancel arrives
    // while the pieces are being written and before mkvmerge is needed.
    disc.write(disc.evo("FEATURE_1.EVO"), makeFeature(41, kLargePacks));
    presenter.mkvmerge = standInMkvmerge(disc.root() / "tools").string();
    drop(disc.evo("FEATURE_1.EVO"));
    view.answerYes = true;
    // Set inside the action. If the pass never let input run, the expectations in there would not
    // be evaluated, and the assertion on this flag makes that a failure.
    bool asked = false;
    view.atNextEvents = [&] {
        // The commands that Demux holds off, and in addition Make MKV itself and the button that
        // chooses its file.
        for (Control held : {Control::bCheck, Control::bDemux, Control::bReadXPL, Control::bbEVO,
                             Control::bbXPL, Control::bMakeMkv, Control::bbMkv}) {
            EXPECT_FALSE(view.isEnabled(held)) << controlDesign(held).name;
        }
        EXPECT_TRUE(view.isEnabled(Control::bCancel));
        // The film's pieces are being written beside it.
        EXPECT_EQ(disc.outputs(), std::vector<std::string>{"FEATURE_1.parts-1"});
        asked = true;
        act(&Presenter::bCancelClick);
    };
    act(&Presenter::bMakeMkvClick);

    ASSERT_TRUE(view.errors.empty()) << view.errors.front();
    ASSERT_TRUE(asked);
    EXPECT_EQ(view.page, Control::tsStatus);
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_EQ(view.questions[0].second, "Are you sure to stop demuxing?");
    // Guards the index size() - 2 below, which would wrap around on a shorter log.
    ASSERT_GE(view.log.size(), 2u);
    EXPECT_EQ(view.log[view.log.size() - 2],
              "Make MKV stopped: neither the film nor its pieces are left.");
    EXPECT_EQ(view.log.back(), "Done.");
    // The folder FEATURE_1.parts-1 seen during the pass must be gone as well, not only the film.
    EXPECT_EQ(disc.outputs(), std::vector<std::string>{});
    EXPECT_TRUE(view.isEnabled(Control::bMakeMkv));
    EXPECT_TRUE(view.isEnabled(Control::bbMkv));
    EXPECT_FALSE(view.isEnabled(Control::bCancel));
}

TEST_F(PresenterTest, DropsAndBrowsingFollowTheDiscLayout) {
    const fs::path evo = disc.evo("FEATURE_1.EVO");
    // One drop fills both names: the playlist's is derived from where the EVO file lies on the
    // disc, so Read XPL becomes available along with Read EVO.
    drop(evo);
    EXPECT_EQ(view.texts[Control::eEVOfile], evo.string());
    EXPECT_EQ(view.texts[Control::eXPLfile], disc.playlist().string());
    EXPECT_TRUE(view.isEnabled(Control::bCheck));
    EXPECT_TRUE(view.isEnabled(Control::bReadXPL));

    // Neither an EVO file nor a playlist: not taken.
    drop(disc.root() / "notes.txt");
    EXPECT_EQ(view.texts[Control::eEVOfile], evo.string());

    // A playlist of another disc: the EVO dialog opens in that disc's HVDVD_TS; Cancel keeps
    // the name chosen last.
    const fs::path other = disc.root() / "OTHER";
    // Now the other way round: the playlist's place decides the folder of the EVO dialog. From
    // OTHER/ADV_OBJ/vplst000.xpl the presenter goes up to OTHER and down into HVDVD_TS.
    drop(other / "ADV_OBJ" / "vplst000.xpl");
    EXPECT_EQ(view.texts[Control::eXPLfile], (other / "ADV_OBJ" / "vplst000.xpl").string());
    act(&Presenter::bbEVOClick);
    ASSERT_EQ(view.picks.size(), 1u);
    EXPECT_EQ(view.picks[0].dialog, FileDialog::EvoFile);
    EXPECT_EQ(view.picks[0].folder, (other / "HVDVD_TS").string() + PathSyntax::host().native);

    view.acceptFile = evo.string();
    act(&Presenter::bbEVOClick);
    EXPECT_EQ(view.texts[Control::eEVOfile], evo.string());
    view.acceptFile.reset();
    act(&Presenter::bbEVOClick);
    EXPECT_EQ(view.picks.back().fileName, "FEATURE_1.EVO");
    EXPECT_EQ(view.texts[Control::eEVOfile], evo.string());
    EXPECT_TRUE(view.errors.empty());
}

TEST_F(PresenterTest, ReadXplLabelsTheBoxesTheTreeAndTheTagView) {
    disc.write(disc.evo("FEATURE_1.EVO"), makeFeature(61, 60));
    testmux::writeText(disc.playlist(), testmux::kTwoTitlePlaylist);
    drop(disc.evo("FEATURE_1.EVO"));
    // Read EVO goes first so that the boxes already have marks, captions and hints; the checks
    // after Read XPL are about what the playlist changes in them.
    act(&Presenter::bCheckClick);
    view.log.clear();
    // The hint of a box carries its stream's details: of the muxer's pattern payload only the
    // LPCM format byte (0x21: 16 bits, 44.1 kHz, two channels) can be read; a box whose
    // stream says nothing keeps its page's hint.
    const Control lpcm = boxControl(StreamKind::Audio, 3);
    // The bit rate follows from the format: 44100 samples * 16 bits * 2 channels = 1411200 bits
    // per second, shown as 1411.2 kb/s.
    EXPECT_EQ(view.hints[lpcm], "LPCM 2.0 44.1 kHz 16-bit 1411.2 kb/s");
    EXPECT_EQ(view.hints[boxControl(StreamKind::Audio, 2)], "Check the desired audio streams");

    act(&Presenter::bReadXPLClick);

    ASSERT_TRUE(view.errors.empty()) << view.errors.front();
    EXPECT_EQ(view.page, Control::tsXPL);
    EXPECT_TRUE(view.visible[Control::mXPL]);
    ASSERT_FALSE(view.tagLines.empty());
    // Cuts off whatever stands before the tag on the line, so only the tag itself is compared.
    EXPECT_EQ(view.tagLines.back().substr(view.tagLines.back().find('<')), "</Title>");
    ASSERT_EQ(view.tree.size(), 5u);
    EXPECT_EQ(view.tree[0].first, "Info");
    EXPECT_EQ(view.tree[0].second,
              (std::vector<std::string>{"Title: Sample Disc", "Name: The Feature",
                                        "Duration: 01:30:00:00"}));
    EXPECT_EQ(view.tree[4].second.at(1), "00:12:30:00: Middle");
    EXPECT_EQ(view.log.front(), "Open VPLST000.XPL");
    EXPECT_EQ(view.log.back(), "Done.");

    const Control english = boxControl(StreamKind::Audio, 2);
    // The playlist's label replaces the caption "DD+.stream.02" from Read EVO, adding the channels
    // and the language; the hint takes the same text.
    EXPECT_EQ(view.texts[english], "DD+.6ch.stream.02.English");
    EXPECT_EQ(view.hints[english], "DD+.6ch.stream.02.English");
    EXPECT_TRUE(view.isEnabled(english));
    EXPECT_TRUE(view.isChecked(english));
    // A box the playlist does not list keeps its mark but is not enabled.
    EXPECT_TRUE(view.isChecked(boxControl(StreamKind::Video, 1)));
    // Being checked is not enough for Demux: this box keeps its mark, yet the list of files below
    // has none for it.
    EXPECT_FALSE(view.isEnabled(boxControl(StreamKind::Video, 1)));
    EXPECT_TRUE(view.isEnabled(Control::bReadXPL));

    // Demux writes the listed boxes under their labels, made safe for a file name.
    view.checked[static_cast<std::size_t>(Control::cbContinue)] = false;
    act(&Presenter::bDemuxClick);
    ASSERT_TRUE(view.errors.empty()) << view.errors.front();
    // The names come from the playlist's labels, not from what Read EVO detected: the first video
    // box was captioned MPEG-2 but is written as VC-1.stream.0. The page's extension is added at
    // the end.
    EXPECT_EQ(disc.outputs(),
              (std::vector<std::string>{"FEATURE_1.2bitRLE.stream.00.a_b_c_d.sup",
                                        "FEATURE_1.DD+.6ch.stream.02.English.mpa",
                                        "FEATURE_1.DTS-HD.8ch.stream.01..._.._escape.mpa",
                                        "FEATURE_1.VC-1.stream.0.mpv"}));
}

TEST_F(PresenterTest, ReadXplReadsARealDiscsPlaylistAndShowsItsTextsAsWritten) {
    // An empty file is enough, because this test reads only the playlist and never runs Read EVO
    // or Demux.
    testmux::writeText(disc.evo("L1_mainMovie.EVO"), "");
    testmux::writeText(disc.playlist(), testmux::kRealDiscPlaylist);
    drop(disc.evo("L1_mainMovie.EVO"));

    act(&Presenter::bReadXPLClick);

    ASSERT_TRUE(view.errors.empty()) << view.errors.front();
    ASSERT_EQ(view.tree.size(), 5u);
    // Character references such as &amp; are shown as they stand in the playlist and are not
    // decoded.
    EXPECT_EQ(view.tree[0].second,
              (std::vector<std::string>{"Title: Tom &amp; Jerry's Disc", "Name: Tom &amp; Jerry",
                                        "Duration: 01:47:32:12"}));
    EXPECT_EQ(view.tree[1].second, (std::vector<std::string>{".stream.0"}));
    // The tree lists the text subtitles along with the subpicture stream, while only the latter
    // gets a box.
    EXPECT_EQ(view.tree[3].second,
              (std::vector<std::string>{"2bitRLE.stream.00.English", "Advanced subtitle, track 1",
                                        "Advanced subtitle, track 2"}));
    EXPECT_EQ(view.tree[4].second.at(1), "01:00:00:00: Cat &amp; Mouse &#x263A;");
    EXPECT_EQ(view.texts[boxControl(StreamKind::Video, 0)], ".stream.0");
    EXPECT_EQ(view.texts[boxControl(StreamKind::Audio, 0)], ".stream.00.English");
    EXPECT_TRUE(view.isChecked(boxControl(StreamKind::Subpicture, 0)));
    // The text subtitles are not in the EVO file: no box of theirs.
    EXPECT_FALSE(view.isEnabled(boxControl(StreamKind::Subpicture, 1)));
    EXPECT_EQ(view.log.back(), "Done.");
}

TEST_F(PresenterTest, AFailedCommandIsReportedAndLeavesItsButtonDisabled) {
    drop(disc.evo("FEATURE_1.EVO")); // no such file yet
    act(&Presenter::bCheckClick);
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_NE(view.errors[0].find("FEATURE_1.EVO"), std::string::npos) << view.errors[0];
    // The log stops at the step that failed: no "Done." follows, and the status panel likewise
    // keeps " Opening".
    EXPECT_EQ(view.log, std::vector<std::string>{"Opening file FEATURE_1.EVO"});
    EXPECT_EQ(view.panels[0], " Opening");
    EXPECT_FALSE(view.isEnabled(Control::bCheck));
    // The others are no longer held off.
    EXPECT_TRUE(view.isEnabled(Control::bbEVO));
    EXPECT_TRUE(view.isEnabled(Control::bReadXPL));
    // Dropping the same source again is what brings the button back, so the user can retry without
    // restarting.
    drop(disc.evo("FEATURE_1.EVO"));
    EXPECT_TRUE(view.isEnabled(Control::bCheck));
}

// A settings store in memory, the same on every system: the presenter's settings key is the
// user's own, which a test must not touch.
class MemoryRegistry final : public Registry {
public:
    using Value = std::variant<std::int32_t, std::string, std::vector<std::uint8_t>>;
    // Key path, then value name, then value. It is public so that a test can count what was
    // stored.
    std::map<std::string, std::map<std::string, Value>> keys;

    // Opening for reading gives null when the key does not exist and leaves the store unchanged.
    // Otherwise keys[path] finds or creates the entry; a std::map keeps its elements in place, so
    // the reference given to Key survives later insertions.
    std::unique_ptr<RegistryKey> openKey(const std::string& path, bool create) override {
        if (!create && !keys.contains(path)) {
            return nullptr;
        }
        return std::make_unique<Key>(keys[path]);
    }

private:
    class Key final : public RegistryKey {
    public:
        explicit Key(std::map<std::string, Value>& values) : values_(values) {}
        bool valueExists(const std::string& name) const override { return values_.contains(name); }
        std::int32_t readInteger(const std::string& name) const override {
            // Throws if the name is missing or was written as another type, as do the two readers
            // below; callers ask valueExists first when a value may be absent.
            return std::get<std::int32_t>(values_.at(name));
        }
        std::string readString(const std::string& name) const override {
            return std::get<std::string>(values_.at(name));
        }
        std::vector<std::uint8_t> readBinary(const std::string& name) const override {
            return std::get<std::vector<std::uint8_t>>(values_.at(name));
        }
        void writeInteger(const std::string& name, std::int32_t value) override {
            values_[name] = value;
        }
        void writeString(const std::string& name, const std::string& value) override {
            values_[name] = value;
        }
        void writeBinary(const std::string& name, std::span<const std::uint8_t> data) override {
            // Copies the bytes, since a span does not own what it refers to.
            values_[name] = std::vector<std::uint8_t>(data.begin(), data.end());
        }
        // Nothing is buffered: a write is in the map at once, whether or not the key is closed.
        void close() override {}

    private:
        // Refers into the registry's map, so a key must not outlive the registry that opened it.
        std::map<std::string, Value>& values_;
    };
};

TEST(PresenterSettings, WhatTheUserLeftIsThereAtTheNextStart) {
    // Outlives both presenters below and is the only thing they share, so whatever the second one
    // shows from the first has passed through it.
    MemoryRegistry registry;
    const std::string evoDir = "disc/HVDVD_TS/";
    {
        RecordingView view;
        Presenter presenter(view, &registry);
        presenter.start();
        presenter.FormActivate();
        view.texts[Control::eAudioExt] = "ac3";
        // A non-ASCII letter in UTF-8, a space and quotation marks, to see that text comes back
        // byte for byte.
        view.texts[Control::eWorkdir] = "Filme f\xC3\xBCr \"Kino\"";
        view.checked[static_cast<std::size_t>(Control::cbContinue)] = false;
        view.checked[static_cast<std::size_t>(Control::cbMkvWav)] = false;
        view.acceptFile = std::string("films") + PathSyntax::host().native + "Feature.mkv";
        presenter.run([&] { presenter.bbMkvClick(); });
        // In order: width 500, height 420, top -25, left -40, normal state, tree width 150. The
        // negative positions must survive the signed integers of the store.
        view.shownLayout = {500, 420, -25, -40, kWindowNormal, 150};
        presenter.state.paths.EvoDir = evoDir;
        // Closing is the step that saves; it also requests a cancel, which the check below reads.
        presenter.run([&] { presenter.FormClose(); });
        EXPECT_TRUE(view.errors.empty());
        EXPECT_TRUE(presenter.state.CancelRequested);
    }
    ASSERT_EQ(registry.keys.size(), 1u);
    // The settings are all written, those the user never touched included, and under a single key.
    EXPECT_EQ(registry.keys.begin()->second.size(), kSettings.size());
    // A new view starts unchecked and without a layout, so the values found in it were put there
    // by the second presenter.
    RecordingView view;
    Presenter presenter(view, &registry);
    presenter.start();
    presenter.run([&] { presenter.FormActivate(); });
    EXPECT_TRUE(view.errors.empty());
    EXPECT_EQ(view.texts[Control::eAudioExt], "ac3");
    // A setting left alone comes back with its default, here and for the fast check and chapters
    // options below.
    EXPECT_EQ(view.texts[Control::eVideoExt], "mpv");
    EXPECT_EQ(view.texts[Control::eWorkdir], "Filme f\xC3\xBCr \"Kino\"");
    EXPECT_FALSE(view.isChecked(Control::cbContinue));
    EXPECT_TRUE(view.isChecked(Control::cbFastCheck));
    EXPECT_FALSE(view.isChecked(Control::cbMkvWav));
    EXPECT_TRUE(view.isChecked(Control::cbMkvChapters));
    // The film's folder is not shown in the window, so it is read through the dialog, which must
    // open where the film was chosen before.
    presenter.run([&] { presenter.bbMkvClick(); });
    ASSERT_EQ(view.picks.size(), 1u);
    EXPECT_EQ(view.picks[0].folder, std::string("films") + PathSyntax::host().native);
    EXPECT_EQ(presenter.state.paths.EvoDir, evoDir);
    // The layout fields are optionals; one that was not restored stays empty and compares unequal
    // to any number.
    EXPECT_EQ(view.shownLayout.width, 500);
    EXPECT_EQ(view.shownLayout.height, 420);
    EXPECT_EQ(view.shownLayout.top, -25);
    EXPECT_EQ(view.shownLayout.left, -40);
    EXPECT_EQ(view.shownLayout.treeWidth, 150);
}

} // namespace
} // namespace quorvel::presentertest
