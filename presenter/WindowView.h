// What the window's presenter asks of a view: show texts, states and lines on the controls of
// the control table, read back what the user typed and checked, and ask the user.
#pragma once

#include "presenter/ControlTable.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// The window's outer place and size and the playlist tree's width, as settings keep them.
// What a view does not know (no value) it leaves out; what it is handed without a value it
// leaves as it is.
struct WindowLayout {
    std::optional<int> width;  // the frame's outer width
    std::optional<int> height; // the frame's outer height
    std::optional<int> top;    // the frame's top-left corner
    std::optional<int> left;
    std::optional<int> state;     // kWindowNormal, kWindowMinimised or kWindowMaximised
    std::optional<int> treeWidth; // the tree's pane in the XPL page's splitter
};

// Texts cross this interface as the core holds them: bytes, UTF-8 where valid, else Latin-1
// (displayUtf8 decodes them for the screen); what a view hands back is UTF-8.
//
// A view creates every control of the table enabled, unchecked and with its designed caption,
// and changes controls only when told to; it forwards every user action to the
// presenter's handler of the same name and nothing else. Changes made through this
// interface never come back as the user's clicks.
class WindowView {
public:
    virtual ~WindowView() = default;

    // A button's, label's, check box's or page tab's caption, the window's title, or an
    // edit's text (shown whole, even past the edit's typing limit).
    virtual void setText(Control control, const std::string& text) = 0;
    // What an edit holds.
    virtual std::string text(Control control) const = 0;
    // The control's tooltip; for the status bar, the tooltip of the whole bar.
    virtual void setHint(Control control, const std::string& hint) = 0;
    virtual void setEnabled(Control control, bool enabled) = 0;
    virtual void setChecked(Control control, bool checked) = 0;
    virtual bool isChecked(Control control) const = 0;
    virtual void setVisible(Control control, bool visible) = 0;
    // Brings a page of PageControl to the front.
    virtual void showPage(Control page) = 0;
    // Whether files may be dropped on the window.
    virtual void acceptDrops(bool accept) = 0;

    // One line at the end of mMessage.
    virtual void appendLog(const std::string& line) = 0;
    // A status panel's text, the panel made as wide as the text and one letter more. The
    // panel is painted at once, or at the latest when events are next let run (a pass lets
    // them run right after each progress line).
    virtual void setStatusPanel(int panel, const std::string& text) = 0;

    // tvXPL: empties it, adds a collapsed root at its end, adds a child at the end of the
    // root at that index (in the order the roots were added).
    virtual void clearTree() = 0;
    virtual void addTreeRoot(const std::string& text) = 0;
    virtual void addTreeChild(int root, const std::string& text) = 0;
    // mXPL's lines, replacing what it held.
    virtual void setTagLines(const std::vector<std::string>& lines) = 0;

    // A modal question with Yes and No, No the default; true for Yes.
    virtual bool ask(const std::string& title, const std::string& question) = 0;
    // The application's default error report: a modal message.
    virtual void showError(const std::string& text) = 0;
    // Opens the dialog in `folder` with `fileName` (a name without folder) preselected; the
    // file the user accepted, in the platform's native form, or nothing on Cancel.
    virtual std::optional<std::string> pickFile(FileDialog dialog, const std::string& folder,
                                                const std::string& fileName) = 0;

    // Lets pending input run (a click on Cancel among it), during a pass.
    virtual void processEvents() = 0;
    // Paints the whole window at once.
    virtual void repaint() = 0;

    // The window's layout as settings keep it, and back: the size first, then the place,
    // then the state, so that a maximised window restores to the size and place given.
    virtual WindowLayout layout() const = 0;
    virtual void restoreLayout(const WindowLayout& layout) = 0;
};

} // namespace quorvel
