// The window program's start: its name and version, --help and --version, a file named on
// the command line taken as if dropped, and the window's first activation.
#include "app/Startup.h"

#include "QuorvelVersion.h"
#include "app/TfMain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTimer>

namespace quorvel {

void setApplicationIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
    QCoreApplication::setApplicationVersion(QLatin1String(kVersion));
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        QGuiApplication::setApplicationDisplayName(QStringLiteral("HD DVD Quorvel"));
    }
}

WindowCommandLine::WindowCommandLine() : parser_(std::make_unique<QCommandLineParser>()) {
    parser_->setApplicationDescription(
        QStringLiteral("Takes apart the video files (EVO) of an HD DVD disc and reads its "
                       "playlist."));
    parser_->addHelpOption();
    parser_->addVersionOption();
    parser_->addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("An EVO file or the playlist VPLST000.XPL, taken as if dropped on "
                       "the window."),
        QStringLiteral("[FILE]"));
}

WindowCommandLine::~WindowCommandLine() = default;

bool WindowCommandLine::asksForText(const QStringList& arguments) {
    // The toolkit's own options (-platform, -style) are still among the arguments here, so
    // unknown options are no error yet; files() judges the rest.
    parser_->parse(arguments);
    return parser_->isSet(QStringLiteral("help")) || parser_->isSet(QStringLiteral("help-all")) ||
           parser_->isSet(QStringLiteral("version"));
}

void WindowCommandLine::answerText() {
    if (parser_->isSet(QStringLiteral("version"))) {
        parser_->showVersion();
    }
    parser_->showHelp(0);
}

QStringList WindowCommandLine::files(const QStringList& arguments) {
    parser_->process(arguments);
    QStringList files;
    for (const QString& argument : parser_->positionalArguments()) {
        // A drop hands over whole paths; a path typed in a terminal is relative to it.
        files << QFileInfo(argument).absoluteFilePath();
    }
    return files;
}

void startWindow(TfMain& window, const QStringList& files) {
    window.show();
    // A window manager that never activates the window must not keep the settings unloaded,
    // and the files come after them, as a drop would.
    QTimer::singleShot(0, &window, [&window, files] {
        window.runHandler([&window] { window.FormActivate(); });
        if (!files.isEmpty()) {
            window.runHandler([&window, files] { window.WMDropFiles(files); });
        }
    });
}

} // namespace quorvel
