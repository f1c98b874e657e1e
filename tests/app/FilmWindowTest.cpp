// Make MKV in the window on the sample disc: the same film as quorvel-cli film's, the command
// disabled without mkvmerge, and Cancel leaving neither the film nor its pieces.
#include "tests/app/WindowTestSupport.h"
#include "tests/support/MediaTools.h"
#include "tests/support/TempFolder.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include <cstdlib>

namespace quorvel::windowtest {
namespace {

// The tests drive a real TfMain by its controls and judge it by its log, its status panels, the
// files in out() and what mkvmerge -J reports. SetUp makes a fresh disc with the sample-disc
// program, choose() hands the window a source, and a click on bMakeMkv returns once the run has
// ended. A test that must look or act during the run therefore queues a callback with atNextEvents
// before that click.
#define REQUIRE_MKVMERGE() QUORVEL_REQUIRE_TOOL("mkvmerge")

// What mkvmerge reads from a film, less what differs between any two runs: the file's name,
// the identifiers it draws at random and the dates of making.
void dropRunMarks(nlohmann::json& value) {
    if (value.is_object()) {
        // Erasing a key that the object lacks does nothing, so the one list serves tracks,
        // containers and the top level alike.
        for (const char* key : {"file_name", "uid", "segment_uid", "date_local", "date_utc"}) {
            value.erase(key);
        }
    }
    // True for arrays as well as objects: the marks lie at several depths. Items are taken by
    // reference so that the erasing reaches the caller's value; a plain value ends the recursion.
    if (value.is_structured()) {
        for (auto& item : value) {
            dropRunMarks(item);
        }
    }
}

class FilmWindowTest : public ::testing::Test {
protected:
    FilmWindowTest() : window(&prompts, nullptr) { window.FormActivate(); }

    void SetUp() override {
        const test::ToolRun made =
            test::runProcess(fs::absolute(QUORVEL_SAMPLE_DISC_PATH), {disc().string()},
                             folder.path(), folder.path() / "disc.out", folder.path() / "disc.err");
        // A fatal failure in SetUp keeps the test's body from running, so no test goes on without
        // a disc.
        ASSERT_EQ(made.status, 0) << made.err;
        fs::remove(folder.path() / "disc.out");
        fs::remove(folder.path() / "disc.err");
        fs::create_directories(out());
    }
    fs::path disc() const { return folder.path() / "disc"; }
    fs::path evo() const { return disc() / "HVDVD_TS" / "FEATURE_1.EVO"; }
    fs::path out() const { return folder.path() / "out"; }

    void choose(const fs::path& file) {
        window.WMDropFiles({QString::fromStdString(file.string())});
    }
    QString panel(int n) const { return window.statusPanels[static_cast<std::size_t>(n)]->text(); }

    nlohmann::json identify(const fs::path& film) {
        const test::ToolRun run = test::runTool({"mkvmerge", "-J", film.string()}, folder.path());
        // A fatal assertion cannot stand in a function that returns a value; should mkvmerge fail,
        // the parse below throws on output that is not JSON and the test fails there.
        EXPECT_EQ(run.status, 0) << run.out;
        nlohmann::json read = nlohmann::json::parse(run.out);
        dropRunMarks(read);
        return read;
    }

    // Declared before the window, so the folder and the prompts it points to outlive it.
    test::TempFolder folder;
    AnsweredPrompts prompts;
    TfMain window;
};

TEST_F(FilmWindowTest, MakeMkvGivesTheFilmThatTheCommandLineGives) {
    REQUIRE_MKVMERGE();
    choose(evo());
    ASSERT_TRUE(window.bMakeMkv->isEnabled());
    window.eMkvFile->setText(QString::fromStdString((out() / "window.mkv").string()));
    window.bMakeMkv->click();
    ASSERT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join("; ").toStdString();
    EXPECT_TRUE(logLines(window).contains(
        QString::fromStdString("Made " + (out() / "window.mkv").string())));
    EXPECT_EQ(logLines(window).last(), "Done.");
    EXPECT_TRUE(window.bMakeMkv->isEnabled());
    EXPECT_FALSE(window.bCancel->isEnabled());

    const test::ToolRun cli =
        test::runProcess(fs::absolute(QUORVEL_CLI_PATH),
                         {"film", evo().string(), "-o", (out() / "cli.mkv").string()},
                         folder.path(), folder.path() / "film.out", folder.path() / "film.err");
    ASSERT_EQ(cli.status, 0) << cli.err;
    // The exact list also fails if either run leaves a piece beside its film.
    EXPECT_EQ(test::folderContents(out()), (std::vector<std::string>{"cli.mkv", "window.mkv"}));

    const nlohmann::json fromWindow = identify(out() / "window.mkv");
    EXPECT_EQ(fromWindow, identify(out() / "cli.mkv"));
    // The feature's video, five audio and two subtitle tracks, its chapters and its title.
    EXPECT_EQ(fromWindow["tracks"].size(), 8u);
    ASSERT_EQ(fromWindow["chapters"].size(), 1u);
    EXPECT_EQ(fromWindow["container"]["properties"]["title"], "Quorvel Sample Disc");
}

// The film takes the ticked boxes, as Demux does; while it runs the first panel says so and
// the second shows the whole film's progress; its folder is made; the log names the film.
TEST_F(FilmWindowTest, UntickedBoxesStayOutOfTheFilm) {
    REQUIRE_MKVMERGE();
    choose(evo());
    window.bCheck->click();
    // A click toggles a box, so the clicks below untick only if Check has ticked the boxes first.
    ASSERT_TRUE(window.cbAudio[3]->isChecked());
    window.cbAudio[1]->click();
    window.cbSub[0]->click();
    const fs::path film = out() / "new" / "film.mkv";
    window.eMkvFile->setText(QString::fromStdString(film.string()));
    QStringList panels;
    // Takes one sample of both panels at a time and queues itself again. The size test keeps it
    // going after the first sample even if Cancel is not enabled yet; from the second on it stops
    // as soon as Cancel is disabled. It is a std::function because it has to name itself.
    std::function<void()> watch = [&] {
        panels << panel(0) + "|" + panel(1);
        if (window.bCancel->isEnabled() || panels.size() < 2) {
            atNextEvents(&window, watch);
        }
    };
    atNextEvents(&window, watch);
    window.bMakeMkv->click();

    ASSERT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join("; ").toStdString();
    EXPECT_TRUE(logLines(window).contains(QString::fromStdString("Making " + film.string())))
        << logLines(window).join("\n").toStdString();
    // Both texts must stand in one sample, which shows that the two panels said so at the same
    // moment.
    EXPECT_TRUE(std::any_of(panels.begin(), panels.end(), [](const QString& shown) {
        return shown.startsWith(" Make MKV| mkvmerge ");
    })) << panels.join("; ").toStdString();
    std::vector<std::string> names;
    const nlohmann::json made = identify(film);
    for (const auto& track : made["tracks"]) {
        names.push_back(track["properties"].value("track_name", ""));
    }
    // Eight tracks less the two unticked: the video, four of the five audio tracks and one of the
    // two subtitles.
    EXPECT_EQ(names, (std::vector<std::string>{"MPEG-2 360p", "English", "French", "German",
                                               "Japanese", "French"}));
}

TEST_F(FilmWindowTest, WithoutMkvmergeMakeMkvIsDisabledAndItsHintSaysWhy) {
    test::TempFolder emptyPath;
    const char* saved = std::getenv("PATH");
    const std::string path = saved != nullptr ? saved : "";
    // PATH names an empty folder just while the source is chosen, which is when the window must
    // look for mkvmerge. The old value was copied first, since setenv may invalidate what getenv
    // returned.
    setenv("PATH", emptyPath.path().c_str(), 1);
    choose(evo());
    setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(window.bCheck->isEnabled());
    EXPECT_FALSE(window.bMakeMkv->isEnabled());
    EXPECT_TRUE(window.bMakeMkv->toolTip().startsWith("mkvmerge is not installed"))
        << window.bMakeMkv->toolTip().toStdString();
    EXPECT_TRUE(window.bMakeMkv->toolTip().contains("apt-get install mkvtoolnix"));
}

// Cancel while mkvmerge runs, once the Demux step has written every piece.
TEST_F(FilmWindowTest, CancelLeavesNeitherTheFilmNorItsPieces) {
    REQUIRE_MKVMERGE();
    choose(evo());
    window.eMkvFile->setText(QString::fromStdString((out() / "window.mkv").string()));
    prompts.answerYes = true;
    bool cancelled = false;
    // Queues itself again until the second panel names mkvmerge, so that the click falls in that
    // step and not in Demux. The flag set after the click keeps the test from passing without a
    // cancel.
    std::function<void()> cancelInMkvmerge = [&] {
        if (panel(1).startsWith(" mkvmerge")) {
            EXPECT_TRUE(window.bCancel->isEnabled());
            window.bCancel->click();
            cancelled = true;
        } else {
            atNextEvents(&window, cancelInMkvmerge);
        }
    };
    atNextEvents(&window, cancelInMkvmerge);
    window.bMakeMkv->click();

    ASSERT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join("; ").toStdString();
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(prompts.questions, 1);
    EXPECT_TRUE(logLines(window).contains("mkvmerge window.mkv"));
    EXPECT_TRUE(
        logLines(window).contains("Make MKV stopped: neither the film nor its pieces are left."));
    EXPECT_EQ(test::folderContents(out()), std::vector<std::string>{});
    EXPECT_TRUE(window.bMakeMkv->isEnabled());
}

} // namespace
} // namespace quorvel::windowtest
