// RegRead and RegWrite: the window's settings kept in the registry between runs.
#include "app/TfMain.h"

#include "engine/Progress.h"
#include "platform/Registry.h"

#include <QCheckBox>
#include <QDataStream>
#include <QLineEdit>
#include <QSplitter>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace quorvel {

namespace {

constexpr const char* kSettingsKey = "\\Software\\Tolvane\\Quorvel";

constexpr std::int32_t kStateNormal = 0;
constexpr std::int32_t kStateMinimised = 1;
constexpr std::int32_t kStateMaximised = 2;

std::int32_t storedWindowState(Qt::WindowStates states) {
    if (states.testFlag(Qt::WindowMinimized)) {
        return kStateMinimised;
    }
    return states.testFlag(Qt::WindowMaximized) ? kStateMaximised : kStateNormal;
}

Qt::WindowStates withStoredState(Qt::WindowStates states, std::int32_t stored) {
    states &= ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (stored == kStateMinimised) {
        states |= Qt::WindowMinimized;
    } else if (stored == kStateMaximised) {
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

std::array<std::uint8_t, 8> littleEndian(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    std::array<std::uint8_t, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    return bytes;
}

} // namespace

void TfMain::RegRead() {
    if (registry_ == nullptr) {
        return;
    }
    const std::unique_ptr<RegistryKey> key = registry_->openKey(kSettingsKey, false);
    if (!key) {
        return;
    }
    const auto ifInteger = [&key](const char* name, auto apply) {
        if (key->valueExists(name)) {
            apply(key->readInteger(name));
        }
    };
    const auto ifString = [&key](const char* name, auto apply) {
        if (key->valueExists(name)) {
            apply(key->readString(name));
        }
    };

    // Width and Height are the outer size, Top and Left the frame's corner (a window's pos()
    // and move() include the frame).
    const QMargins frame = frameMargins(*this);
    ifInteger("Width", [&](int outer) { resize(outer - frame.left() - frame.right(), height()); });
    ifInteger("Height", [&](int outer) { resize(width(), outer - frame.top() - frame.bottom()); });
    ifInteger("Top", [&](int top) { move(pos().x(), top); });
    ifInteger("Left", [&](int left) { move(left, pos().y()); });
    // After the size and place, so that a maximised window restores to them.
    ifInteger("WindowState",
              [&](std::int32_t stored) { setWindowState(withStoredState(windowState(), stored)); });
    ifInteger("TreeWidth", [&](int treeWidth) { setTreeWidth(*splXPL, treeWidth); });
    ifString("AudioExt", [&](const std::string& text) { showWhole(*eAudioExt, fromBytes(text)); });
    ifString("VideoExt", [&](const std::string& text) { showWhole(*eVideoExt, fromBytes(text)); });
    ifString("SubExt", [&](const std::string& text) { showWhole(*eSubExt, fromBytes(text)); });
    ifString("Workdir", [&](const std::string& text) { showWhole(*eWorkdir, fromBytes(text)); });
    ifString("EVOdir", [&](const std::string& text) { state.paths.EvoDir = text; });
    ifString("XPLdir", [&](const std::string& text) { state.paths.XplDir = text; });
    ifInteger("Continue", [&](std::int32_t mark) { cbContinue->setChecked(mark != 0); });
    ifInteger("FastCheck", [&](std::int32_t mark) { cbFastCheck->setChecked(mark != 0); });
}

void TfMain::RegWrite() {
    if (registry_ == nullptr) {
        return;
    }
    const std::unique_ptr<RegistryKey> key = registry_->openKey(kSettingsKey, true);
    if (!key) {
        return;
    }
    const std::int32_t shownState = storedWindowState(windowState());
    key->writeInteger("WindowState", shownState);
    // A maximised window's place is the screen's; the last one it had of its own stays stored.
    if (shownState != kStateMaximised) {
        const QRect outer = frameGeometry();
        key->writeInteger("Top", outer.top());
        key->writeInteger("Left", outer.left());
        key->writeInteger("Width", outer.width());
        key->writeInteger("Height", outer.height());
    }
    key->writeInteger("TreeWidth", heldWidths(*splXPL).value(0));
    key->writeString("AudioExt", toBytes(eAudioExt->text()));
    key->writeString("VideoExt", toBytes(eVideoExt->text()));
    key->writeString("SubExt", toBytes(eSubExt->text()));
    key->writeString("Workdir", toBytes(eWorkdir->text()));
    key->writeString("EVOdir", state.paths.EvoDir);
    key->writeString("XPLdir", state.paths.XplDir);
    key->writeInteger("Continue", cbContinue->isChecked() ? 1 : 0);
    key->writeInteger("FastCheck", cbFastCheck->isChecked() ? 1 : 0);
    // Keeps the moment of the first save.
    if (!key->valueExists("Install")) {
        key->writeBinary("Install", littleEndian(nowInDays()));
    }
}

} // namespace quorvel
