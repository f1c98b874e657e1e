// The settings kept between runs: RegRead, RegWrite and the window they restore.
#include "app/TfMain.h"
#include "platform/Registry.h"
#include "tests/support/TempFolder.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QLineEdit>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTime>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// The tests prepare a store file in a temporary folder, run a window over a FileRegistry on it,
// and compare the file's text or a later window's controls with what is expected. start() shows a
// window and activates it, which loads the settings; shown() stops before the load, for tests that
// first change the window or call RegRead themselves; close() makes the window save. The helpers
// parse the file on their own, without FileRegistry, so a mistake shared by its reading and
// writing would still show.
const std::string kStoreStart = "Windows Registry Editor Version 5.00\n\n"
                                "[HKEY_CURRENT_USER\\Software\\Tolvane\\Quorvel]\n";
// Without a line end, because storedValues compares it with lines already cut at theirs.
const std::string kKeyLine = "[HKEY_CURRENT_USER\\Software\\Tolvane\\Quorvel]";
constexpr int kXplPage = 4;

// Never blocks a test with a dialog; keeps what the window reported.
class QuietPrompts final : public Prompts {
public:
    QStringList errors;
    bool runFileDialog(QFileDialog&) override { return false; }
    bool confirm(QWidget*, const QString&, const QString&) override { return false; }
    void reportError(QWidget*, const QString& text) override { errors << text; }
};

// The registry form of a 32-bit number, as the store file writes it.
std::string dword(std::int32_t value) {
    // The cast to unsigned gives negative numbers their two's complement form: 96 becomes
    // dword:00000060 and -25 becomes dword:ffffffe7.
    return QStringLiteral("dword:%1")
        .arg(static_cast<std::uint32_t>(value), 8, 16, QChar('0'))
        .toStdString();
}

// The values of the settings key in the order the store file holds them: name and the text
// after "=".
std::vector<std::pair<std::string, std::string>> storedValues(const fs::path& store) {
    std::vector<std::pair<std::string, std::string>> values;
    const std::string text = test::readWholeFile(store);
    bool inKey = false;
    std::size_t start = 0;
    while (start < text.size()) {
        // A last line without a line end makes find return npos; min turns that into the text's
        // end, and the next start then lies past it and ends the loop.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.starts_with('[')) {
            // Any other key's header switches this off again, so values of foreign keys are not
            // collected.
            inKey = line == kKeyLine;
        } else if (inKey && line.starts_with('"')) {
            // The name ends at the first quote followed by an equals sign. In "AudioExt"="mpa"
            // that quote is at 9, so the name is the 8 characters from 1 and the value is all from
            // 11 on, its own quotes and escapes left as written.
            const std::size_t close = line.find("\"=");
            values.emplace_back(line.substr(1, close - 1), line.substr(close + 2));
        }
    }
    return values;
}

std::optional<std::string> storedValue(const fs::path& store, const std::string& name) {
    for (auto& [valueName, value] : storedValues(store)) {
        if (valueName == name) {
            return value;
        }
    }
    return std::nullopt;
}

// "hex:01,02,..." to bytes.
std::vector<std::uint8_t> hexBytes(const std::string& value) {
    std::vector<std::uint8_t> bytes;
    // Starts after the colon and steps over two digits and a comma: in hex:01,02 it reads at 4 and
    // 7, and stops at 10, past the end.
    for (std::size_t i = value.find(':') + 1; i + 1 < value.size(); i += 3) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(value.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Local date and time as days since 30 December 1899, worked out by Qt's calendar.
double localDaysNow() {
    // One reading serves both the date and the time, so midnight cannot fall between them. Noon on
    // 1 January 1900 would give 2.5.
    const QDateTime now = QDateTime::currentDateTime();
    return static_cast<double>(QDate(1899, 12, 30).daysTo(now.date())) +
           now.time().msecsSinceStartOfDay() / 86400000.0;
}

// The client rectangle that a window with this one's frame has for the outer rectangle.
QRect clientFor(const QWidget& window, const QRect& outer) {
    // Each edge moves by the distance between this window's frame and its client area. A frame of
    // 2 pixels on every side would turn (30, 40, 480, 400) into (32, 42, 476, 396).
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return outer.adjusted(client.left() - frame.left(), client.top() - frame.top(),
                          client.right() - frame.right(), client.bottom() - frame.bottom());
}

// The settings loaded from VideoExt on hold the window's creation values.
void expectCreationValuesFromVideoExtOn(const TfMain& window) {
    // Shared by a first start and by a load that stops at VideoExt, which must leave the same
    // values. AudioExt is loaded before that point, so the tests check it themselves.
    EXPECT_EQ(window.eVideoExt->text(), "mpv");
    EXPECT_EQ(window.eSubExt->text(), "sup");
    EXPECT_EQ(window.eWorkdir->text(), "");
    EXPECT_EQ(window.state.paths.EvoDir, "");
    EXPECT_EQ(window.state.paths.XplDir, "");
    EXPECT_TRUE(window.cbContinue->isChecked());
    EXPECT_TRUE(window.cbFastCheck->isChecked());
}

void letEventsRun() {
    QCoreApplication::processEvents();
}

// Lays out the playlist page without handling window-system events (which would bring the
// activation, and with it a second RegRead).
void showXplPage(TfMain& window) {
    window.PageControl->setCurrentIndex(kXplPage);
    // The null receiver means every object, so the page, its splitter and the tree all get their
    // waiting layout requests; until then the tree's width is not the one the user would see.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Should anything reach for the user's own store, it lands in this folder instead.
        savedConfigHome_ = qgetenv("XDG_CONFIG_HOME");
        // qgetenv returns an empty array for an unset variable as well as an empty one; this flag
        // lets TearDown tell whether to restore or to unset.
        hadConfigHome_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((folder.path() / "config").string()));
    }

    // Runs after every test here, so each one also checks that no window fell back on the default
    // store. The check is not fatal: the environment is restored either way.
    void TearDown() override {
        EXPECT_FALSE(fs::exists(folder.path() / "config" / "quorvel"))
            << "the default store was touched";
        if (hadConfigHome_) {
            qputenv("XDG_CONFIG_HOME", savedConfigHome_);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }

    // A window shown as at start-up, whose settings have not been loaded yet.
    std::unique_ptr<TfMain> shown() {
        // No events run after show(), so the activation that would load the settings has not
        // arrived when the window is returned.
        auto window = std::make_unique<TfMain>(&prompts, &registry);
        window->show();
        return window;
    }

    // A window as the user first sees it: shown, activated once, settings loaded.
    std::unique_ptr<TfMain> start() {
        auto window = shown();
        // Called directly so that the load happens here, not whenever the window system's
        // activation is handled.
        window->FormActivate();
        return window;
    }

    void close(TfMain& window) {
        // The save has happened by the time this returns. The list of errors is never cleared, so
        // a report from any earlier window of the same test fails here too.
        window.close();
        EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    }

    void writeStore(const std::string& values) {
        // Replaces the whole file, along with whatever an earlier close saved.
        test::writeWholeFile(store, kStoreStart + values);
    }

    test::TempFolder folder;
    // The order of these members matters: the store's path is built from the folder, and the
    // registry from that path.
    fs::path store = folder.path() / "settings.reg";
    FileRegistry registry{store.string()};
    QuietPrompts prompts;

private:
    QByteArray savedConfigHome_;
    bool hadConfigHome_ = false;
};

TEST_F(SettingsTest, FirstStartKeepsCreationValuesAndFirstCloseWritesAllNineteen) {
    auto window = start();
    EXPECT_FALSE(fs::exists(store)) << "loading must not create the key";
    EXPECT_EQ(window->eAudioExt->text(), "mpa");
    expectCreationValuesFromVideoExtOn(*window);
    EXPECT_EQ(window->windowState(), Qt::WindowNoState);
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(window->size(), QSize(362, 346));
    // Taken before closing, as the stored place and size are those of the frame, not of the client
    // area.
    const QRect outer = window->frameGeometry();

    // The playlist page has never been shown: the tree's width is still the designed one.
    close(*window);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"WindowState", dword(0)},
        {"Top", dword(outer.top())},
        {"Left", dword(outer.left())},
        {"Width", dword(outer.width())},
        {"Height", dword(outer.height())},
        {"TreeWidth", dword(96)},
        {"AudioExt", "\"mpa\""},
        {"VideoExt", "\"mpv\""},
        {"SubExt", "\"sup\""},
        {"Workdir", "\"\""},
        {"EVOdir", "\"\""},
        {"XPLdir", "\"\""},
        {"Continue", dword(1)},
        {"FastCheck", dword(1)},
        {"MkvWav", dword(1)},
        {"MkvPgs", dword(1)},
        {"MkvChapters", dword(1)},
        {"MKVdir", "\"\""},
    };
    auto values = storedValues(store);
    // Fatal, because back() and pop_back() below need a value to work on. Install is taken off
    // after its place at the end is checked, since its bytes depend on the clock; the rest are
    // compared in order.
    ASSERT_EQ(values.size(), 19u);
    EXPECT_EQ(values.back().first, "Install");
    values.pop_back();
    EXPECT_EQ(values, expected);

    auto next = start();
    showXplPage(*next);
    EXPECT_EQ(next->tvXPL->width(), 96);
}

TEST_F(SettingsTest, EverySettingSurvivesARestart) {
    auto first = start();
    // The user widens the tree on the playlist page, then goes back.
    showXplPage(*first);
    first->splXPL->setSizes({150, first->splXPL->width() - 150});
    ASSERT_EQ(first->tvXPL->width(), 150);
    first->PageControl->setCurrentIndex(0);

    struct EditCase {
        // A pointer to member lets one list fill the edits of the first window and check those of
        // the second.
        QLineEdit* TfMain::*edit;
        QString text;
    };
    // These texts, like the folders and marks set below, differ from the creation values, so a
    // load that did nothing could not pass. The working folder has quotation marks and a letter
    // outside ASCII, which the file must carry unharmed.
    const std::vector<EditCase> edits = {
        {&TfMain::eVideoExt, "m2v"},
        {&TfMain::eAudioExt, "ac3"},
        {&TfMain::eSubExt, "idx"},
        {&TfMain::eWorkdir, QString::fromUtf8("/home/ana/Filme für \"Kino\"/")},
    };
    for (const EditCase& c : edits) {
        ((*first).*(c.edit))->setText(c.text);
    }
    const std::string evoDir = "/media/d\xC3\xADsc/HVDVD_TS/";
    const std::string xplDir = "/media/d\xC3\xADsc/ADV_OBJ/";
    first->state.paths.EvoDir = evoDir;
    first->state.paths.XplDir = xplDir;
    first->cbContinue->setChecked(false);
    first->cbFastCheck->setChecked(false);
    first->cbMkvWav->setChecked(false);
    first->cbMkvChapters->setChecked(false);
    // Left of and above the primary screen.
    first->move(-40, -25);
    first->resize(500, 420);
    const QRect outer = first->frameGeometry();
    ASSERT_EQ(outer.topLeft(), QPoint(-40, -25));
    close(*first);
    // Negative coordinates must come back signed; Top is stored here as dword:ffffffe7.
    EXPECT_EQ(storedValue(store, "Top"), dword(-25));
    EXPECT_EQ(storedValue(store, "Left"), dword(-40));

    auto second = start();
    // Read before the offscreen platform handles the move: it nudges a window whose frame
    // lies off its screen by the frame's width.
    EXPECT_EQ(second->frameGeometry(), outer);
    EXPECT_EQ(second->size(), QSize(500, 420));
    EXPECT_EQ(second->windowState(), Qt::WindowNoState);
    for (const EditCase& c : edits) {
        EXPECT_EQ(((*second).*(c.edit))->text(), c.text);
    }
    EXPECT_EQ(second->state.paths.EvoDir, evoDir);
    EXPECT_EQ(second->state.paths.XplDir, xplDir);
    EXPECT_FALSE(second->cbContinue->isChecked());
    EXPECT_FALSE(second->cbFastCheck->isChecked());
    EXPECT_FALSE(second->cbMkvWav->isChecked());
    EXPECT_FALSE(second->cbMkvChapters->isChecked());
    showXplPage(*second);
    // The tree kept what the wider window gave it after the user's 150 pixels.
    EXPECT_EQ(second->tvXPL->width(), 150 + 500 - kDesignedWidth);
}

TEST_F(SettingsTest, ClosingMaximisedKeepsTheLastOwnPlaceAndSize) {
    auto first = start();
    first->move(30, 40);
    first->resize(480, 400);
    const QRect outer = first->frameGeometry();
    // Both rectangles are needed later: normalGeometry() speaks of the client area,
    // frameGeometry() of the frame.
    const QRect client = first->geometry();
    close(*first);
    const auto placeAndSize = [this] {
        std::vector<std::optional<std::string>> values;
        for (const char* name : {"Top", "Left", "Width", "Height"}) {
            values.push_back(storedValue(store, name));
        }
        return values;
    };
    const auto ownPlaceAndSize = placeAndSize();
    // Without this, four missing values would equal four missing values after the second close,
    // and the test would prove nothing.
    ASSERT_EQ(ownPlaceAndSize.front(), dword(40));

    auto second = start();
    ASSERT_EQ(second->frameGeometry(), outer);
    second->setWindowState(Qt::WindowMaximized);
    letEventsRun();
    // Makes sure the window has really taken the screen's size; otherwise unchanged stored values
    // would not show that saving left them out.
    ASSERT_NE(second->frameGeometry(), outer);
    close(*second);
    EXPECT_EQ(storedValue(store, "WindowState"), dword(2));
    EXPECT_EQ(placeAndSize(), ownPlaceAndSize);

    auto third = start();
    EXPECT_TRUE(third->windowState().testFlag(Qt::WindowMaximized));
    // Even before events run, the maximised window must already know the size and place to go back
    // to. The steps below then carry out both changes of state and compare the results.
    EXPECT_EQ(third->normalGeometry(), client);
    letEventsRun();
    EXPECT_TRUE(third->isMaximized());
    EXPECT_EQ(third->frameGeometry(), third->screen()->availableGeometry());
    third->setWindowState(Qt::WindowNoState);
    letEventsRun();
    EXPECT_EQ(third->frameGeometry(), outer);
    EXPECT_EQ(third->geometry(), client);
}

TEST_F(SettingsTest, InstallIsWrittenOnceAndNeverChanged) {
    // The clock is read on both sides of the save, so the stored moment must lie between the two
    // readings.
    const double before = localDaysNow();
    close(*start());
    const double after = localDaysNow();
    const auto install = storedValue(store, "Install");
    ASSERT_TRUE(install.has_value());
    ASSERT_TRUE(install->starts_with("hex:"));
    const std::vector<std::uint8_t> bytes = hexBytes(*install);
    ASSERT_EQ(bytes.size(), 8u);
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The lowest byte comes first: byte 0 fills bits 0 to 7 and byte 7 fills bits 56 to 63.
        // The size was asserted above, so the shift stays below 64.
        bits |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    }
    const double days = std::bit_cast<double>(bits);
    // Allowance for the clock's step between the two readings, not for the test's speed.
    const double aSecond = 1.0 / 86400;
    EXPECT_GE(days, before - aSecond);
    EXPECT_LE(days, after + aSecond);

    auto later = start();
    // A changed value proves that the second save did write, so an equal Install means that it was
    // left out and not that nothing was saved.
    later->eWorkdir->setText("/elsewhere/");
    close(*later);
    EXPECT_EQ(storedValue(store, "Workdir"), "\"/elsewhere/\"");
    EXPECT_EQ(storedValue(store, "Install"), install);

    // An Install value of any age stays as it is.
    writeStore("\"Install\"=hex:00,00,00,00,00,00,f0,3f\n");
    close(*start());
    EXPECT_EQ(storedValue(store, "Install"), "hex:00,00,00,00,00,00,f0,3f");
    // The store began with Install alone, so the save must have added the other eighteen beside
    // it.
    EXPECT_EQ(storedValues(store).size(), 19u);
}

TEST_F(SettingsTest, AValueOfTheWrongTypeStopsTheLoadThere) {
    // VideoExt is a number where a text is due. The values after it are sound and differ from the
    // creation values, so loading any of them would be noticed. In decimal the window is 480 by
    // 400 at left 30 and top 40, and the tree 130 wide. The file's order does not matter, as
    // values are looked up in the loader's own order.
    writeStore("\"Width\"=dword:000001e0\n"
               "\"Height\"=dword:00000190\n"
               "\"Top\"=dword:00000028\n"
               "\"Left\"=dword:0000001e\n"
               "\"WindowState\"=dword:00000002\n"
               "\"TreeWidth\"=dword:00000082\n"
               "\"AudioExt\"=\"dts\"\n"
               "\"VideoExt\"=dword:00000007\n"
               "\"SubExt\"=\"idx\"\n"
               "\"Workdir\"=\"/out/\"\n"
               "\"EVOdir\"=\"/disc/HVDVD_TS/\"\n"
               "\"XPLdir\"=\"/disc/ADV_OBJ/\"\n"
               "\"Continue\"=dword:00000000\n"
               "\"FastCheck\"=dword:00000000\n");
    auto window = shown();
    // Worked out before the load, while the window still has the frame of its normal state.
    const QRect storedClient = clientFor(*window, QRect(30, 40, 480, 400));
    try {
        window->RegRead();
        ADD_FAILURE() << "no error";
    } catch (const RegistryError& error) {
        EXPECT_NE(std::string(error.what()).find("'VideoExt'"), std::string::npos) << error.what();
    }

    // Read before it: applied.
    EXPECT_TRUE(window->windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(window->normalGeometry(), storedClient);
    EXPECT_EQ(window->eAudioExt->text(), "dts");
    showXplPage(*window);
    EXPECT_EQ(window->tvXPL->width(), 130);
    // From it on: not loaded.
    expectCreationValuesFromVideoExtOn(*window);
}

TEST_F(SettingsTest, AnyStoredMarkButZeroChecksTheOption) {
    struct Case {
        std::string stored;
        bool wasChecked;
        bool checked;
    };
    // In each case the box starts opposite to the expected result, so the load itself has to
    // change it. The mark ffffffff is -1 as a signed number and still counts as checked.
    for (const Case& c : std::vector<Case>{{"00000007", false, true},
                                           {"ffffffff", false, true},
                                           {"00000001", false, true},
                                           {"00000000", true, false}}) {
        SCOPED_TRACE(c.stored);
        writeStore("\"Continue\"=dword:" + c.stored + "\n\"FastCheck\"=dword:" + c.stored + "\n");
        auto window = shown();
        window->cbContinue->setChecked(c.wasChecked);
        window->cbFastCheck->setChecked(c.wasChecked);
        window->FormActivate();
        EXPECT_EQ(window->cbContinue->isChecked(), c.checked);
        EXPECT_EQ(window->cbFastCheck->isChecked(), c.checked);
    }
}

TEST_F(SettingsTest, AStoredExtensionIsShownWholeAndTypingStaysLimited) {
    struct Case {
        QString stored;
        QString afterTyping;
    };
    // The edit takes five typed characters: ac3 has room for x and y but not z, while the stored
    // text of eight is already past the limit and takes none.
    for (const Case& c : std::vector<Case>{{"abcdefgh", "abcdefgh"}, {"ac3", "ac3xy"}}) {
        SCOPED_TRACE(c.stored.toStdString());
        writeStore("\"AudioExt\"=\"" + c.stored.toStdString() + "\"\n");
        auto window = start();
        EXPECT_EQ(window->eAudioExt->text(), c.stored);
        // Moves the cursor to the end without selecting, so that the insertion appends and
        // replaces nothing.
        window->eAudioExt->end(false);
        window->eAudioExt->insert("xyz");
        EXPECT_EQ(window->eAudioExt->text(), c.afterTyping);
    }
}

TEST_F(SettingsTest, ADamagedStoreIsSkippedAndKeptAside) {
    // The text of AudioExt has no closing quote, so the store as a whole counts as damaged and
    // even this value must not reach the window.
    const std::string damaged = "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Tolvane\\Quorvel]\n"
                                "\"AudioExt\"=\"dts\n";
    test::writeWholeFile(store, damaged);
    auto window = start();
    EXPECT_EQ(window->eAudioExt->text(), "mpa");
    EXPECT_TRUE(window->cbContinue->isChecked());
    // Loading alone must not touch the damaged file; it is set aside only when the close has
    // something to save.
    EXPECT_EQ(test::readWholeFile(store), damaged);

    close(*window);
    EXPECT_EQ(storedValues(store).size(), 19u);
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        if (entry.path().filename().string().starts_with("settings.reg.damaged-")) {
            kept.push_back(test::readWholeFile(entry.path()));
        }
    }
    // Exactly one copy, with the same bytes, under a name that begins with the store's own.
    EXPECT_EQ(kept, std::vector<std::string>{damaged});
}

TEST_F(SettingsTest, AKeyThatCannotBeOpenedIsSkippedSilently) {
    // The store's folder is a file: the key can be neither opened nor created.
    test::writeWholeFile(folder.path() / "blocked", "not a folder");
    // A registry of its own, since the fixture's store lies in a folder where it can be created.
    FileRegistry blocked((folder.path() / "blocked" / "settings.reg").string());
    TfMain window(&prompts, &blocked);
    window.show();
    window.FormActivate();
    window.eAudioExt->setText("dts");
    EXPECT_EQ(window.eVideoExt->text(), "mpv");
    // The skipped save must not be reported either: close() fails on any error the prompts
    // received.
    close(window);
    EXPECT_EQ(test::readWholeFile(folder.path() / "blocked"), "not a folder");
}

} // namespace
} // namespace quorvel
