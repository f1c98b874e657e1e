// quorvel-bench-window: times the window's own passes over one file, offscreen, for the
// throughput benchmark to set beside the command-line tool.
//
//   QT_QPA_PLATFORM=offscreen quorvel-bench-window scan|demux EVO OUTPUT_FOLDER
//
// The window is shown and driven as a user would: the source typed in, Read EVO with the
// fast check off (every stream found is checked), then, for demux, Demux into the folder.
// Only the timed command's figures are printed, on one line: wall seconds, then user and
// system seconds of processor time, so that starting Qt and the scan that precedes a demux
// stay out of them; the progress step, its event processing every 4 MiB and the repaints
// every 64 MiB are in them.
#include "app/TfMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

class ReportingPrompts final : public quorvel::Prompts {
public:
    bool confirm(QWidget*, const QString&, const QString&) override { return false; }
    void reportError(QWidget*, const QString& text) override {
        std::fprintf(stderr, "quorvel-bench-window: %s\n", text.toLocal8Bit().constData());
        failed = true;
    }
    bool failed = false;
};

struct Timing {
    double wall;
    double user;
    double system;
};

double secondsOf(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

Timing timingOf(const std::function<void()>& work) {
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    work();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    return {wall, secondsOf(after.ru_utime) - secondsOf(before.ru_utime),
            secondsOf(after.ru_stime) - secondsOf(before.ru_stime)};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "scan") != 0 && std::strcmp(argv[1], "demux") != 0)) {
        std::fprintf(stderr, "usage: quorvel-bench-window scan|demux EVO OUTPUT_FOLDER\n");
        return 2;
    }
    QApplication application(argc, argv);
    ReportingPrompts prompts;
    quorvel::TfMain window(&prompts);
    window.show();
    QApplication::processEvents();

    window.eEVOfile->setText(QString::fromLocal8Bit(argv[2]));
    window.eWorkdir->setText(QString::fromLocal8Bit(argv[3]));
    window.cbFastCheck->setChecked(false);
    window.cbContinue->setChecked(false);
    const bool demux = std::strcmp(argv[1], "demux") == 0;
    window.runHandler([&window] { window.EVOadj(); });
    Timing timing = timingOf([&window] { window.runHandler([&] { window.bCheckClick(); }); });
    if (demux && !prompts.failed) {
        timing = timingOf([&window] { window.runHandler([&] { window.bDemuxClick(); }); });
    }
    if (prompts.failed) {
        return 1;
    }
    std::printf("%.3f %.3f %.3f\n", timing.wall, timing.user, timing.system);
    return 0;
}
