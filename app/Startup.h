// Start-up of the window program: its command line and the window's first steps.
#pragma once

// First: the core's headers it brings must come before Qt's keywords (slots) exist.
#include "app/TfMain.h"

#include <QStringList>

#include <memory>

class QCommandLineParser;

namespace quorvel {

// The window program's name, version and title, as the desktop and --version show them.
void setApplicationIdentity();

class WindowCommandLine {
public:
    WindowCommandLine();
    ~WindowCommandLine();

    // --help and --version need no window: main answers them before it creates one, so they
    // work without a display.
    bool asksForText(const QStringList& arguments);
    // Prints the help or the version and ends the program; needs an application object.
    [[noreturn]] void answerText();

    // The files given, as absolute paths; a command line that makes no sense ends the
    // program with a message.
    QStringList files(const QStringList& arguments);

private:
    std::unique_ptr<QCommandLineParser> parser_;
};

// Shows the window; once the event loop runs, it activates as on a desktop and takes the
// files of the command line as a drop.
void startWindow(TfMain& window, const QStringList& files);

} // namespace quorvel
