// The window as a user meets it: its layout, Read EVO, the Demux job, Cancel, errors, and
// Read XPL followed by Demux.
#include "tests/app/WindowTestSupport.h"
#include "tests/support/TestPlaylist.h"

#include "QuorvelVersion.h"
#include "platform/FileStreams.h"
#include "tests/support/RefusingOutput.h"
#include "tests/support/SystemReason.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <utility>
#include <vector>

namespace quorvel::windowtest {
namespace {

using testmux::Slot;
using testmux::SlotKind;

// The boxes the test feature fills, with the captions Read EVO must give them.
struct ExpectedBox {
    // Names the check box in the window, by kind of stream and index within that kind;
    // WindowTest::expectedFor() turns it into the widget through window.box().
    BoxId id;
    // Names the same stream on the muxer's side, so that the bytes written for the box can be
    // compared with what the muxer put into the file.
    Slot slot;
    // Both the text of the box and the middle part of its output name: "DD.stream.00" with
    // extension "mpa" and stem FEATURE_1_2 gives FEATURE_1_2.DD.stream.00.mpa.
    const char* caption;
    const char* extension;
};

// The order counts: video, audio, subpicture by rising index is the order in which Demux creates
// its outputs, and the two-part demux test builds its expected "Creating" lines by walking this
// table. A box that is missing here is expected to stay disabled and unchecked. The log speaks of
// six audio streams for the same feature although five audio boxes are listed, so stream counts
// must not be derived from this table.
const ExpectedBox kFeatureBoxes[] = {
    {{StreamKind::Video, 0}, {SlotKind::Video, 0}, "MPEG-2.stream.0", "mpv"},
    {{StreamKind::Video, 1}, {SlotKind::Video, 1}, "VC-1.stream.1", "mpv"},
    {{StreamKind::Audio, 0}, {SlotKind::Audio, 0}, "DD.stream.00", "mpa"},
    {{StreamKind::Audio, 1}, {SlotKind::Audio, 1}, "DTSHD.stream.01", "mpa"},
    {{StreamKind::Audio, 2}, {SlotKind::Audio, 2}, "DD+.stream.02", "mpa"},
    {{StreamKind::Audio, 3}, {SlotKind::Audio, 3}, "LPCM.stream.03", "mpa"},
    {{StreamKind::Audio, 4}, {SlotKind::Audio, 4}, "MLP.stream.04", "mpa"},
    {{StreamKind::Subpicture, 0}, {SlotKind::Subpicture, 0}, "Subpicture.00", "sup"},
    {{StreamKind::Subpicture, 1}, {SlotKind::Subpicture, 1}, "Subpicture.01", "sup"},
};

// Gives each test its own prompts, disc folder and window. The window keeps a pointer to the
// prompts, so they are declared first: members are destroyed in reverse order, and the window goes
// while the prompts still exist.
class WindowTest : public ::testing::Test {
protected:
    // FormActivate() is called by hand because many of the tests never show the window. The output
    // folder is set to the disc's own, which is where disc.outputs() and the file comparisons
    // look.
    WindowTest() : window(&prompts, nullptr) {
        window.FormActivate();
        window.eWorkdir->setText(QString::fromStdString(disc.out().string()));
    }

    // Takes the same way in as a file dropped by the user. Besides filling the source box it
    // enables Read EVO and Read XPL again after a failure, which several tests rely on when they
    // choose the same file a second time.
    void choose(const fs::path& evo) { window.WMDropFiles({QString::fromStdString(evo.string())}); }

    std::vector<QCheckBox*> allBoxes() const { return window.allBoxes(); }

    // Finds the table entry whose box is this very widget, by comparing pointers. A null result is
    // an answer too: the feature has no stream for that box, so it must stay empty.
    const ExpectedBox* expectedFor(QCheckBox* box) const {
        for (const ExpectedBox& expected : kFeatureBoxes) {
            if (window.box(expected.id) == box) {
                return &expected;
            }
        }
        return nullptr;
    }

    // Panel 0 shows the state and panel 1 the progress or a hint. The text comes back as
    // displayed, with the space that slog() puts in front, hence expectations such as " Ready".
    QString panel(int n) const { return window.statusPanels[static_cast<std::size_t>(n)]->text(); }

    AnsweredPrompts prompts;
    Disc disc;
    TfMain window;
};

TEST_F(WindowTest, StartsAsDesigned) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quorvel ") + QLatin1String(kVersion));
    // The icon the desktop shows for the program, at every size the icon themes get.
    EXPECT_EQ(
        window.windowIcon().availableSizes(),
        (QList<QSize>{
            {16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
    // The design size, which the resize test below takes as its base: it adds 100 and 60 pixels to
    // exactly these numbers.
    EXPECT_EQ(window.minimumSize(), QSize(362, 346));
    EXPECT_FALSE(window.bCheck->isEnabled());
    EXPECT_FALSE(window.bReadXPL->isEnabled());
    EXPECT_FALSE(window.bDemux->isEnabled());
    EXPECT_FALSE(window.bCancel->isEnabled());
    EXPECT_TRUE(window.bbEVO->isEnabled());
    EXPECT_TRUE(window.bbXPL->isEnabled());
    EXPECT_TRUE(window.cbContinue->isChecked());
    EXPECT_TRUE(window.cbFastCheck->isChecked());
    EXPECT_EQ(window.PageControl->currentIndex(), 0);
    const QStringList pages{"Status", "Video", "Audio", "Subpicture", "XPL", "Options"};
    for (int n = 0; n < pages.size(); ++n) {
        EXPECT_EQ(window.PageControl->tabText(n), pages[n]);
    }
    for (QCheckBox* box : allBoxes()) {
        EXPECT_FALSE(box->isEnabled());
        EXPECT_FALSE(box->isChecked());
    }
    EXPECT_EQ(window.cbVideo[7]->text(), "No video stream");
    EXPECT_EQ(window.cbAudio[15]->text(), "No audio stream");
    EXPECT_EQ(window.cbSub[0]->text(), "No subpicture");
    // The sixteen audio boxes stand in two columns of eight. Index 9 is the second row of the
    // second column, so it shares y = 31 with index 1 and differs from it in x.
    EXPECT_EQ(window.cbAudio[9]->geometry(), QRect(165, 31, 140, 17));
    EXPECT_EQ(window.eEVOfile->toolTip(), "Drop here the source EVO file");
    // Before a playlist is read the tree has four headings, with "Chapter" last at index 3. Read
    // XPL puts "Info" in front, which moves "Chapter" to index 4.
    EXPECT_EQ(window.tvXPL->topLevelItemCount(), 4);
    EXPECT_EQ(window.tvXPL->topLevelItem(3)->text(0), "Chapter");
    EXPECT_EQ(panel(0), " Ready");
    EXPECT_EQ(panel(1), " Select or drop an EVO file to demux");
}

// Each expected rectangle is the design value plus the share of the growth its control must take:
// edit boxes and pages widen, right-hand buttons move by 100, the bottom row moves down by 60.
TEST_F(WindowTest, ControlsKeepTheirDistancesWhenTheWindowGrows) {
    window.show();
    window.resize(362 + 100, 346 + 60);
    // The geometry is read only after events have run, so that the new size has reached the
    // controls.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.eEVOfile->geometry(), QRect(8, 8, 249 + 100, 21));
    EXPECT_EQ(window.bCheck->geometry(), QRect(294 + 100, 7, 60, 25));
    EXPECT_EQ(window.bbXPL->geometry(), QRect(263 + 100, 38, 25, 25));
    EXPECT_EQ(window.PageControl->geometry(), QRect(8, 69, 346 + 100, 219 + 60));
    EXPECT_EQ(window.bDemux->geometry(), QRect(8, 294 + 60, 60, 25));
    EXPECT_EQ(window.bCancel->geometry(), QRect(294 + 100, 294 + 60, 60, 25));
    // The logo's centre stays at the same fraction of the width.
    const double fraction = (119 + 125 / 2.0) / 362.0;
    // The design centre is 119 + 62.5 = 181.5 of 362, which at width 462 comes to about 231.6.
    // QRect::center() works in whole pixels and gives 181 for the design rectangle, so 0.5 is
    // added back; the tolerance of one pixel covers the rounding of the new position.
    EXPECT_NEAR(window.imLogo->geometry().center().x() + 0.5, fraction * 462, 1.0);
    EXPECT_EQ(window.imLogo->geometry().top(), 292 + 60);
    // The stream boxes' two columns share the room the window gained, and the XPL tree takes
    // it, so that long captions and tree lines show whole.
    EXPECT_EQ(window.cbAudio[1]->geometry(), QRect(9, 31, 140 + 50, 17));
    // Of the 100 pixels gained each column gets 50: the second column starts 50 further right,
    // because the first one widened, and is itself 50 wider.
    EXPECT_EQ(window.cbAudio[9]->geometry(), QRect(165 + 50, 31, 140 + 50, 17));
    // The XPL page is made the current one before its controls are measured, since a page that has
    // not been shown need not be laid out yet.
    window.PageControl->setCurrentIndex(4);
    QCoreApplication::processEvents();
    const int tree = window.tvXPL->width();
    const int tags = window.mXPL->width();
    // From 462 to 662 is 200 more, and the tree must take all of it while the tag view beside it
    // keeps its width.
    window.resize(362 + 300, 346 + 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.tvXPL->width(), tree + 200);
    EXPECT_EQ(window.mXPL->width(), tags);
}

TEST_F(WindowTest, StatusPanelsAreAsWideAsTheirTextAndOneLetter) {
    const QFontMetrics metrics(window.StatusBar->font());
    window.slog("Reading", 0);
    EXPECT_EQ(panel(0), " Reading");
    // The width is measured on the displayed text, leading space included, with one "a" appended
    // as a margin. An empty text therefore still leaves the width of " a", as checked below.
    EXPECT_EQ(window.statusPanelWidth(0), metrics.horizontalAdvance(" Readinga"));
    const QString longText(300, 'x');
    window.slog(longText, 1);
    EXPECT_EQ(panel(1), " " + longText);
    // The tool tip carries the progress text in full and without the leading space, so a text too
    // long for the bar can still be read. An empty text must clear it, or the old one would
    // linger.
    EXPECT_EQ(window.StatusBar->toolTip(), longText);
    window.slog("", 1);
    EXPECT_EQ(window.statusPanelWidth(1), metrics.horizontalAdvance(" a"));
    EXPECT_EQ(window.StatusBar->toolTip(), "");
}

// Qt's own layout of a plain status bar with two labels of the same widths and texts is where
// the panels must sit, whatever texts they showed before.
TEST_F(WindowTest, StatusPanelsSitWhereAPlainStatusBarPutsThem) {
    window.show();
    QCoreApplication::processEvents();
    const QFontMetrics metrics(window.StatusBar->font());
    QWidget frame;
    frame.setFont(window.font());
    frame.resize(window.size());
    // The bar lives on the stack although it has a parent. It is declared after the frame, so it
    // is destroyed first and leaves the frame's children; in the other order the frame would try
    // to delete it.
    QStatusBar plain(&frame);
    // The size grip is on by default and would take part in the plain bar's layout and picture.
    plain.setSizeGripEnabled(false);
    plain.setGeometry(window.StatusBar->geometry());
    std::array<QLabel*, 2> labels{new QLabel(&plain), new QLabel(&plain)};
    for (QLabel* label : labels) {
        plain.addWidget(label);
    }
    frame.show();
    // The sequence matters, as the same panels are reused: an ordinary line, one with other
    // widths, one far wider than the bar, then an empty one. A panel that kept anything of the
    // oversized text would be misplaced in the last step.
    const std::vector<std::pair<QString, QString>> shown{
        {"Reading", "Reading FEATURE_1.EVO 4/1536 Mbytes, Remaining time: 0:00:07"},
        {"Writing stream(s)", "Demuxing FEATURE_1.EVO 1536/1536 Mbytes, Remaining time: 0:00:00"},
        {"Ready", QString(300, 'x')},
        {"Opening", ""},
    };
    for (const auto& [status, progress] : shown) {
        window.slog(status, 0);
        window.slog(progress, 1);
        QCoreApplication::processEvents();
        const std::array<QString, 2> texts{" " + status, " " + progress};
        for (std::size_t n = 0; n < labels.size(); ++n) {
            labels[n]->setText(texts[n]);
            // The same rule as the window's own panels: displayed text plus one "a". Without equal
            // widths the comparison of positions would say nothing.
            labels[n]->setFixedWidth(metrics.horizontalAdvance(texts[n] + "a"));
        }
        QCoreApplication::processEvents();
        for (std::size_t n = 0; n < labels.size(); ++n) {
            EXPECT_EQ(window.statusPanels[n]->geometry(), labels[n]->geometry())
                << progress.left(40).toStdString();
        }
        // Equal geometry does not prove equal drawing, so the two bars are also compared pixel by
        // pixel.
        EXPECT_EQ(window.StatusBar->grab().toImage(), plain.grab().toImage())
            << progress.left(40).toStdString();
    }
}

// Read XPL lets no events run, so a status line that waited for them would never be seen.
TEST_F(WindowTest, AStatusLineReachesTheScreenWithoutEventsRunning) {
    window.show();
    QCoreApplication::processEvents();
    // Reads back what the screen shows in the area of the status bar, instead of asking the widget
    // to draw itself. Only this tells a line that was really painted from one that is merely set
    // and waits for a paint event.
    const auto onScreen = [this] {
        const QRect bar(window.StatusBar->mapTo(&window, QPoint(0, 0)), window.StatusBar->size());
        return window.screen()
            ->grabWindow(window.winId())
            .toImage()
            .copy(bar)
            .convertToFormat(QImage::Format_RGB32);
    };
    // A text as wide as the last one, a wider and a narrower one.
    for (const QString& line :
         {QString("Reading XPL 100/400 Kbytes"), QString("Reading XPL 200/400 Kbytes"),
          QString("Reading XPL 300/400 Kbytes, ") + QString(60, 'x'), QString("Done")}) {
        // No events may run between this call and the picture taken from the screen. A
        // processEvents() here would let the test pass even if slog() only queued its repaint.
        window.slog(line, 1);
        EXPECT_EQ(panel(1), " " + line);
        // grab() renders the bar afresh and so gives the picture the screen should hold. Both
        // sides are converted to one pixel format, so that a difference in format is not taken for
        // a difference in content.
        EXPECT_EQ(onScreen(),
                  window.StatusBar->grab().toImage().convertToFormat(QImage::Format_RGB32))
            << line.toStdString();
    }
}

TEST_F(WindowTest, ReadEvoTurnsTheCatalogueIntoCheckedNamedBoxes) {
    const testmux::Muxer mux = makeFeature(7, 300);
    disc.write(disc.evo("FEATURE_1.EVO"), mux);
    choose(disc.evo("FEATURE_1.EVO"));
    ASSERT_TRUE(window.bCheck->isEnabled());

    window.bCheck->click();

    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join("; ").toStdString();
    // Sizes are logged in whole Mbytes, rounded down, so this small feature counts as 0.
    QStringList expectedLog{"Opening file FEATURE_1.EVO", "File size: 0 Mbytes."};
    for (const std::string& line : mux.expect().detectLog()) {
        expectedLog << QString::fromStdString(line);
    }
    expectedLog << "Done.";
    EXPECT_EQ(logLines(window), expectedLog);
    // The expected lines come from the muxer's own record of what it wrote. This fixed text ties
    // that record to known numbers, so that the two sides cannot agree on a wrong count.
    EXPECT_EQ(expectedLog[2], "It contains 2 video streams and 6 audio streams.");
    // Goes over all the boxes, not only the listed ones, so that a box switched on without a
    // stream is noticed too.
    for (QCheckBox* box : allBoxes()) {
        const ExpectedBox* expected = expectedFor(box);
        EXPECT_EQ(box->isEnabled(), expected != nullptr) << box->objectName().toStdString();
        EXPECT_EQ(box->isChecked(), expected != nullptr) << box->objectName().toStdString();
        if (expected) {
            EXPECT_EQ(box->text().toStdString(), expected->caption);
        }
    }
    EXPECT_TRUE(window.bDemux->isEnabled());
    EXPECT_TRUE(window.bCheck->isEnabled());
    EXPECT_FALSE(window.bCancel->isEnabled());
    EXPECT_EQ(panel(0), " Ready");
    // The hint or progress text is gone after the command; what remains is the leading space of an
    // empty line.
    EXPECT_EQ(panel(1), " ");

    // A second run checks again what the user unchecked.
    window.cbAudio[2]->click();
    ASSERT_FALSE(window.cbAudio[2]->isChecked());
    window.bCheck->click();
    EXPECT_TRUE(window.cbAudio[2]->isChecked());
    EXPECT_EQ(window.cbAudio[2]->text(), "DD+.stream.02");
}

// The first Read EVO fills boxes and enables Demux, and the file is then replaced under the same
// name. The second run must take back everything the first one set, although the source box never
// changed.
TEST_F(WindowTest, AFileWithoutStreamsLeavesEveryBoxEmptyAndDemuxDisabled) {
    disc.write(disc.evo("FEATURE_1.EVO"), makeFeature(7, 20));
    choose(disc.evo("FEATURE_1.EVO"));
    window.bCheck->click();
    ASSERT_TRUE(window.bDemux->isEnabled());

    // A file with one pack header and one packet that the scan has to pass over, so nothing in it
    // may turn into a box.
    testmux::Muxer empty(3);
    empty.packHeader();
    empty.skipPacket(0xBE, 4000, testmux::Contents::FakeStartCodes);
    disc.write(disc.evo("FEATURE_1.EVO"), empty);
    window.bCheck->click();

    for (QCheckBox* box : allBoxes()) {
        EXPECT_FALSE(box->isEnabled());
        EXPECT_FALSE(box->isChecked());
        EXPECT_TRUE(box->text().startsWith("No "));
    }
    EXPECT_FALSE(window.bDemux->isEnabled());
    EXPECT_EQ(logLines(window).last(), "Done.");
}

TEST_F(WindowTest, TwoStreamsInOneBoxAreSaidInTheLogAtReadEvoAndDemux) {
    // DVD-style numbering: AC-3 0x80 and LPCM 0xA0 both fall into audio box a00.
    disc.write(disc.evo("FEATURE_1.EVO"), makeFeature(7, 40,
                                                      {{{0xE0}, testmux::PesOptions()},
                                                       {{0xBD, 0x80}, testmux::PesOptions()},
                                                       {{0xBD, 0xA0}, testmux::PesOptions()}}));
    const QString warning = "Warning: box a00 holds two streams, DD.stream 0x80 and LPCM.stream "
                            "0xA0: both are written to its one output";
    choose(disc.evo("FEATURE_1.EVO"));
    window.bCheck->click();
    EXPECT_EQ(logLines(window).count(warning), 1);
    window.bDemux->click();
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join("; ").toStdString();
    // The log is not cleared between the two commands, so 2 means one warning from Read EVO and
    // one more from Demux.
    EXPECT_EQ(logLines(window).count(warning), 2);
}

// Both parts go into one set of outputs: each file must hold the first part's bytes for its stream
// followed directly by the second part's, under the joint stem FEATURE_1_2.
TEST_F(WindowTest, DemuxWritesATwoPartFeatureIntoOneSetOfFiles) {
    const testmux::Muxer first = makeFeature(11, 300);
    const testmux::Muxer second = makeFeature(12, 200);
    disc.write(disc.evo("FEATURE_1.EVO"), first);
    disc.write(disc.evo("FEATURE_2.EVO"), second);
    choose(disc.evo("FEATURE_1.EVO"));
    window.bCheck->click();
    // Drops the lines of Read EVO, so that the whole log can be compared with what Demux alone
    // writes.
    window.mMessage->clear();

    window.bDemux->click();

    ASSERT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join("; ").toStdString();
    const testmux::Expected one = first.expect();
    const testmux::Expected two = second.expect();
    QStringList expectedLog{"Opening file FEATURE_1.EVO", "File size: 0 Mbytes."};
    std::vector<std::string> expectedFiles;
    for (const ExpectedBox& box : kFeatureBoxes) {
        const std::string name = std::string("FEATURE_1_2.") + box.caption + "." + box.extension;
        expectedFiles.push_back(name);
        expectedLog << QString::fromStdString("Creating " + (disc.out() / name).string());
        EXPECT_EQ(readFile(disc.out() / name), joined(one.output(box.slot), two.output(box.slot)))
            << name;
    }
    // The stream counts are logged at the end of each pass, so the line appears once before and
    // once after the switch to the second file.
    expectedLog << "It contains 2 video streams and 6 audio streams."
                << "Continue on FEATURE_2.EVO"
                << "It contains 2 video streams and 6 audio streams."
                << "Done.";
    EXPECT_EQ(logLines(window), expectedLog);
    // The names were collected in table order while disc.outputs() lists them sorted. Comparing
    // the complete lists also shows that no further file was created.
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(disc.outputs(), expectedFiles);
    EXPECT_TRUE(window.bDemux->isEnabled());
    EXPECT_EQ(panel(0), " Ready");
}

// The second file is looked for twice. What is there at the start decides the output name, and
// what is there after the first pass decides whether a second one runs. The two can disagree: a
// file that vanishes leaves the stem FEATURE_1_2 with the first part only, and one that appears is
// appended under the stem FEATURE_1.
TEST_F(WindowTest, ContinuationFollowsTheOptionAndTheSecondFileAtEachTest) {
    struct Case {
        const char* name;
        bool option;
        // Whether FEATURE_2.EVO exists when Demux is clicked; together with the option it settles
        // the stem.
        bool presentAtStart;
        bool presentAfterCreation; // when the outputs exist, before the first pass
        const char* stem;
        // Whether the first file is followed by the second, which shows both in the bytes written
        // and in the "Continue on" line.
        bool secondPass;
    };
    const Case cases[] = {
        {"option off", false, true, true, "FEATURE_1", false},
        {"no second file", true, false, false, "FEATURE_1", false},
        {"second file vanishes", true, true, false, "FEATURE_1_2", false},
        {"second file appears", true, false, true, "FEATURE_1", true},
    };
    const testmux::Muxer first = makeFeature(21, 40);
    const testmux::Muxer second = makeFeature(22, 30);
    disc.write(disc.evo("FEATURE_1.EVO"), first);
    choose(disc.evo("FEATURE_1.EVO"));
    window.bCheck->click();
    const Slot audio{SlotKind::Audio, 2};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Outputs and the second file of the case before are removed, so that a file left over
        // cannot satisfy the next case.
        fs::remove_all(disc.out());
        fs::create_directories(disc.out());
        window.cbContinue->setChecked(c.option);
        fs::remove(disc.evo("FEATURE_2.EVO"));
        if (c.presentAtStart) {
            disc.write(disc.evo("FEATURE_2.EVO"), second);
        }
        // The factory is called after the stem has been chosen and before the first pass, which
        // makes it the place to change the disc in between. It runs once per output, so the change
        // is repeated; writing the same file again or removing one that is already gone alters
        // nothing.
        window.outputFactory = [&](const std::string& name) -> std::unique_ptr<ByteSink> {
            if (c.presentAfterCreation) {
                disc.write(disc.evo("FEATURE_2.EVO"), second);
            } else {
                fs::remove(disc.evo("FEATURE_2.EVO"));
            }
            return std::make_unique<OutputFile>(name);
        };
        window.bDemux->click();
        const fs::path output = disc.out() / (std::string(c.stem) + ".DD+.stream.02.mpa");
        const auto expected =
            c.secondPass ? joined(first.expect().output(audio), second.expect().output(audio))
                         : first.expect().output(audio);
        EXPECT_EQ(readFile(output), expected);
        EXPECT_EQ(logLines(window).contains("Continue on FEATURE_2.EVO"), c.secondPass);
        EXPECT_EQ(logLines(window).last(), "Done.");
        // Emptied for the next case, whose search for "Continue on" would otherwise find the line
        // of this one.
        window.mMessage->clear();
    }
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(WindowTest, TheCommandLineToolWritesTheSameFilesAsTheWindow) {
    disc.write(disc.evo("FEATURE_1.EVO"), makeFeature(71, 120));
    disc.write(disc.evo("FEATURE_2.EVO"), makeFeature(72, 80));
    choose(disc.evo("FEATURE_1.EVO"));
    window.bCheck->click();
    window.cbAudio[3]->click(); // the user leaves one stream out
    window.bDemux->click();
    ASSERT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join("; ").toStdString();

    // A folder of its own, since both programs use the same file names and would otherwise
    // overwrite each other.
    const fs::path cliOut = disc.root() / "cli";
    fs::create_directories(cliOut);
    // The stream list has to match the boxes left checked: all nine of the feature except a03,
    // which was clicked off above. That is why eight outputs are expected below.
    const std::string command = std::string(QUORVEL_CLI_PATH) + " demux '" +
                                disc.evo("FEATURE_1.EVO").string() + "' -o '" + cliOut.string() +
                                "' --streams v0,v1,a00,a01,a02,a04,s00,s01 >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);

    const std::vector<std::string> names = disc.outputs();
    EXPECT_EQ(names.size(), 8u);
    EXPECT_EQ(disc.outputs(cliOut), names);
    for (const std::string& name : names) {
        EXPECT_EQ(readFile(cliOut / name), readFile(disc.out() / name)) << name;
    }
}

TEST_F(WindowTest, DropsTakeTheFirstFileByItsExtensionWithItsWholePath) {
    // A folder name of 280 characters makes the path long enough to show any cut. No such file is
    // created: a drop works on the name alone, and Read EVO is enabled without a look at the disc.
    const std::string deep =
        (disc.root() / std::string(280, 'd') / "HVDVD_TS" / "clip.evo").string();
    window.WMDropFiles({QString::fromStdString(deep), "/x/OTHER.XPL"});
    EXPECT_EQ(window.eEVOfile->text().toStdString(), deep);
    EXPECT_EQ(window.state.paths.EvoStem, "clip");
    EXPECT_TRUE(window.bCheck->isEnabled());

    // Only the first file counts. As it is neither an EVO nor a playlist the whole drop is
    // ignored, and the EVO behind it is not taken instead.
    window.WMDropFiles({"/x/notes.txt", "/x/F_1.EVO"});
    EXPECT_EQ(window.eEVOfile->text().toStdString(), deep);
    window.WMDropFiles({"/disc/ADV_OBJ/vplst000.xpl"});
    EXPECT_EQ(window.eXPLfile->text(), "/disc/ADV_OBJ/vplst000.xpl");
    // A dropped playlist also sets the EVO folder, to the HVDVD_TS beside the playlist's own
    // folder. The EVO file already chosen stays in its box.
    EXPECT_EQ(window.state.paths.EvoDir, "/disc/HVDVD_TS/");
    EXPECT_EQ(window.eEVOfile->text().toStdString(), deep);
}

TEST_F(WindowTest, BrowseDialogsOpenWhereTheDiscLayoutPointsThem) {
    disc.write(disc.evo("FEATURE_1.EVO"), makeFeature(81, 5));
    prompts.acceptFile = disc.evo("FEATURE_1.EVO").string();
    window.bbEVO->click();
    EXPECT_EQ(window.eEVOfile->text().toStdString(), disc.evo("FEATURE_1.EVO").string());
    EXPECT_TRUE(window.bCheck->isEnabled());
    // The playlist's name is derived from the place of the EVO file on the disc. The box is filled
    // although no playlist has been written there.
    EXPECT_EQ(window.eXPLfile->text().toStdString(), disc.playlist().string());

    // A playlist of another disc: the EVO dialog opens in that disc's HVDVD_TS.
    const fs::path other = disc.root() / "OTHER";
    fs::create_directories(other / "HVDVD_TS");
    window.WMDropFiles({QString::fromStdString((other / "ADV_OBJ" / "VPLST000.XPL").string())});
    // An empty answer stands for a dialog the user cancels; the folder it was opened in is still
    // recorded.
    prompts.acceptFile.clear();
    window.bbEVO->click();
    EXPECT_EQ(prompts.dialogFolder.toStdString(), (other / "HVDVD_TS").string());
    // Cancel keeps the name the dialog held.
    EXPECT_EQ(window.eEVOfile->text().toStdString(), disc.evo("FEATURE_1.EVO").string());
    EXPECT_TRUE(prompts.errors.isEmpty());
}

// Large enough that the window lets events run (every 4 MiB) during each pass.
constexpr std::size_t kLargePacks = 2600;
// 4194304 bytes into the file. Actions handed to atNextEvents() before a command run here, so a
// pass stopped by one is compared with the muxer's output up to this offset.
constexpr std::uint64_t kFirstProgressPoint = 4 * 1048576;

TEST_F(WindowTest, CancelAsksDuringDemuxAndYesStopsAfterTheBlock) {
    const testmux::Muxer first = makeFeature(31, kLargePacks);
    const testmux::Muxer second = makeFeature(32, 50);
    disc.write(disc.evo("FEATURE_1.EVO"), first);
    disc.write(disc.evo("FEATURE_2.EVO"), second);
    choose(disc.evo("FEATURE_1.EVO"));
    window.cbFastCheck->setChecked(false);
    window.bCheck->click();
    const Slot video{SlotKind::Video, 0};

    // "No" comes first and must leave a complete two-part output. The "Yes" run then writes to the
    // same names, so its shorter result also shows that old outputs are replaced and not added to.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        prompts.answerYes = yes;
        prompts.questions = 0;
        window.mMessage->clear();
        // Arranged before the click on Demux, because that click returns only when the job is
        // over. The action runs inside it, when the pass lets events through.
        atNextEvents(&window, [this] {
            EXPECT_TRUE(window.bCancel->isEnabled());
            window.bCancel->click();
        });
        window.bDemux->click();

        EXPECT_EQ(prompts.questions, 1);
        EXPECT_EQ(prompts.lastTitle, "Confirm");
        EXPECT_EQ(prompts.lastQuestion, "Are you sure to stop demuxing?");
        const fs::path output = disc.out() / "FEATURE_1_2.MPEG-2.stream.0.mpv";
        if (yes) {
            // The block that ends at the first progress point is still scanned.
            EXPECT_EQ(readFile(output), first.expect(kFirstProgressPoint).output(video));
            // Yes ends the whole job, not just the current file. The output keeps the joint stem
            // even so, as the name was chosen before the pass began.
            EXPECT_FALSE(logLines(window).contains("Continue on FEATURE_2.EVO"));
        } else {
            EXPECT_EQ(readFile(output),
                      joined(first.expect().output(video), second.expect().output(video)));
            EXPECT_TRUE(logLines(window).contains("Continue on FEATURE_2.EVO"));
        }
        EXPECT_EQ(logLines(window).last(), "Done.");
        EXPECT_FALSE(window.bCancel->isEnabled());
    }
}

// Unlike Demux, Read EVO writes nothing that could be left half done, and Cancel stops it at once.
// The streams found up to then still become checked boxes, and the log ends with "Done." as usual.
TEST_F(WindowTest, CancelDuringReadEvoStopsWithoutAQuestion) {
    disc.write(disc.evo("FEATURE_1.EVO"), makeFeature(33, kLargePacks));
    choose(disc.evo("FEATURE_1.EVO"));
    atNextEvents(&window, [this] { window.bCancel->click(); });
    window.bCheck->click();
    EXPECT_EQ(prompts.questions, 0);
    EXPECT_TRUE(window.state.CancelRequested);
    EXPECT_TRUE(window.cbVideo[0]->isChecked());
    EXPECT_EQ(logLines(window).last(), "Done.");
}

TEST_F(WindowTest, RemainingTimeIsADurationInEveryLocale) {
    const testmux::Muxer mux = makeFeature(34, kLargePacks);
    disc.write(disc.evo("FEATURE_1.EVO"), mux);
    choose(disc.evo("FEATURE_1.EVO"));
    const auto total = std::to_string(mux.bytes().size() / 1048576);
    // Hours, minutes and seconds, whatever clock the locale keeps: no designator, no
    // locale's own separators or digits.
    const QRegularExpression line(
        QString::fromStdString("^ Reading FEATURE_1\\.EVO 4/" + total +
                               " Mbytes, Remaining time: [0-9]+:[0-5][0-9]:[0-5][0-9]$"));
    const QLocale before;
    // The default locale belongs to the whole process, so it is set back after the loop. The check
    // inside is an EXPECT, which goes on after a failure and so cannot skip that.
    for (const char* name : {"en_US", "de_DE", "ja_JP", "ar_EG", "ko_KR"}) {
        SCOPED_TRACE(name);
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        QString shown;
        // The text is copied during the pass, at the first progress point; once the command has
        // ended the panel is empty again.
        atNextEvents(&window, [&] { shown = panel(1); });
        window.bCheck->click();
        EXPECT_TRUE(line.match(shown).hasMatch()) << shown.toStdString();
    }
    QLocale::setDefault(before);
}

// Closing acts like a confirmed Cancel without the question: the block at hand is finished, the
// second file is not started, and the output holds what the first 4 MiB gave. The fixture owns the
// window, so it can still be examined afterwards.
TEST_F(WindowTest, ClosingTheWindowEndsARunningPass) {
    const testmux::Muxer first = makeFeature(35, kLargePacks);
    disc.write(disc.evo("FEATURE_1.EVO"), first);
    disc.write(disc.evo("FEATURE_2.EVO"), makeFeature(36, 20));
    choose(disc.evo("FEATURE_1.EVO"));
    window.cbFastCheck->setChecked(false);
    window.bCheck->click();
    window.show();
    atNextEvents(&window, [this] { window.close(); });
    window.bDemux->click();
    EXPECT_EQ(prompts.questions, 0);
    EXPECT_FALSE(logLines(window).contains("Continue on FEATURE_2.EVO"));
    EXPECT_EQ(readFile(disc.out() / "FEATURE_1_2.MPEG-2.stream.0.mpv"),
              first.expect(kFirstProgressPoint).output({testmux::SlotKind::Video, 0}));
}

TEST_F(WindowTest, APassHoldsOffTheOtherCommandsButNotTheBoxes) {
    const testmux::Muxer mux = makeFeature(41, kLargePacks);
    disc.write(disc.evo("FEATURE_1.EVO"), mux);
    choose(disc.evo("FEATURE_1.EVO"));
    window.bCheck->click();
    // Makes sure the button was enabled beforehand; otherwise finding it disabled during the pass
    // would prove nothing.
    ASSERT_TRUE(window.bReadXPL->isEnabled());
    const Slot audio{SlotKind::Audio, 1};

    // Unchecked at the first progress point: the block read before it is not written.
    atNextEvents(&window, [this] {
        EXPECT_FALSE(window.bCheck->isEnabled());
        EXPECT_FALSE(window.bReadXPL->isEnabled());
        EXPECT_FALSE(window.bDemux->isEnabled());
        EXPECT_FALSE(window.bbEVO->isEnabled());
        EXPECT_FALSE(window.bbXPL->isEnabled());
        EXPECT_TRUE(window.cbAudio[1]->isEnabled());
        // A drop during a pass must be ignored, not kept for later: the source box is compared
        // with the old name once Demux has returned.
        window.WMDropFiles({"/elsewhere/OTHER.EVO"});
        window.cbAudio[1]->click();
    });
    window.bDemux->click();

    EXPECT_EQ(window.eEVOfile->text().toStdString(), disc.evo("FEATURE_1.EVO").string());
    // 4194304 - 65536 = 4128768. Events run after a block of 64 KiB has been read but before it is
    // written, so unchecking the box there already leaves that block out.
    const std::uint64_t stop = kFirstProgressPoint - 65536;
    // Every other stream is expected whole; only the unchecked one is limited, to the packets that
    // begin before the stop.
    const testmux::Expected expected =
        mux.expect(testmux::kWholeStream,
                   [&](Slot slot, std::uint64_t offset) { return slot != audio || offset < stop; });
    EXPECT_EQ(readFile(disc.out() / "FEATURE_1.DTSHD.stream.01.mpa"), expected.output(audio));
    EXPECT_TRUE(window.bCheck->isEnabled());
    EXPECT_TRUE(window.bReadXPL->isEnabled());
    EXPECT_TRUE(window.bDemux->isEnabled());
    EXPECT_TRUE(window.bbEVO->isEnabled());
}

TEST_F(WindowTest, FailuresEndTheCommandWithItsButtonDisabled) {
    disc.write(disc.evo("FEATURE_1.EVO"), makeFeature(51, 30));
    choose(disc.evo("FEATURE_1.EVO"));
    window.bCheck->click();

    // An output that cannot be created at the third box: the first two stay, empty.
    int created = 0;
    window.outputFactory = [&](const std::string& name) -> std::unique_ptr<ByteSink> {
        // Outputs are created in box order, so the third call is the first audio box and both
        // video files exist by then.
        if (++created == 3) {
            throw FileError("Cannot create file \"" + name + "\". No such file or directory");
        }
        return std::make_unique<OutputFile>(name);
    };
    window.mMessage->clear();
    window.bDemux->click();
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(prompts.errors[0].startsWith("Cannot create file"));
    EXPECT_EQ(disc.outputs(), (std::vector<std::string>{"FEATURE_1.MPEG-2.stream.0.mpv",
                                                        "FEATURE_1.VC-1.stream.1.mpv"}));
    EXPECT_EQ(fs::file_size(disc.out() / "FEATURE_1.MPEG-2.stream.0.mpv"), 0u);
    EXPECT_FALSE(logLines(window).contains("Done."));
    EXPECT_FALSE(window.bDemux->isEnabled());
    // The state panel keeps the step that failed, here the opening of the files. The later
    // failures show the same with " Writing stream(s)" and " Opening".
    EXPECT_EQ(panel(0), " Opening");
    // The outputs were closed: they can be opened exclusively again.
    EXPECT_NO_THROW(OutputFile((disc.out() / "FEATURE_1.MPEG-2.stream.0.mpv").string()));

    // A write that fails during the pass.
    class FailingSink final : public ByteSink {
    public:
        void write(const std::uint8_t*, std::size_t) override {
            throw FileError(kStreamWriteError);
        }
    };
    window.outputFactory = [](const std::string&) { return std::make_unique<FailingSink>(); };
    // Two clicks leave the box as it was, but a click on a box is what enables Demux again after
    // the failure.
    window.cbVideo[0]->click();
    window.cbVideo[0]->click();
    ASSERT_TRUE(window.bDemux->isEnabled());
    window.bDemux->click();
    ASSERT_EQ(prompts.errors.size(), 2);
    EXPECT_EQ(prompts.errors[1], "Stream write error");
    EXPECT_EQ(panel(0), " Writing stream(s)");
    EXPECT_FALSE(window.bDemux->isEnabled());
    EXPECT_FALSE(window.bCancel->isEnabled());

    // A source that has gone: Read EVO stops at the open.
    fs::remove(disc.evo("FEATURE_1.EVO"));
    window.mMessage->clear();
    window.bCheck->click();
    ASSERT_EQ(prompts.errors.size(), 3);
    EXPECT_NE(prompts.errors[2].indexOf("FEATURE_1.EVO"), -1);
    EXPECT_EQ(logLines(window), QStringList{"Opening file FEATURE_1.EVO"});
    EXPECT_FALSE(window.bCheck->isEnabled());
    EXPECT_EQ(panel(0), " Opening");
    for (QCheckBox* box : allBoxes()) {
        // The boxes were filled by the earlier Read EVO. A failed one must not leave them usable,
        // as they would describe a source that could not be read.
        EXPECT_FALSE(box->isEnabled());
    }
    // The file is still gone. Choosing it again enables Read EVO all the same, since its existence
    // is tested only when it is opened.
    choose(disc.evo("FEATURE_1.EVO"));
    EXPECT_TRUE(window.bCheck->isEnabled());
}

#ifndef _WIN32
// Takes the place of the system's read call: it returns -1 and leaves the reason in errno, which
// the error report has to pick up.
ssize_t failedRead(int, void*, std::size_t) {
    errno = EIO;
    return -1;
}

// The error report shows what failed, on which file and why: a read that the system fails, of
// the EVO file and of the playlist, and a write to a full disk.
TEST_F(WindowTest, TheErrorReportNamesTheFileAndTheSystemsReason) {
    disc.write(disc.evo("FEATURE_1.EVO"), makeFeature(53, 30));
    { std::ofstream(disc.playlist(), std::ios::binary) << testmux::kTwoTitlePlaylist; }
    const std::string evo = disc.evo("FEATURE_1.EVO").string();
    const std::string reason = test::systemReasonText(EIO);
    {
        // The replacement holds for every later read, so the call that was in place is kept and
        // put back at the end of the block, also when the block is left early. Read EVO further
        // down needs the real one.
        struct Restore {
            SourceReadCall call;
            ~Restore() { replaceSourceReadCall(call); }
        } restore{replaceSourceReadCall(&failedRead)};
        choose(disc.evo("FEATURE_1.EVO"));
        window.bCheck->click();
        window.bReadXPL->click();
    }
    ASSERT_EQ(prompts.errors.size(), 2);
    EXPECT_EQ(prompts.errors[0].toStdString(), "Stream read error: \"" + evo + "\": " + reason);
    EXPECT_EQ(prompts.errors[1].toStdString(),
              "Stream read error: \"" + disc.playlist().string() + "\": " + reason);

    const test::RefusingOutput full;
    ASSERT_FALSE(full.path().empty());
    // Read EVO was disabled by the failed read; choosing the file once more enables it, and its
    // success gives Demux boxes to write.
    choose(disc.evo("FEATURE_1.EVO"));
    window.bCheck->click();
    bool first = true;
    window.outputFactory = [&](const std::string& name) {
        // std::exchange() yields true on the first call only: the first output is the one that
        // refuses its data, and the others are ordinary files. The report must therefore name
        // exactly that path.
        return std::make_unique<OutputFile>(std::exchange(first, false) ? full.path() : name);
    };
    window.bDemux->click();
    ASSERT_EQ(prompts.errors.size(), 3);
    EXPECT_EQ(prompts.errors[2].toStdString(),
              "Stream write error: \"" + full.path() + "\": " + test::systemReasonText(ENOSPC));
}
#endif

TEST_F(WindowTest, ReadXplThenDemuxNamesFilesWithThePlaylistLabels) {
    const testmux::Muxer mux = makeFeature(61, 60);
    disc.write(disc.evo("FEATURE_1.EVO"), mux);
    { std::ofstream(disc.playlist(), std::ios::binary) << testmux::kTwoTitlePlaylist; }
    choose(disc.evo("FEATURE_1.EVO"));
    EXPECT_EQ(window.eXPLfile->text().toStdString(), disc.playlist().string());
    window.bCheck->click(); // every box of the file checked; the playlist lists fewer
    window.mMessage->clear();

    window.bReadXPL->click();

    ASSERT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join("; ").toStdString();
    EXPECT_EQ(window.PageControl->currentIndex(), 4);
    // The window is never shown here, so isVisible() would be false in any case. isVisibleTo()
    // asks whether the view would be seen if the window were.
    EXPECT_TRUE(window.mXPL->isVisibleTo(&window));
    const QStringList view = window.mXPL->toPlainText().split('\n');
    EXPECT_EQ(view.first().trimmed().left(14), "<Title id=\"Fea");
    EXPECT_EQ(view.last().trimmed(), "</Title>");
    ASSERT_EQ(window.tvXPL->topLevelItemCount(), 5);
    const QTreeWidgetItem* info = window.tvXPL->topLevelItem(0);
    EXPECT_EQ(info->text(0), "Info");
    EXPECT_EQ(info->child(0)->text(0), "Title: Sample Disc");
    EXPECT_EQ(info->child(1)->text(0), "Name: The Feature");
    EXPECT_EQ(info->child(2)->text(0), "Duration: 01:30:00:00");
    EXPECT_EQ(window.tvXPL->topLevelItem(4)->child(1)->text(0), "00:12:30:00: Middle");
    const QStringList log = logLines(window);
    EXPECT_EQ(log.first(), "Open VPLST000.XPL");
    EXPECT_TRUE(log.contains("DD+.6ch.stream.02.English found!"));
    EXPECT_EQ(log.last(), "Done.");

    // Read EVO had named this box "MPEG-2.stream.0". The playlist's codec replaces that in the
    // caption and the file name, while the stream behind the box, and so the bytes written, stay
    // the same.
    EXPECT_EQ(window.cbVideo[0]->text(), "VC-1.stream.0");
    EXPECT_EQ(window.cbAudio[2]->text(), "DD+.6ch.stream.02.English");
    EXPECT_EQ(window.cbAudio[2]->toolTip(), "DD+.6ch.stream.02.English");
    // The playlist's description is shown unchanged, separators included. They are replaced only
    // when the output name is made.
    EXPECT_EQ(window.cbAudio[1]->text(), "DTS-HD.8ch.stream.01.../../escape");
    EXPECT_EQ(window.cbSub[0]->text(), "2bitRLE.stream.00.a/b\\c:d");
    // Boxes the playlist does not list keep a stale mark but are not enabled.
    EXPECT_TRUE(window.cbVideo[1]->isChecked());
    EXPECT_FALSE(window.cbVideo[1]->isEnabled());

    window.cbContinue->setChecked(false);
    window.bDemux->click();
    ASSERT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join("; ").toStdString();
    // Slash, backslash and colon each become an underscore, so "../../escape" turns into
    // ".._.._escape" and "a/b\c:d" into "a_b_c_d", and the file stays in the output folder. Four
    // names for the four listed boxes also show that a box which is checked but disabled is not
    // written.
    const std::vector<std::string> expectedFiles{
        "FEATURE_1.2bitRLE.stream.00.a_b_c_d.sup", "FEATURE_1.DD+.6ch.stream.02.English.mpa",
        "FEATURE_1.DTS-HD.8ch.stream.01..._.._escape.mpa", "FEATURE_1.VC-1.stream.0.mpv"};
    EXPECT_EQ(disc.outputs(), expectedFiles);
    const testmux::Expected expected = mux.expect();
    EXPECT_EQ(readFile(disc.out() / "FEATURE_1.DD+.6ch.stream.02.English.mpa"),
              expected.output({SlotKind::Audio, 2}));
    EXPECT_EQ(readFile(disc.out() / "FEATURE_1.VC-1.stream.0.mpv"),
              expected.output({SlotKind::Video, 0}));
    EXPECT_FALSE(fs::exists(disc.root() / "escape.mpa"));
}

TEST_F(WindowTest, OutputNamesKeepThePlaylistsOwnBytes) {
    const testmux::Muxer mux = makeFeature(91, 30);
    disc.write(disc.evo("FEATURE_1.EVO"), mux);
    // Latin-1 text: shown decoded, written as the playlist holds it.
    testmux::writeText(disc.playlist(),
                       "<Playlist displayName=\"x\">"
                       "<AudioAttributeItem index=\"1\" codec=\"DD\" channels=\"2\"/>"
                       "<Title id=\"t\"><PrimaryAudioVideoClip src=\"FEATURE_1.MAP\">"
                       "<Audio track=\"1\" streamNumber=\"1\" mediaAttr=\"1\" "
                       "description=\"Fran\xe7"
                       "ais\"/></PrimaryAudioVideoClip></Title>"
                       "</Playlist>");
    choose(disc.evo("FEATURE_1.EVO"));
    // Read EVO is not used here: the playlist alone names, enables and checks the box, which is
    // enough for Demux. Its stream number 1 becomes box index 0, hence "stream.00".
    window.bReadXPL->click();
    ASSERT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join("; ").toStdString();
    // The literal is split after \xe7 because a hexadecimal escape takes in every hex digit that
    // follows, and the "a" of "ais" is one.
    EXPECT_EQ(window.cbAudio[0]->text(), QString::fromLatin1("DD.2ch.stream.00.Fran\xe7"
                                                             "ais"));
    window.bDemux->click();
    ASSERT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join("; ").toStdString();
    // The name must hold the single byte E7 from the playlist. Had the output name been made from
    // the decoded caption and encoded as UTF-8, it would hold C3 A7 and this file would not be
    // found.
    const fs::path output = disc.out() / "FEATURE_1.DD.2ch.stream.00.Fran\xe7"
                                         "ais.mpa";
    EXPECT_EQ(readFile(output), mux.expect().output({testmux::SlotKind::Audio, 0}));
}

TEST_F(WindowTest, ReadXplErrorsLeaveTheViewHiddenAndTheButtonDisabled) {
    choose(disc.evo("FEATURE_1.EVO"));
    window.bReadXPL->click(); // no playlist on the disc yet
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_NE(prompts.errors[0].indexOf("VPLST000.XPL"), -1);
    // The button stays disabled until a source is chosen again, which is why choose() is repeated
    // before the second attempt.
    EXPECT_FALSE(window.bReadXPL->isEnabled());
    EXPECT_EQ(window.PageControl->currentIndex(), 4);

    {
        std::ofstream(disc.playlist(), std::ios::binary)
            << "<Playlist displayName=\"x\"><AudioAttributeItem index=\"one\" codec=\"DD\"/>";
    }
    choose(disc.evo("FEATURE_1.EVO"));
    window.bReadXPL->click();
    ASSERT_EQ(prompts.errors.size(), 2);
    // The message has to lead to the place in the playlist: the offending value, the file, the
    // line and the attribute. The text also ends without closing its root element, but the bad
    // number comes first and is what gets reported.
    EXPECT_EQ(prompts.errors[1],
              QString::fromStdString("'one' is not a valid integer value: \"" +
                                     disc.playlist().string() + "\", line 1, attribute index"));
    EXPECT_FALSE(window.mXPL->isVisibleTo(&window));
    EXPECT_FALSE(window.bReadXPL->isEnabled());
}

} // namespace
} // namespace quorvel::windowtest
