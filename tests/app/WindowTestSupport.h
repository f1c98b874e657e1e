// Shared pieces of the window tests: answered prompts, a temporary disc folder, and a
// muxer-made feature holding every kind of stream.
#pragma once

#include "app/TfMain.h"
#include "tests/support/TestMuxer.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace quorvel::windowtest {

namespace fs = std::filesystem;

// Answers the window's questions as a test tells it, and keeps what it reported.
class AnsweredPrompts final : public Prompts {
public:
    bool answerYes = false;
    int questions = 0;
    QStringList errors;

    bool runFileDialog(QFileDialog&) override { return false; }
    bool confirm(QWidget*, const QString& title, const QString& question) override {
        ++questions;
        lastTitle = title;
        lastQuestion = question;
        return answerYes;
    }
    void reportError(QWidget*, const QString& text) override { errors << text; }

    QString lastTitle;
    QString lastQuestion;
};

// The streams of the test feature, one packet of each in turn.
struct FeatureStream {
    testmux::StreamRef ref;
    testmux::PesOptions options;
};

inline std::vector<FeatureStream> everyKind() {
    using testmux::PesOptions;
    return {
        {{0xE0}, PesOptions().ptsDts()},
        {{0xFD}, PesOptions().pts().extension2(0x56)},
        {{0xBD, 0x80}, PesOptions().pts()},
        {{0xBD, 0x89}, PesOptions().pts()},
        {{0xBD, 0xC2}, PesOptions().pts().stuffing(2)},
        {{0xBD, 0xA3}, PesOptions().pts()},
        {{0xBD, 0xB4}, PesOptions().pts()},
        {{0xBD, 0x20}, PesOptions().pts()},
        {{0xBD, 0x21}, PesOptions().pts()},
    };
}

// Packs of 2048 bytes, the first with a system header, then one packet per pack.
inline testmux::Muxer makeFeature(std::uint32_t seed, std::size_t packs,
                                  const std::vector<FeatureStream>& streams = everyKind()) {
    testmux::Muxer mux(seed);
    mux.packHeader();
    mux.systemHeader(2, 6);
    mux.padToBoundary(2048);
    for (std::size_t n = 0; n < packs; ++n) {
        const FeatureStream& stream = streams[n % streams.size()];
        mux.packHeader();
        mux.fillPack(stream.ref, 2048, stream.options);
    }
    return mux;
}

inline std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> joined(const std::vector<std::uint8_t>& a,
                                        const std::vector<std::uint8_t>& b) {
    std::vector<std::uint8_t> all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

inline QStringList logLines(const TfMain& window) {
    return window.mMessage->toPlainText().split('\n', Qt::SkipEmptyParts);
}

// Runs the action the next time the window lets pending events run (during a pass, at the
// first 4 MiB point).
inline void atNextEvents(QObject* context, std::function<void()> action) {
    QMetaObject::invokeMethod(context, std::move(action), Qt::QueuedConnection);
}

// A disc folder in a temporary directory: HVDVD_TS, ADV_OBJ, and an output folder.
class Disc {
public:
    Disc() : root_(dir_.path().toStdString()) {
        fs::create_directories(root_ / "HVDVD_TS");
        fs::create_directories(root_ / "ADV_OBJ");
        fs::create_directories(root_ / "out");
    }
    fs::path evo(const std::string& name) const { return root_ / "HVDVD_TS" / name; }
    fs::path playlist() const { return root_ / "ADV_OBJ" / "VPLST000.XPL"; }
    fs::path out() const { return root_ / "out"; }
    fs::path root() const { return root_; }

    void write(const fs::path& path, const testmux::Muxer& mux) const {
        testmux::writeFile(path.string(), mux.bytes());
    }

    // The names in the output folder, sorted.
    std::vector<std::string> outputs() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    QTemporaryDir dir_;
    fs::path root_;
};

} // namespace quorvel::windowtest
