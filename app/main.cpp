// Start-up: the application, its one window, and the message loop.
#include "app/TfMain.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QTimer>

#include <memory>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationDisplayName(QStringLiteral("HD DVD Quorvel"));
    QApplication::setApplicationVersion(QStringLiteral("0.50"));

    const std::unique_ptr<quorvel::Registry> registry = quorvel::defaultRegistry();
    quorvel::TfMain fMain(nullptr, registry.get());
    fMain.show();
    // A window manager that never activates the window must not keep the settings unloaded.
    QTimer::singleShot(0, &fMain,
                       [&fMain] { fMain.runHandler([&fMain] { fMain.FormActivate(); }); });
    return QApplication::exec();
}
