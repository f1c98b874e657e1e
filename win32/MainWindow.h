// The window on Windows: the controls of the design made with plain Win32 and common
// controls, and what the user's clicks, drops and keys hand to the core.
#pragma once

#include "platform/WindowsText.h"

#include <shellapi.h>

#include "commands/StreamPanel.h"
#include "commands/WorkingState.h"
#include "playlist/XplReader.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

// Declares a window class for plain Win32 that keeps its control handles, fonts and icon beside
// the working state and the paths of the two file dialogs. Messages enter through static
// procedures, and the member handlers, command() and run() serve them with the object's own state.
// Reading and changing controls goes through small helpers such as text(), setText() and
// setChecked(), which take a window handle. Face, XplFace and CommandHold are friends, so they may
// touch these private members directly.
class Registry;
class SettingValues;

namespace win32 {

class Face;
class XplFace;
class CommandHold;

class MainWindow {
public:
    explicit MainWindow(Registry* registry);
    // Declared here and not defaulted in the header: face_ is a unique_ptr to a type that is
    // incomplete in this header, and its deleter needs the full type where the destructor is
    // compiled.
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the window and its controls and shows it.
    void create(int showCommand);
    HWND handle() const { return window_; }

private:
    friend class Face;
    friend class XplFace;
    friend class CommandHold;

    // Static because the system calls a window procedure with no object; the object has to be
    // reached from the window handle.
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK pageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK splitterProc(HWND splitter, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    void createControls();
    void placeControls();
    void placePages();
    void showPage(int index);
    void addHint(HWND control, const std::string& hint);
    void command(int id, int code);
    // Runs a handler so that nothing it raises leaves the window procedure: the error is
    // shown as the application's default error report.
    template <typename Handler> void run(Handler handler);

    HWND control(std::string_view name) const;
    HWND box(BoxId id) const;
    std::vector<HWND> allBoxes() const;
    std::string text(HWND control) const;
    void setText(HWND control, const std::string& bytes);
    bool isChecked(HWND control) const;
    void setChecked(HWND control, bool checked);
    void setCaption(HWND box, const std::string& bytes);
    void setCommandEnabled(HWND control, bool enabled);
    void processPendingMessages();

    // The handlers.
    void log(const std::string& line);
    void slog(const std::string& text, int panel);
    void bbEVOClick();
    void bbXPLClick();
    void WMDropFiles(HDROP drop);
    void EVOadj();
    void XPLadj();
    void Resetcbs();
    void cbVideoClick();
    void bCheckClick();
    void bDemuxClick();
    void bCancelClick();
    void bReadXPLClick();
    void FormShow();
    void FormActivate();
    void FormClose();
    void RegRead();
    void RegWrite();
    void showSettings(const SettingValues& values);
    SettingValues shownSettings() const;
    // Counts depth instead of keeping a flag, so nested holds work: going from 2 to 1 still
    // reports busy, and 0 ends it.
    bool busy() const { return holdDepth_ > 0; }

    Registry* registry_;
    HWND window_ = nullptr;
    HWND tooltip_ = nullptr;
    HFONT font_ = nullptr;
    HFONT boldFont_ = nullptr;
    HFONT fixedFont_ = nullptr;
    HICON folderIcon_ = nullptr;
    // std::less<> allows a lookup by string_view, as control() takes, without building a
    // std::string first.
    std::map<std::string, HWND, std::less<>> controls_;
    // The braces null the handles, so a box that has not been created yet reads as nullptr and not
    // as garbage.
    std::array<HWND, 8> cbVideo_{};
    std::array<HWND, 16> cbAudio_{};
    std::array<HWND, 16> cbSub_{};
    std::array<HWND, 6> pages_{};
    std::map<HWND, std::string> captionBytes_;
    std::unique_ptr<Face> face_;

    WorkingState state_;
    AttrLabels labels_;
    std::string odEVOfileName_;
    std::string odXPLFileName_;
    std::string odEVOfileFolder_;
    std::string odXPLFolder_;
    bool activated_ = false;
    bool shown_ = false;
    int treeWidth_ = 96;
    bool dragging_ = false;
    std::map<HWND, bool> heldState_;
    int holdDepth_ = 0;
    std::wstring statusHint_;
};

} // namespace win32
} // namespace quorvel
