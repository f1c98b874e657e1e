// The window program as started from a terminal or a file manager: --version and --help
// without a display, and a file on the command line taken as a drop.
#include "app/Startup.h"
#include "tests/app/WindowTestSupport.h"

#include "QuorvelVersion.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace quorvel::windowtest {
namespace {

struct Answer {
    int status; // as a shell reports it: 128 + the signal for a program a signal ended
    std::string out;
};

// Runs the installed-to-be program with no display at all: a window, or even a connection
// to a display server, would make it fail. Should a window open after all, the time limit
// ends it (status 124) instead of leaving the test waiting.
Answer runWithoutDisplay(const std::string& arguments) {
    const std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 20 '" +
        std::string(QUORVEL_WINDOW_PATH) + "' " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    Answer run{-1, {}};
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.out.append(buffer, n);
    }
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return run;
}

TEST(Startup, VersionAndHelpAnswerOnTheTerminalWithoutAWindow) {
    const std::string version = std::string("Quorvel ") + kVersion + "\n";
    EXPECT_EQ(runWithoutDisplay("--version").out, version);
    EXPECT_EQ(runWithoutDisplay("-v").out, version);
    EXPECT_EQ(runWithoutDisplay("--version").status, 0);

    for (const char* help : {"--help", "-h", "--help-all"}) {
        const Answer run = runWithoutDisplay(help);
        EXPECT_EQ(run.status, 0) << help;
        EXPECT_NE(run.out.find("Usage: "), std::string::npos) << help;
        EXPECT_NE(run.out.find("[FILE]"), std::string::npos) << help;
        EXPECT_NE(run.out.find("--version"), std::string::npos) << help;
    }
    // Without either, the program wants its window, which cannot open here: Qt aborts, as it
    // does for want of a display (SIGABRT, 134), which is neither a missing program (127)
    // nor a hang ended by the time limit (124).
    EXPECT_EQ(runWithoutDisplay("").status, 128 + SIGABRT);
}

class StartupWindow : public ::testing::Test {
protected:
    StartupWindow() : window(&prompts, nullptr) {}

    // Lets the start-up steps queued behind show() run.
    void settle() {
        for (int n = 0; n < 5; ++n) {
            QCoreApplication::processEvents();
        }
    }

    AnsweredPrompts prompts;
    Disc disc;
    TfMain window;
};

TEST_F(StartupWindow, AFileOnTheCommandLineGoesIntoTheSourceBoxAsADropDoes) {
    disc.write(disc.evo("FEATURE_1.EVO"), makeFeature(81, 5));
    const QString before = QDir::currentPath();
    // As typed in a terminal: relative to where the program starts.
    QDir::setCurrent(QString::fromStdString(disc.root().string()));
    WindowCommandLine commandLine;
    const QStringList files =
        commandLine.files({QStringLiteral("quorvel"), QStringLiteral("HVDVD_TS/FEATURE_1.EVO")});
    QDir::setCurrent(before);

    startWindow(window, files);
    settle();
    EXPECT_EQ(window.eEVOfile->text().toStdString(), disc.evo("FEATURE_1.EVO").string());
    EXPECT_EQ(window.eXPLfile->text().toStdString(), disc.playlist().string());
    EXPECT_TRUE(window.bCheck->isEnabled());
    EXPECT_TRUE(window.bReadXPL->isEnabled());
}

TEST_F(StartupWindow, APlaylistOnTheCommandLineGoesIntoThePlaylistBox) {
    WindowCommandLine commandLine;
    startWindow(window, commandLine.files({QStringLiteral("quorvel"),
                                           QString::fromStdString(disc.playlist().string())}));
    settle();
    EXPECT_EQ(window.eXPLfile->text().toStdString(), disc.playlist().string());
    EXPECT_TRUE(window.eEVOfile->text().isEmpty());
}

TEST_F(StartupWindow, WithoutFilesTheWindowStartsEmpty) {
    WindowCommandLine commandLine;
    startWindow(window, commandLine.files({QStringLiteral("quorvel")}));
    settle();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.eEVOfile->text().isEmpty());
    EXPECT_FALSE(window.bCheck->isEnabled());
}

} // namespace
} // namespace quorvel::windowtest
