// A window view that keeps what the presenter shows and answers its questions as a test
// tells it: the presenter's tests read the window from it and act as its user.
#pragma once

#include "presenter/Presenter.h"
#include "presenter/WindowView.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::presentertest {

class RecordingView final : public WindowView {
public:
    // The controls as a view creates them from the table: enabled, unchecked, captioned.
    RecordingView() {
        enabled.fill(true);
        for (int n = 0; n < kControlCount; ++n) {
            const ControlDesign design = controlDesign(static_cast<Control>(n));
            if (design.kind != ControlKind::Edit && !design.caption.empty()) {
                texts[design.control] = std::string(design.caption);
            }
        }
    }

    std::map<Control, std::string> texts;
    std::map<Control, std::string> hints;
    std::array<bool, kControlCount> enabled{};
    std::array<bool, kControlCount> checked{};
    std::map<Control, bool> visible;
    std::optional<Control> page;
    bool dropsAccepted = false;
    std::vector<std::string> log;
    std::array<std::string, 2> panels;
    std::vector<std::pair<std::string, std::vector<std::string>>> tree;
    std::vector<std::string> tagLines;
    std::vector<std::string> errors;
    WindowLayout shownLayout;

    // The questions asked, and the answer to each.
    std::vector<std::pair<std::string, std::string>> questions;
    bool answerYes = false;
    // The dialogs opened (which, folder, preselected name), and the file the user accepts.
    struct Pick {
        FileDialog dialog;
        std::string folder;
        std::string fileName;
    };
    std::vector<Pick> picks;
    std::optional<std::string> acceptFile;
    // What the user does the next time pending input may run (during a pass).
    std::function<void()> atNextEvents;

    void setText(Control control, const std::string& text) override { texts[control] = text; }
    std::string text(Control control) const override {
        const auto found = texts.find(control);
        return found != texts.end() ? found->second : std::string();
    }
    void setHint(Control control, const std::string& hint) override { hints[control] = hint; }
    void setEnabled(Control control, bool on) override { enabled[index(control)] = on; }
    void setChecked(Control control, bool on) override { checked[index(control)] = on; }
    bool isChecked(Control control) const override { return checked[index(control)]; }
    void setVisible(Control control, bool on) override { visible[control] = on; }
    void showPage(Control shown) override { page = shown; }
    void acceptDrops(bool accept) override { dropsAccepted = accept; }
    void appendLog(const std::string& line) override { log.push_back(line); }
    void setStatusPanel(int panel, const std::string& text) override {
        panels.at(static_cast<std::size_t>(panel)) = text;
    }
    void clearTree() override { tree.clear(); }
    void addTreeRoot(const std::string& text) override { tree.push_back({text, {}}); }
    void addTreeChild(int root, const std::string& text) override {
        tree.at(static_cast<std::size_t>(root)).second.push_back(text);
    }
    void setTagLines(const std::vector<std::string>& lines) override { tagLines = lines; }
    bool ask(const std::string& title, const std::string& question) override {
        questions.emplace_back(title, question);
        return answerYes;
    }
    void showError(const std::string& text) override { errors.push_back(text); }
    std::optional<std::string> pickFile(FileDialog dialog, const std::string& folder,
                                        const std::string& fileName) override {
        picks.push_back({dialog, folder, fileName});
        return acceptFile;
    }
    void processEvents() override {
        if (atNextEvents) {
            std::function<void()> action = std::move(atNextEvents);
            atNextEvents = nullptr;
            action();
        }
    }
    void repaint() override {}
    WindowLayout layout() const override { return shownLayout; }
    void restoreLayout(const WindowLayout& given) override {
        const auto keep = [](std::optional<int>& shown, const std::optional<int>& value) {
            if (value) {
                shown = value;
            }
        };
        keep(shownLayout.width, given.width);
        keep(shownLayout.height, given.height);
        keep(shownLayout.top, given.top);
        keep(shownLayout.left, given.left);
        keep(shownLayout.state, given.state);
        keep(shownLayout.treeWidth, given.treeWidth);
    }

    bool isEnabled(Control control) const { return enabled[index(control)]; }

    // The user's click on a check box: its mark turns, and the presenter hears of it.
    void click(Presenter& presenter, Control box) {
        checked[index(box)] = !checked[index(box)];
        presenter.run([&presenter] { presenter.cbVideoClick(); });
    }

private:
    static std::size_t index(Control control) { return static_cast<std::size_t>(control); }
};

} // namespace quorvel::presentertest
