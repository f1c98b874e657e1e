// The window's place, size and state and the playlist tree's width, as the settings keep them.
#include "app/TfMain.h"

#include "presenter/Settings.h"

#include <QDataStream>
#include <QSplitter>

#include <algorithm>
#include <cstdint>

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

} // namespace

void TfMain::growTree(int by) {
    QList<int> widths = heldWidths(*splXPL);
    if (widths.size() < 2 || by == 0) {
        return;
    }
    widths.front() = std::max(0, widths.front() + by);
    splXPL->setSizes(widths);
}

WindowLayout TfMain::currentLayout() const {
    const QRect outer = frameGeometry();
    WindowLayout layout;
    layout.state = storedWindowState(windowState());
    layout.top = outer.top();
    layout.left = outer.left();
    layout.width = outer.width();
    layout.height = outer.height();
    layout.treeWidth = heldWidths(*splXPL).value(0);
    return layout;
}

void TfMain::restoreLayout(const WindowLayout& layout) {
    // Width and Height are the outer size, Top and Left the frame's corner (a window's pos()
    // and move() include the frame).
    const QMargins frame = frameMargins(*this);
    if (layout.width) {
        resize(*layout.width - frame.left() - frame.right(), height());
    }
    if (layout.height) {
        resize(width(), *layout.height - frame.top() - frame.bottom());
    }
    if (layout.top) {
        move(pos().x(), *layout.top);
    }
    if (layout.left) {
        move(*layout.left, pos().y());
    }
    // After the size and place, so that a maximised window restores to them.
    if (layout.state) {
        setWindowState(withStoredState(windowState(), *layout.state));
    }
    if (layout.treeWidth) {
        setTreeWidth(*splXPL, *layout.treeWidth);
    }
}

} // namespace quorvel
