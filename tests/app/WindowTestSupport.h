// Shared pieces of the window tests: answered prompts and what the window shows.
#pragma once

#include "app/TfMain.h"
#include "tests/support/TestDisc.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QPlainTextEdit>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace quorvel::windowtest {

namespace fs = std::filesystem;
using testmux::Disc;
using testmux::joined;
using testmux::makeFeature;
using testmux::readFile;

// Answers the window's questions as a test tells it, and keeps what it reported.
class AnsweredPrompts final : public Prompts {
public:
    bool answerYes = false;
    int questions = 0;
    QStringList errors;

    // The file a browse dialog "chooses"; empty for Cancel.
    std::string acceptFile;
    QString dialogFolder; // where the last dialog opened

    bool runFileDialog(QFileDialog& dialog) override {
        dialogFolder = dialog.directory().absolutePath();
        if (acceptFile.empty()) {
            return false;
        }
        dialog.selectFile(QString::fromStdString(acceptFile));
        return true;
    }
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

inline QStringList logLines(const TfMain& window) {
    return window.mMessage->toPlainText().split('\n', Qt::SkipEmptyParts);
}

// Runs the action the next time the window lets pending events run (during a pass, at the
// first 4 MiB point).
inline void atNextEvents(QObject* context, std::function<void()> action) {
    QMetaObject::invokeMethod(context, std::move(action), Qt::QueuedConnection);
}

} // namespace quorvel::windowtest
