// The window on Windows: the controls of the control table made with plain Win32 and common
// controls, doing what the presenter asks and handing it the user's clicks, drops and keys.
#pragma once

#include "platform/WindowsText.h"

#include "presenter/Presenter.h"
#include "presenter/WindowView.h"
#include <commctrl.h>
#include <shellapi.h>

#include <array>
#include <string>
#include <vector>

namespace quorvel {

class Registry;

namespace win32 {

class Win32View final : public WindowView {
public:
    explicit Win32View(Registry* registry);
    ~Win32View() override;
    Win32View(const Win32View&) = delete;
    Win32View& operator=(const Win32View&) = delete;

    // Creates the window and its controls, starts the presenter and shows the window.
    void create(int showCommand);
    // Files given on the command line, taken as a drop on the window.
    void open(const std::vector<std::string>& files);
    HWND handle() const { return window_; }

    void setText(Control control, const std::string& text) override;
    std::string text(Control control) const override;
    void setHint(Control control, const std::string& hint) override;
    void setEnabled(Control control, bool enabled) override;
    void setChecked(Control control, bool checked) override;
    bool isChecked(Control control) const override;
    void setVisible(Control control, bool visible) override;
    void showPage(Control page) override;
    void acceptDrops(bool accept) override;
    void appendLog(const std::string& line) override;
    void setStatusPanel(int panel, const std::string& text) override;
    void clearTree() override;
    void addTreeRoot(const std::string& text) override;
    void addTreeChild(int root, const std::string& text) override;
    void setTagLines(const std::vector<std::string>& lines) override;
    bool ask(const std::string& title, const std::string& question) override;
    void showError(const std::string& text) override;
    std::optional<std::string> pickFile(FileDialog dialog, const std::string& folder,
                                        const std::string& fileName) override;
    void processEvents() override;
    void repaint() override;
    WindowLayout layout() const override;
    void restoreLayout(const WindowLayout& layout) override;

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK pageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK splitterProc(HWND splitter, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void registerClasses();
    void createControls();
    void createControl(Control control);
    void placeControls();
    void placePages();
    void command(int id, int code);
    void dropped(HDROP drop);
    void paintLogo(const DRAWITEMSTRUCT& item) const;

    HWND hwnd(Control control) const { return controls_[static_cast<std::size_t>(control)]; }
    // Where a control of the table stands in the window: a page, or the window itself.
    HWND windowParent(Control control) const;

    Presenter presenter_;
    HWND window_ = nullptr;
    HWND tooltip_ = nullptr;
    HFONT font_ = nullptr;
    HFONT boldFont_ = nullptr;
    HFONT fixedFont_ = nullptr;
    HFONT logoFont_ = nullptr;
    HBITMAP folderPicture_ = nullptr;
    std::array<HWND, kControlCount> controls_{};
    std::vector<HWND> pages_;
    std::vector<HTREEITEM> treeRoots_;
    std::array<int, 2> panelWidths_{};
    bool shown_ = false;
    bool activated_ = false;
    int treeWidth_ = 96;
    int pagesWidth_ = 0; // the pages' width at the last layout; 0 before the first
    bool dragging_ = false;
};

} // namespace win32
} // namespace quorvel
