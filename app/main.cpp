// Start-up: the application, its one window, and the message loop.
#include "app/Startup.h"
#include "app/TfMain.h"
#include "platform/Registry.h"

#include <QApplication>

#include <memory>

namespace {

// Builds the list straight from argv, because QCoreApplication::arguments() needs an application
// object and none exists yet when main first asks.
QStringList argumentList(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

} // namespace

int main(int argc, char* argv[]) {
    quorvel::WindowCommandLine commandLine;
    if (commandLine.asksForText(argumentList(argc, argv))) {
        // Scoped to this block so that it is gone before the QApplication below: Qt allows one
        // application object at a time.
        const QCoreApplication terminal(argc, argv);
        quorvel::setApplicationIdentity();
        commandLine.answerText();
    }

    QApplication application(argc, argv);
    quorvel::setApplicationIdentity();
    QGuiApplication::setDesktopFileName(QStringLiteral(QUORVEL_APP_ID));
    // Read only now, after QApplication has taken Qt's own options, such as -style, out of the
    // arguments.
    const QStringList files = commandLine.files(QCoreApplication::arguments());

    // Declared before the window, which gets a bare pointer, so it is destroyed after it.
    const std::unique_ptr<quorvel::Registry> registry = quorvel::defaultRegistry();
    quorvel::TfMain fMain(nullptr, registry.get());
    quorvel::startWindow(fMain, files);
    return QApplication::exec();
}
