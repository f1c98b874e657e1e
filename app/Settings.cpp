// RegRead and RegWrite: the window's widgets mapped to and from the settings table.
#include "app/TfMain.h"

#include "commands/Settings.h"
#include "engine/Progress.h"

#include <QCheckBox>
#include <QDataStream>
#include <QLineEdit>
#include <QSplitter>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <utility>

namespace quorvel {

namespace {

std::int32_t storedWindowState(Qt::WindowStates states) {
    if (states.testFlag(Qt::WindowMinimized)) {
        return kWindowMinimised;
    }
    return states.testFlag(Qt::WindowMaximized) ? kWindowMaximised : kWindowNormal;
}

Qt::WindowStates withStoredState(Qt::WindowStates states, std::int32_t stored) {
    states &= ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (stored == kWindowMinimised) {
        states |= Qt::WindowMinimized;
    } else if (stored == kWindowMaximised) {
        states |= Qt::WindowMaximized;
    }
    return states;
}

// What the window's frame adds around its client area; nothing until the window is shown.
QMargins frameMargins(const QWidget& window) {
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// The widths the splitter holds for its panes: given at creation, by setSizes or by the
// user's drag. sizes() cannot serve, as it reports the panes' last layout, which means
// nothing until the XPL page has been shown once; the saved state holds the given widths.
QList<int> heldWidths(const QSplitter& splitter) {
    QDataStream stream(splitter.saveState());
    stream.setVersion(QDataStream::Qt_5_0);
    qint32 marker = 0;
    qint32 version = 0;
    QList<int> widths;
    stream >> marker >> version >> widths;
    return widths;
}

void setTreeWidth(QSplitter& splitter, int width) {
    QList<int> widths = heldWidths(splitter);
    if (widths.isEmpty()) {
        return;
    }
    // The text pane takes whatever room the tree leaves, so its own width can stay.
    widths.front() = width;
    splitter.setSizes(widths);
}

// setText cuts a text to the edit's typing limit; a stored text is shown whole.
void showWhole(QLineEdit& edit, const QString& text) {
    edit.setMaxLength(std::max(edit.maxLength(), static_cast<int>(text.size())));
    edit.setText(text);
}

// The settings that an edit, a working-state folder or a check box holds as it is.
std::array<std::pair<Setting, QLineEdit*>, 4> settingEdits(const TfMain& window) {
    return {{{Setting::AudioExt, window.eAudioExt},
             {Setting::VideoExt, window.eVideoExt},
             {Setting::SubExt, window.eSubExt},
             {Setting::Workdir, window.eWorkdir}}};
}

std::array<std::pair<Setting, std::string SourcePaths::*>, 2> settingFolders() {
    return {{{Setting::EVOdir, &SourcePaths::EvoDir}, {Setting::XPLdir, &SourcePaths::XplDir}}};
}

std::array<std::pair<Setting, QCheckBox*>, 2> settingMarks(const TfMain& window) {
    return {{{Setting::Continue, window.cbContinue}, {Setting::FastCheck, window.cbFastCheck}}};
}

} // namespace

void TfMain::showSettings(const SettingValues& values) {
    const auto ifStored = [](const auto& value, auto apply) {
        if (value) {
            apply(*value);
        }
    };
    // Width and Height are the outer size, Top and Left the frame's corner (a window's pos()
    // and move() include the frame).
    const QMargins frame = frameMargins(*this);
    ifStored(values.number(Setting::Width),
             [&](int outer) { resize(outer - frame.left() - frame.right(), height()); });
    ifStored(values.number(Setting::Height),
             [&](int outer) { resize(width(), outer - frame.top() - frame.bottom()); });
    ifStored(values.number(Setting::Top), [&](int top) { move(pos().x(), top); });
    ifStored(values.number(Setting::Left), [&](int left) { move(left, pos().y()); });
    // After the size and place, so that a maximised window restores to them.
    ifStored(values.number(Setting::WindowState),
             [&](std::int32_t stored) { setWindowState(withStoredState(windowState(), stored)); });
    ifStored(values.number(Setting::TreeWidth),
             [&](int treeWidth) { setTreeWidth(*splXPL, treeWidth); });
    // The lambdas take the bindings by init-capture: clang 14, which the sanitizer build uses,
    // cannot capture a structured binding itself.
    for (const auto& [setting, edit] : settingEdits(*this)) {
        ifStored(values.text(setting), [&, target = edit](const std::string& text) {
            showWhole(*target, fromBytes(text));
        });
    }
    for (const auto& [setting, folder] : settingFolders()) {
        ifStored(values.text(setting),
                 [&, member = folder](const std::string& text) { state.paths.*member = text; });
    }
    for (const auto& [setting, box] : settingMarks(*this)) {
        ifStored(values.mark(setting), [target = box](bool mark) { target->setChecked(mark); });
    }
}

SettingValues TfMain::shownSettings() const {
    SettingValues values;
    const QRect outer = frameGeometry();
    values.set(Setting::WindowState, storedWindowState(windowState()));
    values.set(Setting::Top, outer.top());
    values.set(Setting::Left, outer.left());
    values.set(Setting::Width, outer.width());
    values.set(Setting::Height, outer.height());
    values.set(Setting::TreeWidth, heldWidths(*splXPL).value(0));
    for (const auto& [setting, edit] : settingEdits(*this)) {
        values.set(setting, toBytes(edit->text()));
    }
    for (const auto& [setting, folder] : settingFolders()) {
        values.set(setting, state.paths.*folder);
    }
    for (const auto& [setting, box] : settingMarks(*this)) {
        values.set(setting, box->isChecked());
    }
    return values;
}

void TfMain::RegRead() {
    if (registry_ == nullptr) {
        return;
    }
    const LoadedSettings loaded = loadSettings(*registry_);
    // What was read before a failing value stays applied.
    showSettings(loaded.values);
    if (loaded.error) {
        std::rethrow_exception(loaded.error);
    }
}

void TfMain::RegWrite() {
    if (registry_ != nullptr) {
        saveSettings(*registry_, shownSettings(), nowInDays());
    }
}

} // namespace quorvel
