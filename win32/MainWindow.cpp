// The window on Windows: controls from the design table, thin handlers over the core.
#include "win32/MainWindow.h"

#include "QuorvelVersion.h"
#include "commands/DemuxJob.h"
#include "commands/ReadEvo.h"
#include "commands/ReadXpl.h"
#include "commands/Settings.h"
#include "engine/Progress.h"
#include "platform/DisplayText.h"
#include "win32/Controls.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>

namespace quorvel::win32 {

namespace {

// The window classes of the pages and the splitter. create() registers them and createControls()
// names them, so both places must use these constants.
constexpr wchar_t kPageClass[] = L"QuorvelPage";
constexpr wchar_t kSplitterClass[] = L"QuorvelSplitter";
constexpr wchar_t kTitle[] = L"HD DVD Quorvel";
// The splitter width must agree with the 3 pixels that splXPL has in the design table.
// placePages() keeps at least kSmallestPane pixels for the tree and, where the page is wide
// enough, as many for the tag view.
constexpr int kSplitterWidth = 3;
constexpr int kSmallestPane = 50;

// Text of the core (bytes, UTF-8 where valid, else Latin-1) as the system shows it.
std::wstring shown(const std::string& bytes) {
    // The bytes are first made valid UTF-8 and only then widened, so text in either encoding
    // reaches the system through this one path.
    return widen(displayUtf8(bytes));
}

// The cast to short keeps the sign. Mouse coordinates become negative when the pointer leaves a
// window that holds the capture: a low word of 0xFFFB has to give -5, not 65531.
int low(LPARAM value) {
    return static_cast<short>(static_cast<std::uint32_t>(value) & 0xffffu);
}

int high(LPARAM value) {
    return static_cast<short>((static_cast<std::uint32_t>(value) >> 16) & 0xffffu);
}

// WM_COMMAND packs two values into wParam: the control's id in the low word and its notification
// code in the high word, which commandCode() takes.
int commandId(WPARAM wParam) {
    return static_cast<int>(wParam & 0xffffu);
}

int commandCode(WPARAM wParam) {
    return static_cast<int>((wParam >> 16) & 0xffffu);
}

// CreateWindowExW takes a child window's id in its menu parameter. Widening through INT_PTR first
// makes the integer as large as a pointer.
HMENU idMenu(int id) {
    return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
}

// A window class accepts a system colour index plus one in place of a brush. The one added keeps
// colour 0 from looking like "no brush".
HBRUSH systemBrush(int colour) {
    return reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(colour + 1));
}

// A hint shows only its part before "|".
std::string shortHint(std::string_view hint) {
    // Without a "|" find() gives npos and substr() returns the whole hint. "Drop here the source
    // EVO file|You cannot write here directly" gives "Drop here the source EVO file".
    return std::string(hint.substr(0, hint.find('|')));
}

} // namespace

// What the core commands read from and report to the window.
class Face final : public DemuxJobFace {
public:
    explicit Face(MainWindow& window) : w_(window) {}

    void log(const std::string& line) override { w_.log(line); }
    void status(const std::string& text) override { w_.slog(text, 0); }
    // A box number without a slot counts as not checked, so a command may ask about any stream it
    // finds.
    bool isChecked(StreamKind kind, int box) const override {
        const HWND checkBox = w_.box({kind, box});
        return checkBox != nullptr && w_.isChecked(checkBox);
    }
    bool fastCheckEnabled() const override { return w_.isChecked(w_.control("cbFastCheck")); }
    // Cancel can be clicked only between passStarted() and passEnded(). It is not among the
    // controls CommandHold holds, so its state is set directly.
    void passStarted() override { EnableWindow(w_.control("bCancel"), TRUE); }
    void passEnded() override { EnableWindow(w_.control("bCancel"), FALSE); }
    // Commands run on the window's own thread, so nothing else is handled until they return.
    // Pumping the queue at each progress report lets the window repaint and a click on Cancel
    // arrive. Other handlers can therefore run inside a command, which is why CommandHold exists.
    void progress(const std::string& line) override {
        w_.slog(line, 1);
        w_.processPendingMessages();
    }
    // RDW_UPDATENOW paints before the call returns. An invalidated area alone would wait for the
    // message loop, which stands still during a command.
    void repaint() override {
        RedrawWindow(w_.window_, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    bool continueChecked() const override { return w_.isChecked(w_.control("cbContinue")); }
    std::string outputFolder() const override { return w_.text(w_.control("eWorkdir")); }
    std::string extension(StreamKind kind) const override {
        // The stream kind is used as an index, so these names must stay in the order of the
        // StreamKind values.
        const std::array<const char*, kStreamKinds.size()> fields{"eVideoExt", "eAudioExt",
                                                                  "eSubExt"};
        return w_.text(w_.control(fields[static_cast<std::size_t>(kind)]));
    }
    // The mark alone is not enough: Resetcbs() disables a box but leaves its mark, and such a box
    // must not produce a file.
    bool createsOutput(BoxId id) const override {
        const HWND checkBox = w_.box(id);
        return w_.isChecked(checkBox) && IsWindowEnabled(checkBox) != FALSE;
    }
    std::optional<std::string> caption(BoxId id) const override {
        // Gives the bytes setCaption() kept for the box, not the text in the window, which went
        // through a conversion for display.
        return w_.captionBytes_[w_.box(id)];
    }

private:
    MainWindow& w_;
};

// What Read XPL shows: progress, the file view, and the tree, log and boxes of the title.
class XplFace final : public ReadXplFace {
public:
    explicit XplFace(MainWindow& window) : w_(window) {}

    // The view is emptied and hidden at the start and comes back only when tagLinesRead() reports
    // a complete read, so a read that stops early leaves it hidden.
    void readingStarted() override {
        const HWND view = w_.control("mXPL");
        SetWindowTextW(view, L"");
        ShowWindow(view, SW_HIDE);
    }
    void readProgress(const std::string& text) override { w_.slog(text, 1); }
    // The text is built whole and set once, which replaces what the view held before. A multi-line
    // edit control needs "\r\n" to break a line; "\n" alone would not do it.
    void tagLinesRead(const std::vector<TagLine>& lines, bool complete) override {
        std::string all;
        for (const TagLine& line : lines) {
            all += displayUtf8(shownTagLine(line));
            all += "\r\n";
        }
        const HWND view = w_.control("mXPL");
        SetWindowTextW(view, widen(all).c_str());
        if (complete) {
            ShowWindow(view, SW_SHOW);
        }
    }
    void clearTree() override {
        SendMessageW(w_.control("tvXPL"), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
        // Deleting the items makes their handles invalid. Clearing the array keeps addChild() from
        // inserting under a root that no longer exists.
        roots_.fill(nullptr);
    }
    void addRoot(TreeRoot root, const std::string& text) override {
        roots_[static_cast<std::size_t>(root)] = insert(TVI_ROOT, text);
    }
    void addChild(TreeRoot root, const std::string& text) override {
        // A child whose root has not been added since the last clearTree() is dropped, so roots
        // have to be added before their children.
        if (HTREEITEM parent = roots_[static_cast<std::size_t>(root)]) {
            insert(parent, text);
        }
    }
    void log(const std::string& line) override { w_.log(line); }
    // Fills one stream box from the playlist. Marking it goes through setChecked(), which also
    // brings the Demux button up to date. With setHint the label replaces the page's hint that the
    // box was created with.
    void setBox(StreamKind kind, int box, const std::string& label, bool setHint) override {
        const HWND checkBox = w_.box({kind, box});
        if (checkBox == nullptr) {
            return;
        }
        EnableWindow(checkBox, TRUE);
        w_.setChecked(checkBox, true);
        w_.setCaption(checkBox, label);
        if (setHint) {
            w_.addHint(checkBox, label);
        }
    }

private:
    HTREEITEM insert(HTREEITEM parent, const std::string& text) {
        // pszText is not const, so the item needs a writable buffer of its own. It has to live
        // until SendMessageW returns; the tree keeps a copy of the text.
        std::wstring wide = shown(text);
        TVINSERTSTRUCTW item{};
        item.hParent = parent;
        item.hInsertAfter = TVI_LAST;
        item.item.mask = TVIF_TEXT;
        item.item.pszText = wide.data();
        return reinterpret_cast<HTREEITEM>(
            SendMessageW(w_.control("tvXPL"), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    }

    MainWindow& w_;
    std::array<HTREEITEM, kTreeRoots.size()> roots_{};
};

// Holds off, for one command, everything that would share SourceStream, ReadBuffer or the
// catalogue with it: the three commands, the browse buttons and dropping. The stream boxes
// stay clickable. Each held control returns to the state the commands gave it meanwhile.
class CommandHold {
public:
    // Only the outermost hold records and disables. A nested one would find the controls already
    // disabled and record that as their state, and they would stay disabled afterwards.
    explicit CommandHold(MainWindow& window) : w_(window) {
        if (w_.holdDepth_++ == 0) {
            for (const HWND control : heldControls()) {
                // The state has to be read before the control is disabled. The entry also tells
                // setCommandEnabled() that this control is held.
                w_.heldState_[control] = IsWindowEnabled(control) != FALSE;
                EnableWindow(control, FALSE);
            }
        }
    }
    // Runs on an exception too, so a failing command gives the controls back before run() shows
    // the error. What is restored is the recorded state, which setCommandEnabled() may have
    // changed since.
    ~CommandHold() {
        if (--w_.holdDepth_ == 0) {
            for (const HWND control : heldControls()) {
                EnableWindow(control, w_.heldState_[control] ? TRUE : FALSE);
            }
            // With the entries gone, setCommandEnabled() acts on the controls directly again.
            w_.heldState_.clear();
        }
    }
    // A copy would lower the depth a second time when destroyed and end the hold too early.
    CommandHold(const CommandHold&) = delete;
    CommandHold& operator=(const CommandHold&) = delete;

private:
    std::array<HWND, 5> heldControls() const {
        return {w_.control("bCheck"), w_.control("bDemux"), w_.control("bReadXPL"),
                w_.control("bbEVO"), w_.control("bbXPL")};
    }

    MainWindow& w_;
};

// The registry may be null: RegRead() and RegWrite() then do nothing and the window keeps its
// designed defaults.
MainWindow::MainWindow(Registry* registry) : registry_(registry) {
    face_ = std::make_unique<Face>(*this);
}

MainWindow::~MainWindow() {
    // WM_SETFONT does not hand a font over to the control, so the window object keeps the fonts
    // and deletes them here.
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(font_), static_cast<HGDIOBJ>(boldFont_),
                           static_cast<HGDIOBJ>(fixedFont_)}) {
        if (object != nullptr) {
            DeleteObject(object);
        }
    }
    if (folderIcon_ != nullptr) {
        DestroyIcon(folderIcon_);
    }
}

void MainWindow::create(int showCommand) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_TAB_CLASSES | ICC_TREEVIEW_CLASSES | ICC_BAR_CLASSES};
    // Registers the tab, tree, status bar and tooltip classes. It has to come before
    // createControls(), or creating windows of these classes can fail.
    InitCommonControlsEx(&controls);

    // One structure serves three registrations. Only the fields that differ are changed in
    // between, so each value set here, such as the background, also holds for the pages and the
    // splitter.
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &MainWindow::windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    windowClass.hbrBackground = systemBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kWindowClass.data();
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    RegisterClassExW(&windowClass);
    windowClass.lpfnWndProc = &MainWindow::pageProc;
    windowClass.lpszClassName = kPageClass;
    windowClass.hIcon = nullptr;
    RegisterClassExW(&windowClass);
    windowClass.lpfnWndProc = &MainWindow::splitterProc;
    windowClass.lpszClassName = kSplitterClass;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32644)); // west-east
    RegisterClassExW(&windowClass);

    // The designed client area, at the screen's corner until the settings place it.
    RECT outer{0, 0, kClientWidth, kClientHeight};
    // Turns the client size into a window size. The left and top edges become negative as the
    // frame is added around the origin, so the width is right minus left, not right alone.
    AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
    const std::wstring caption = widen(std::string("Quorvel ") + kVersion);
    // The last argument reaches windowProc() in WM_NCCREATE, where the object is tied to the
    // window before this call returns.
    window_ = CreateWindowExW(0, kWindowClass.data(), caption.c_str(),
                              WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, outer.right - outer.left,
                              outer.bottom - outer.top, nullptr, nullptr, instance, this);
    // The frame the system really draws may differ from what AdjustWindowRectEx says (a
    // caption of another height): the client area is made the designed one.
    RECT client{};
    GetClientRect(window_, &client);
    // Adds what the client area lacks. If the system leaves a client area of 362 x 340, the window
    // becomes 346 - 340 = 6 pixels higher; with the right size already there, the terms cancel
    // out.
    SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left + kClientWidth - client.right,
                 outer.bottom - outer.top + kClientHeight - client.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Controls have to exist before the window is shown. windowProc() passes messages to the
    // default procedure while controls_ is empty, and the first show and activation start
    // FormShow() and FormActivate().
    createControls();
    placeControls();
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
}

// Runs a handler and shows what it throws. An exception must not leave a window procedure, since
// the system code that called it cannot be unwound in a defined way; handlers started from
// messages therefore go through here.
template <typename Handler> void MainWindow::run(Handler handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        MessageBoxW(window_, shown(error.what()).c_str(), kTitle, MB_OK | MB_ICONERROR);
    } catch (...) {
        MessageBoxW(window_, L"Unknown error", kTitle, MB_OK | MB_ICONERROR);
    }
}

// Builds the controls in an order that matters: fonts and tooltip window first, because each
// control uses them, then the table, then the stream boxes, then the starting states.
// Notifications that arrive meanwhile do no harm to the order, as command() acts on clicks only.
void MainWindow::createControls() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // A negative height asks for the height of the characters themselves, here 11 pixels, without
    // the internal leading.
    font_ = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_SWISS, L"Tahoma");
    boldFont_ =
        CreateFontW(-11, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
    fixedFont_ = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             FIXED_PITCH | FF_MODERN, L"Courier New");
    ExtractIconExW(L"shell32.dll", 4, nullptr, &folderIcon_, 1);
    tooltip_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance, nullptr);

    std::size_t pageIndex = 0;
    for (const ControlDesign& design : kControls) {
        // The parent is looked up among the controls made so far, so a table entry must stand
        // after its parent. If it stood before, control() would give null.
        const HWND parent = design.parent.empty() ? window_ : control(design.parent);
        const std::wstring caption = widen(std::string(design.caption));
        const wchar_t* windowClass = L"BUTTON";
        DWORD style = WS_CHILD | WS_VISIBLE;
        DWORD extended = 0;
        switch (design.kind) {
        case Kind::Edit:
            windowClass = L"EDIT";
            style |= WS_TABSTOP | ES_AUTOHSCROLL;
            extended = WS_EX_CLIENTEDGE;
            // The edits directly in the window show file names and are filled by a dialog or a
            // drop. Those on the options page can be typed in.
            if (design.parent.empty()) {
                style |= ES_READONLY;
            }
            break;
        case Kind::PictureButton:
            style |= WS_TABSTOP | BS_PUSHBUTTON | BS_ICON;
            break;
        case Kind::Button:
            style |= WS_TABSTOP | BS_PUSHBUTTON;
            break;
        case Kind::Pages:
            windowClass = WC_TABCONTROLW;
            style |= WS_TABSTOP | WS_CLIPCHILDREN;
            extended = WS_EX_CONTROLPARENT;
            break;
        case Kind::Page:
            windowClass = kPageClass;
            // Assigned, not added to: a page starts without WS_VISIBLE, so no page shows until
            // showPage() picks one. WS_EX_CONTROLPARENT lets the Tab key reach the controls inside
            // it.
            style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
            extended = WS_EX_CONTROLPARENT;
            break;
        case Kind::LogList:
            windowClass = L"LISTBOX";
            style |= WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOSEL;
            extended = WS_EX_CLIENTEDGE;
            break;
        case Kind::CheckBox:
            style |= WS_TABSTOP | BS_AUTOCHECKBOX;
            break;
        case Kind::Tree:
            windowClass = WC_TREEVIEWW;
            style |= WS_TABSTOP | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT;
            extended = WS_EX_CLIENTEDGE;
            break;
        case Kind::Splitter:
            windowClass = kSplitterClass;
            break;
        case Kind::Memo:
            windowClass = L"EDIT";
            style |= WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL |
                     ES_AUTOVSCROLL;
            extended = WS_EX_CLIENTEDGE;
            break;
        case Kind::Frame:
            style |= BS_GROUPBOX;
            break;
        case Kind::Label:
            windowClass = L"STATIC";
            break;
        case Kind::Picture:
            windowClass = L"STATIC";
            // The owner draws this control: each paint arrives as WM_DRAWITEM at the parent, where
            // handle() paints the logo.
            style |= SS_OWNERDRAW;
            break;
        case Kind::StatusBar:
            windowClass = STATUSCLASSNAMEW;
            break;
        }
        // The id is 100 plus the place in the table, so bCheck, the third entry, gets 102. A page
        // gets no window text, since its caption goes on the tab.
        const HWND created = CreateWindowExW(
            extended, windowClass, design.kind == Kind::Page ? L"" : caption.c_str(), style,
            design.left, design.top, design.width, design.height, parent,
            idMenu(controlId(design.name)), instance, this);
        controls_.emplace(std::string(design.name), created);
        SendMessageW(created, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        if (design.kind == Kind::Page) {
            TCITEMW tab{};
            tab.mask = TCIF_TEXT;
            std::wstring text = caption;
            tab.pszText = text.data();
            // The tab and the entry in pages_ take the same index. showPage() relies on that when
            // it turns a tab number into a page.
            SendMessageW(parent, TCM_INSERTITEMW, pageIndex, reinterpret_cast<LPARAM>(&tab));
            pages_[pageIndex++] = created;
        }
        // The status bar's table hint is left out here, because its hint follows the progress text
        // and is set further down.
        if (design.kind == Kind::StatusBar) {
            SendMessageW(created, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        } else if (!design.hint.empty()) {
            addHint(created, std::string(design.hint));
        }
    }

    // Two columns of eight boxes each; rows at the designed tops. Boxes without a hint of
    // their own show their page's.
    constexpr std::array<int, 8> rowTops{9, 31, 53, 75, 98, 120, 142, 165};
    // Makes the boxes of one page. Audio box 10 goes in the second column (left 165), row 10 % 8 =
    // 2 (top 53), and gets the id 200 + 8 + 10 = 218. The page name must be in the design table,
    // as the entry found is used without a check.
    auto makeBoxes = [&](auto& boxes, int kind, const char* page, const wchar_t* caption) {
        for (std::size_t n = 0; n < boxes.size(); ++n) {
            const int box = static_cast<int>(n);
            boxes[n] = CreateWindowExW(0, L"BUTTON", caption,
                                       WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                                       n < 8 ? 9 : 165, rowTops[n % 8], 140, 17, control(page),
                                       idMenu(boxControlId(kind, box)), instance, nullptr);
            SendMessageW(boxes[n], WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
            // Boxes start disabled. Reading an EVO or a playlist enables those it has streams for.
            EnableWindow(boxes[n], FALSE);
            const auto design = std::find_if(kControls.begin(), kControls.end(),
                                             [&](const auto& c) { return c.name == page; });
            addHint(boxes[n], std::string(design->hint));
        }
    };
    makeBoxes(cbVideo_, 0, "tsVideo", L"Video stream");
    makeBoxes(cbAudio_, 1, "tsAudio", L"Audio stream");
    makeBoxes(cbSub_, 2, "tsSubpicture", L"Subpicture");

    // Nothing is chosen yet, so these start disabled. EVOadj() and XPLadj() decide about the read
    // buttons, cbVideoClick() about Demux, and the start and end of a pass about Cancel.
    for (const char* name : {"bCheck", "bReadXPL", "bDemux", "bCancel"}) {
        EnableWindow(control(name), FALSE);
    }
    SendMessageW(control("bDemux"), WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), FALSE);
    SendMessageW(control("mXPL"), WM_SETFONT, reinterpret_cast<WPARAM>(fixedFont_), FALSE);
    // Limits what can be typed to five characters. showSettings() raises the limit for a longer
    // stored text.
    SendMessageW(control("eAudioExt"), EM_LIMITTEXT, 5, 0);
    for (const char* name : {"bbEVO", "bbXPL"}) {
        if (folderIcon_ != nullptr) {
            SendMessageW(control(name), BM_SETIMAGE, IMAGE_ICON,
                         reinterpret_cast<LPARAM>(folderIcon_));
        } else {
            SetWindowTextW(control(name), L"...");
        }
    }
    // The defaults of the two options, which stored settings replace when the window is first
    // activated.
    for (const char* name : {"cbContinue", "cbFastCheck"}) {
        SendMessageW(control(name), BM_SETCHECK, BST_CHECKED, 0);
    }
    for (const wchar_t* root : {L"Video", L"Audio", L"Subpicture", L"Chapter"}) {
        std::wstring text = root;
        TVINSERTSTRUCTW item{};
        item.hParent = TVI_ROOT;
        item.hInsertAfter = TVI_LAST;
        item.item.mask = TVIF_TEXT;
        item.item.pszText = text.data();
        SendMessageW(control("tvXPL"), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    SendMessageW(control("tvXPL"), TVM_SETINDENT, 19, 0);

    // The status bar's two panels and its hint, which shows the whole progress text.
    slog("Ready", 0);
    const HWND statusBar = control("StatusBar");
    // The values are the right edges of the panels, not their widths: the second panel runs from
    // 40 to 90. The next slog() works them out anew from the texts.
    std::array<int, 2> edges{40, 90};
    SendMessageW(statusBar, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    SendMessageW(statusBar, SB_SETTEXTW, 1,
                 reinterpret_cast<LPARAM>(L" Select or drop an EVO file to demux"));
    addHint(statusBar, " Select or drop an EVO file to demux");

    // Tab order: eEVOfile, bCheck, eXPLfile, bDemux, PageControl, bReadXPL, bCancel, bbEVO,
    // bbXPL.
    HWND previous = HWND_TOP;
    // The Tab key follows the stacking order of the windows. Each control is put directly behind
    // the one before it, so the list reads in tab order.
    for (const char* name : {"eEVOfile", "bCheck", "eXPLfile", "bDemux", "PageControl", "bReadXPL",
                             "bCancel", "bbEVO", "bbXPL"}) {
        SetWindowPos(control(name), previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        previous = control(name);
    }
    showPage(0);
}

void MainWindow::addHint(HWND control, const std::string& hint) {
    // The tooltip gets a local buffer, which must last until TTM_ADDTOOLW returns.
    std::wstring text = shown(shortHint(hint));
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = text.data();
    // Removing the tool first lets the same call add a hint or replace one; for a control without
    // a hint the removal does nothing. The window and the control together identify the tool, so
    // both messages use the same structure.
    SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// The window's own controls keep their distances to their anchored edges; the pages fill
// the page control.
void MainWindow::placeControls() {
    RECT client{};
    GetClientRect(window_, &client);
    // How far the client area has grown beyond the designed one. The places are computed from the
    // design each time, not from the current ones, so rounding does not add up over many resizes.
    const int dx = client.right - kClientWidth;
    const int dy = client.bottom - kClientHeight;
    // A status bar places itself at the bottom of its parent when it gets WM_SIZE. It has no
    // anchors and is skipped below.
    SendMessageW(control("StatusBar"), WM_SIZE, 0, 0);
    for (const ControlDesign& design : kControls) {
        if (design.anchors == 0) {
            continue;
        }
        int left = design.left;
        int top = design.top;
        int width = design.width;
        int height = design.height;
        const bool anchoredLeft = design.anchors & AnchorLeft;
        const bool anchoredRight = design.anchors & AnchorRight;
        // Held at both edges a control grows, held at the right alone it moves. With a client
        // width of 462, dx is 100: eEVOfile widens from 249 to 349, and bCheck moves from 294 to
        // 394.
        if (anchoredLeft && anchoredRight) {
            width += dx;
        } else if (anchoredRight) {
            left += dx;
        } else if (!anchoredLeft) {
            // Neither edge: the centre keeps its fraction of the window's width.
            const double centre = (left + width / 2.0) / kClientWidth;
            // imLogo has its centre at 119 + 62.5 = 181.5 of 362. At a client width of 462 that is
            // about 231.6, so its left edge becomes 169. At the designed width the result is the
            // designed 119.
            left = static_cast<int>(centre * client.right - width / 2.0 + 0.5);
        }
        // Without the bottom anchor a control keeps its designed top and height. With dy = 50 the
        // page control gets 50 pixels higher, while bDemux moves from 294 to 344.
        if ((design.anchors & AnchorTop) && (design.anchors & AnchorBottom)) {
            height += dy;
        } else if (design.anchors & AnchorBottom) {
            top += dy;
        }
        MoveWindow(control(design.name), left, top, width, height, TRUE);
    }
    // Has to follow the loop, because the pages are measured from the page control's new size.
    placePages();
}

void MainWindow::placePages() {
    const HWND tabs = control("PageControl");
    RECT area{};
    GetClientRect(tabs, &area);
    // With FALSE the message turns the whole tab control into the area below its tabs. The pages
    // are children of the tab control, so the result serves directly as their place.
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    for (const HWND page : pages_) {
        MoveWindow(page, area.left, area.top, width, height, TRUE);
    }
    MoveWindow(control("mMessage"), 0, 0, width, height, TRUE);
    // The inner max keeps the upper bound from falling below the lower one, for which std::clamp
    // is undefined. On a page 338 pixels wide the tree may take 50 to 285; on one of 80 both
    // bounds are 50. The width is stored back, so a drag or a stored setting is limited here too.
    treeWidth_ = std::clamp(treeWidth_, kSmallestPane,
                            std::max(kSmallestPane, width - kSplitterWidth - kSmallestPane));
    MoveWindow(control("tvXPL"), 0, 0, treeWidth_, height, TRUE);
    MoveWindow(control("splXPL"), treeWidth_, 0, kSplitterWidth, height, TRUE);
    MoveWindow(control("mXPL"), treeWidth_ + kSplitterWidth, 0,
               std::max(0, width - treeWidth_ - kSplitterWidth), height, TRUE);
}

void MainWindow::showPage(int index) {
    // Selecting a tab by message sends no TCN_SELCHANGE. The pages therefore have to be switched
    // here, and the call from WM_NOTIFY cannot come back in a circle.
    SendMessageW(control("PageControl"), TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    for (std::size_t n = 0; n < pages_.size(); ++n) {
        ShowWindow(pages_[n], static_cast<int>(n) == index ? SW_SHOW : SW_HIDE);
    }
}

HWND MainWindow::control(std::string_view name) const {
    // A name that has no control gives null instead of an error, so a misspelt name shows only as
    // a call without effect.
    const auto found = controls_.find(name);
    return found == controls_.end() ? nullptr : found->second;
}

HWND MainWindow::box(BoxId id) const {
    const HWND* found = slotOf(id.kind, id.box, cbVideo_, cbAudio_, cbSub_);
    return found ? *found : nullptr;
}

std::vector<HWND> MainWindow::allBoxes() const {
    std::vector<HWND> boxes(cbVideo_.begin(), cbVideo_.end());
    boxes.insert(boxes.end(), cbAudio_.begin(), cbAudio_.end());
    boxes.insert(boxes.end(), cbSub_.begin(), cbSub_.end());
    return boxes;
}

std::string MainWindow::text(HWND control) const {
    // The length asked for may be larger than the text really is, so it only sizes the buffer,
    // with one more for the terminator. The count GetWindowTextW returns decides what is kept; an
    // empty control gives an empty string.
    const int length = GetWindowTextLengthW(control);
    std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(control, wide.data(), length + 1);
    return narrow(wide.data(), static_cast<std::size_t>(std::max(got, 0)));
}

void MainWindow::setText(HWND control, const std::string& bytes) {
    SetWindowTextW(control, shown(bytes).c_str());
}

bool MainWindow::isChecked(HWND control) const {
    return SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// A mark set from code runs the panel's click handler when it changes, as a click does.
void MainWindow::setChecked(HWND control, bool checked) {
    // Without a change there is no click to imitate. BM_SETCHECK itself sends no BN_CLICKED, so
    // the handler has to be called by hand after it.
    if (isChecked(control) == checked) {
        return;
    }
    SendMessageW(control, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    cbVideoClick();
}

// A box's caption is shown decoded, but output names are made from its own bytes, which
// a playlist label need not hold as valid UTF-8.
void MainWindow::setCaption(HWND box, const std::string& bytes) {
    // Text and bytes are set together. Changing a box with setText() alone would leave old bytes
    // for the output names.
    setText(box, bytes);
    captionBytes_[box] = bytes;
}

// While a command holds the control, only the state it will return to is changed and the control
// stays disabled. Enabling it directly would let a second command start inside the first.
void MainWindow::setCommandEnabled(HWND control, bool enabled) {
    const auto held = heldState_.find(control);
    if (held != heldState_.end()) {
        held->second = enabled;
    } else {
        EnableWindow(control, enabled ? TRUE : FALSE);
    }
}

// Handles what is in the queue and returns when it is empty, without waiting. It does the work of
// the program's message loop while a command is running.
void MainWindow::processPendingMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // For the loop that ends the program, once this pass has ended.
            PostQuitMessage(static_cast<int>(message.wParam));
            state_.CancelRequested = true;
            return;
        }
        // Handles the Tab key and other dialog keys. A message it has taken must not be dispatched
        // a second time.
        if (!IsDialogMessageW(window_, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

// ---- window procedures ----

LRESULT CALLBACK MainWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The first message that carries the object. window_ is set here, since messages sent during
    // creation would otherwise find it unset.
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* self = static_cast<MainWindow*>(creation->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages come before WM_NCCREATE, when no object is known, and others before the
    // controls exist. Both go to the default procedure, because handle() looks controls up by
    // name.
    if (self == nullptr || self->controls_.empty()) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->handle(message, wParam, lParam);
}

// A page hands its controls' notifications to the window.
LRESULT CALLBACK MainWindow::pageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    // Controls notify their direct parent, which here is the page. The result is passed back
    // because the colour messages answer with a brush.
    if (message == WM_COMMAND || message == WM_NOTIFY || message == WM_CTLCOLORSTATIC ||
        message == WM_CTLCOLORBTN) {
        return SendMessageW(GetAncestor(page, GA_ROOT), message, wParam, lParam);
    }
    return DefWindowProcW(page, message, wParam, lParam);
}

// The splitter between the playlist tree and the tag view: dragging it sets the tree's
// width.
LRESULT CALLBACK MainWindow::splitterProc(HWND splitter, UINT message, WPARAM wParam,
                                          LPARAM lParam) {
    // The splitter keeps no state of its own; it finds the object through the user data of the
    // top-level window.
    auto* self = reinterpret_cast<MainWindow*>(
        GetWindowLongPtrW(GetAncestor(splitter, GA_ROOT), GWLP_USERDATA));
    if (self != nullptr) {
        switch (message) {
        case WM_LBUTTONDOWN:
            // The splitter is only 3 pixels wide. With the capture it goes on getting mouse moves
            // after the pointer has left it.
            SetCapture(splitter);
            self->dragging_ = true;
            return 0;
        case WM_MOUSEMOVE:
            if (self->dragging_) {
                POINT point{low(lParam), high(lParam)};
                // The point is relative to the splitter, which itself moves during the drag, so it
                // is mapped to the page. With the splitter at 96 and the pointer 10 pixels to its
                // left, the tree becomes 86 wide. placePages() then applies the limits.
                MapWindowPoints(splitter, GetParent(splitter), &point, 1);
                self->treeWidth_ = point.x;
                self->placePages();
            }
            return 0;
        case WM_LBUTTONUP:
            ReleaseCapture();
            self->dragging_ = false;
            return 0;
        default:
            break;
        }
    }
    return DefWindowProcW(splitter, message, wParam, lParam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        command(commandId(wParam), commandCode(wParam));
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // This notification comes after the tab control has changed its selection, so asking for
        // the current tab gives the new one.
        if (header->hwndFrom == control("PageControl") && header->code == TCN_SELCHANGE) {
            showPage(static_cast<int>(SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0)));
        }
        return 0;
    }
    case WM_SIZE:
        placeControls();
        return 0;
    case WM_GETMINMAXINFO: {
        // The designed size is the smallest, whatever frame the system draws around it.
        RECT outer{};
        RECT client{};
        GetWindowRect(window_, &outer);
        GetClientRect(window_, &client);
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        // Outer size minus client size is the frame. With a window of 378 x 385 around a client
        // area of 362 x 346, the frame takes 16 and 39, and the smallest window is 378 x 385.
        limits->ptMinTrackSize = {outer.right - outer.left - client.right + kClientWidth,
                                  outer.bottom - outer.top - client.bottom + kClientHeight};
        return 0;
    }
    case WM_SHOWWINDOW:
        // Only the first showing counts. The flag is set before the handler, so a failure in it is
        // not repeated at the next showing.
        if (wParam != FALSE && !shown_) {
            shown_ = true;
            run([this] { FormShow(); });
        }
        break;
    case WM_ACTIVATE:
        // The low word tells whether the window is being activated; the high word holds the
        // minimised state. FormActivate() sets the flag that keeps it from running twice.
        if ((wParam & 0xffffu) != WA_INACTIVE && !activated_) {
            run([this] { FormActivate(); });
        }
        break;
    case WM_DROPFILES:
        run([this, wParam] { WMDropFiles(reinterpret_cast<HDROP>(wParam)); });
        return 0;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->hwndItem == control("imLogo")) {
            // The HD DVD logo, painted so that no picture file ships.
            const HDC dc = item->hDC;
            FillRect(dc, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
            const HBRUSH dark = CreateSolidBrush(RGB(30, 30, 30));
            const HGDIOBJ oldBrush = SelectObject(dc, dark);
            // With the null pen the rounded shape gets no outline.
            const HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
            RoundRect(dc, 1, 3, 125, 29, 24, 24);
            // The old pen and brush go back before the brush is deleted, since an object still
            // selected in a device context must not be deleted. The font below is handled in the
            // same way.
            SelectObject(dc, oldPen);
            SelectObject(dc, oldBrush);
            DeleteObject(dark);
            const HFONT logoFont = CreateFontW(
                -17, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
            const HGDIOBJ oldFont = SelectObject(dc, logoFont);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(245, 245, 245));
            RECT box{1, 3, 125, 29};
            DrawTextW(dc, L"HD DVD", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            SelectObject(dc, oldFont);
            DeleteObject(logoFont);
            return TRUE;
        }
        break;
    }
    case WM_CLOSE:
        // The settings are read from the controls, so they have to be saved before the window is
        // destroyed. If saving fails, run() shows the error and the window closes all the same.
        run([this] { FormClose(); });
        // A pass still running would go on unseen: it ends after its block.
        state_.CancelRequested = true;
        DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        // The quit message ends the program's loop. If a pass is running, processPendingMessages()
        // meets it first and posts it again.
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void MainWindow::command(int id, int code) {
    // Edits and lists send other codes, for instance when their text changes; those need no
    // action.
    if (code != BN_CLICKED) {
        return;
    }
    // The table's ids stay below 200, so an id from 200 on is a stream box. All of these share one
    // handler, which looks at the whole set and need not know which box was clicked.
    if (id >= kFirstBoxId) {
        run([this] { cbVideoClick(); });
        return;
    }
    const std::array<std::pair<const char*, void (MainWindow::*)()>, 6> handlers{{
        {"bbEVO", &MainWindow::bbEVOClick},
        {"bbXPL", &MainWindow::bbXPLClick},
        {"bCheck", &MainWindow::bCheckClick},
        {"bDemux", &MainWindow::bDemuxClick},
        {"bCancel", &MainWindow::bCancelClick},
        {"bReadXPL", &MainWindow::bReadXPLClick},
    }};
    for (const auto& [name, handler] : handlers) {
        // The two options have no handler: a click changes their mark, and the mark is read when a
        // command needs it.
        if (controlId(name) == id) {
            run([this, method = handler] { (this->*method)(); });
        }
    }
}

// ---- output ----

void MainWindow::log(const std::string& line) {
    const HWND list = control("mMessage");
    const std::wstring wide = shown(line);
    const LRESULT index =
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    // Asks for the new line at the top, which scrolls the list to its end and keeps the latest
    // message in view.
    SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    // The horizontal scroll bar reaches the longest line.
    const HDC dc = GetDC(list);
    // A fresh device context has the system font selected. Measuring without the list's own font
    // would give a wrong width.
    const HGDIOBJ old = SelectObject(dc, font_);
    SIZE extent{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    const auto widest = static_cast<int>(SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0));
    // The extent only grows, so a short line after a long one leaves the long one reachable. The 4
    // pixels are a small margin.
    if (extent.cx + 4 > widest) {
        SendMessageW(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent.cx + 4), 0);
    }
}

void MainWindow::slog(const std::string& text, int panel) {
    const HWND statusBar = control("StatusBar");
    const std::wstring panelText = L" " + shown(text);
    SendMessageW(statusBar, SB_SETTEXTW, static_cast<WPARAM>(panel),
                 reinterpret_cast<LPARAM>(panelText.c_str()));
    // The panel is as wide as its text and one letter a more.
    const HDC dc = GetDC(statusBar);
    const HGDIOBJ old = SelectObject(dc, font_);
    std::array<int, 2> widths{};
    // Both panels are measured whichever one was set, because the second edge depends on the first
    // panel's width as well. The low word of the answer is the text length; the buffer has one
    // more for the terminator, which resize() takes off again.
    for (int n = 0; n < 2; ++n) {
        const auto length = static_cast<std::size_t>(
            SendMessageW(statusBar, SB_GETTEXTLENGTHW, static_cast<WPARAM>(n), 0) & 0xffff);
        std::wstring measured(length + 1, L'\0');
        SendMessageW(statusBar, SB_GETTEXTW, static_cast<WPARAM>(n),
                     reinterpret_cast<LPARAM>(measured.data()));
        measured.resize(length);
        measured += L"a";
        SIZE extent{};
        GetTextExtentPoint32W(dc, measured.c_str(), static_cast<int>(measured.size()), &extent);
        widths[static_cast<std::size_t>(n)] = extent.cx;
    }
    SelectObject(dc, old);
    ReleaseDC(statusBar, dc);
    // Widths are turned into right edges: texts 45 and 60 pixels wide give the edges 45 and 105.
    std::array<int, 2> edges{widths[0], widths[0] + widths[1]};
    SendMessageW(statusBar, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    if (panel == 1) {
        addHint(statusBar, text);
    }
    // Paints at once, since a running command may not return to the message loop for a long time.
    UpdateWindow(statusBar);
}

// ---- source selection ----

namespace {

// Shows an open dialog in `folder` on the file chosen last; the file the user accepts, or
// else the last one again, is the result.
std::string browse(HWND owner, const std::string& folder, const std::string& chosen,
                   const wchar_t* filter, const wchar_t* title, const wchar_t* defaultExtension,
                   DWORD flags) {
    std::wstring name = widen(fileNamePart(chosen, PathSyntax::windows()));
    // The dialog writes the chosen path into this same buffer, so it is enlarged far beyond the
    // name it starts with. nMaxFile below has to match its size.
    name.resize(32768, L'\0');
    const std::wstring initial = widen(folder);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    // Null leaves the choice of the folder to the system when none is remembered.
    dialog.lpstrInitialDir = initial.empty() ? nullptr : initial.c_str();
    dialog.lpstrTitle = title;
    dialog.lpstrDefExt = defaultExtension;
    dialog.Flags = flags | OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    if (GetOpenFileNameW(&dialog) == FALSE) {
        // FALSE covers both a cancelled dialog and one that failed to open, so the callers keep
        // the earlier choice in either case.
        return chosen;
    }
    // The buffer is still 32768 characters long. Only the part before the first null is the path.
    return narrow(name.c_str(), std::wcslen(name.c_str()));
}

} // namespace

void MainWindow::bbEVOClick() {
    // The filter holds pairs of a label and a pattern, each ended by a null. The literal's own
    // terminator gives the second null that ends the list.
    odEVOfileName_ = browse(window_, odEVOfileFolder_, odEVOfileName_, L"EVO files\0*.EVO\0",
                            L"Choose the EVO file to demux", L"EVO",
                            OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NODEREFERENCELINKS);
    setText(control("eEVOfile"), odEVOfileName_);
    // After a cancelled dialog this runs again with the earlier name, so it has to be repeatable.
    EVOadj();
}

void MainWindow::bbXPLClick() {
    odXPLFileName_ =
        browse(window_, odXPLFolder_, odXPLFileName_, L"XPL\0VPLST000.XPL\0", nullptr, L"xpl", 0);
    setText(control("eXPLfile"), odXPLFileName_);
    XPLadj();
}

void MainWindow::WMDropFiles(HDROP drop) {
    // The drop is released on every path.
    struct Release {
        HDROP drop;
        ~Release() { DragFinish(drop); }
    } release{drop};
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    // A drop during a command would change the paths that command is working with, so it is
    // ignored.
    if (count == 0 || busy()) {
        return;
    }
    // The full name, however long.
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    std::wstring wide(length + 1, L'\0');
    DragQueryFileW(drop, 0, wide.data(), length + 1);
    const std::string name = narrow(wide.c_str(), length);
    switch (dropTarget(name, PathSyntax::windows())) {
    case DropTarget::EvoFile:
        setText(control("eEVOfile"), name);
        EVOadj();
        break;
    case DropTarget::Playlist:
        setText(control("eXPLfile"), name);
        XPLadj();
        break;
    case DropTarget::None:
        break;
    }
}

void MainWindow::EVOadj() {
    // The qualified name calls the free function of the core. Without it the member of the same
    // name would be found.
    const EvoAdjustment adjustment =
        quorvel::EVOadj(text(control("eEVOfile")), state_.paths, PathSyntax::windows());
    setCommandEnabled(control("bCheck"), adjustment.checkEnabled);
    odEVOfileFolder_ = state_.paths.EvoDir;
    // The playlist field is set in either case, but the dialog remembers a playlist only if one
    // was derived from the EVO's place. The text has to be set before XPLadj() or Read XPL uses
    // it.
    setText(control("eXPLfile"), adjustment.playlistText);
    if (adjustment.playlistDerived) {
        odXPLFolder_ = state_.paths.XplDir;
        odXPLFileName_ = state_.paths.XplFileName;
    }
    setCommandEnabled(control("bReadXPL"), adjustment.readXplEnabled);
}

// The counterpart of EVOadj() for a chosen playlist: it may move the folder of the EVO dialog but
// leaves the chosen EVO file alone.
void MainWindow::XPLadj() {
    const XplAdjustment adjustment =
        quorvel::XPLadj(text(control("eXPLfile")), state_.paths, PathSyntax::windows());
    setCommandEnabled(control("bReadXPL"), adjustment.readXplEnabled);
    if (adjustment.evoDirDerived) {
        odEVOfileFolder_ = state_.paths.EvoDir;
    }
}

// ---- stream panel ----

void MainWindow::Resetcbs() {
    auto reset = [this](auto& boxes, StreamKind kind) {
        for (const HWND checkBox : boxes) {
            // The mark is left as it is. The caption goes through setCaption(), so the kept bytes
            // are reset along with the visible text.
            EnableWindow(checkBox, FALSE);
            setCaption(checkBox, resetCaption(kind));
        }
    };
    reset(cbVideo_, StreamKind::Video);
    reset(cbAudio_, StreamKind::Audio);
    reset(cbSub_, StreamKind::Subpicture);
}

void MainWindow::cbVideoClick() {
    const std::vector<HWND> boxes = allBoxes();
    // Demux can be used as soon as one box is marked. During a command the result is only noted
    // and takes effect when the hold ends.
    setCommandEnabled(
        control("bDemux"),
        std::any_of(boxes.begin(), boxes.end(), [this](const HWND box) { return isChecked(box); }));
}

// ---- commands ----

void MainWindow::bCheckClick() {
    // The hold must come first. The calls to setCommandEnabled() below then change only the
    // recorded state, which is applied when the hold is destroyed at the end.
    CommandHold hold(*this);
    setCommandEnabled(control("bCheck"), false);
    Resetcbs();
    showPage(0);
    scanSource(state_, text(control("eEVOfile")), *face_);
    // Reads the finished catalogue into the boxes. One without a stream is disabled and unmarked,
    // and keeps the caption Resetcbs() gave it.
    for (const BoxFill& fill : boxesFromCatalogue(state_.catalogue)) {
        const HWND checkBox = box(fill.id);
        EnableWindow(checkBox, fill.checked ? TRUE : FALSE);
        setChecked(checkBox, fill.checked);
        if (fill.checked) {
            setCaption(checkBox, fill.caption);
        }
    }
    log("Done.");
    slog("Ready", 0);
    slog("", 1);
    setCommandEnabled(control("bCheck"), true);
}

void MainWindow::bDemuxClick() {
    CommandHold hold(*this);
    setCommandEnabled(control("bDemux"), false);
    showPage(0);
    // The job asks the boxes and options through face_ while it runs, not from a copy made
    // beforehand. The stream boxes stay clickable, so a later question may get another answer.
    runDemuxJob(state_, text(control("eEVOfile")), *face_, PathSyntax::windows(),
                OutputCreation::BeforePass);
    log("Done.");
    slog("Ready", 0);
    slog("", 1);
    setCommandEnabled(control("bDemux"), true);
}

void MainWindow::bCancelClick() {
    // Only a demux asks first, with No as the default answer; a check is stopped at once. The
    // click arrives through processPendingMessages(), so the pass waits while the question is
    // open. The flag is only a request, which the pass acts on when it next looks.
    if (state_.DemuxActive) {
        if (MessageBoxW(window_, L"Are you sure to stop demuxing?", L"Confirm",
                        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) {
            state_.CancelRequested = true;
        }
    } else {
        state_.CancelRequested = true;
    }
}

void MainWindow::bReadXPLClick() {
    CommandHold hold(*this);
    Resetcbs();
    setCommandEnabled(control("bReadXPL"), false);
    // Page 4 is the XPL page, counted from 0: Status, Video, Audio, Subpicture, XPL.
    showPage(4);
    // A new face for each read starts without root handles, so none from an earlier tree can be
    // used.
    XplFace face(*this);
    readPlaylist(state_, text(control("eXPLfile")), labels_, face);
    log("Done.");
    slog("Ready", 0);
    slog("", 1);
    setCommandEnabled(control("bReadXPL"), true);
}

// ---- start-up and shut-down ----

void MainWindow::FormShow() {
    DragAcceptFiles(window_, TRUE);
}

void MainWindow::FormActivate() {
    // Set before anything else, because applying the settings or showing an error box can activate
    // the window again and would start this once more.
    activated_ = true;
    RegRead();
    Resetcbs();
}

void MainWindow::FormClose() {
    RegWrite();
}

// ---- settings ----

void MainWindow::showSettings(const SettingValues& values) {
    RECT outer{};
    GetWindowRect(window_, &outer);
    // The current place and size are the starting values, so a setting that is not stored leaves
    // its part unchanged.
    int left = outer.left;
    int top = outer.top;
    int width = outer.right - outer.left;
    int height = outer.bottom - outer.top;
    const auto ifStored = [](const auto& value, auto apply) {
        if (value) {
            apply(*value);
        }
    };
    ifStored(values.number(Setting::Width), [&](int stored) { width = stored; });
    ifStored(values.number(Setting::Height), [&](int stored) { height = stored; });
    ifStored(values.number(Setting::Top), [&](int stored) { top = stored; });
    ifStored(values.number(Setting::Left), [&](int stored) { left = stored; });
    if (values.has(Setting::Width) || values.has(Setting::Height) || values.has(Setting::Top) ||
        values.has(Setting::Left)) {
        // A size below the smallest is raised to it by the window.
        MoveWindow(window_, left, top, width, height, TRUE);
    }
    // After the size and place, so that a maximised window restores to them.
    ifStored(values.number(Setting::WindowState), [&](std::int32_t stored) {
        // Any stored value other than the two named ones gives a normal window.
        ShowWindow(window_, stored == kWindowMaximised   ? SW_MAXIMIZE
                            : stored == kWindowMinimised ? SW_MINIMIZE
                                                         : SW_RESTORE);
    });
    ifStored(values.number(Setting::TreeWidth), [&](int stored) {
        treeWidth_ = stored;
        // The stored width may not fit the window; placePages() brings it into range.
        placePages();
    });
    for (const auto& [setting, name] :
         {std::pair{Setting::AudioExt, "eAudioExt"}, std::pair{Setting::VideoExt, "eVideoExt"},
          std::pair{Setting::SubExt, "eSubExt"}, std::pair{Setting::Workdir, "eWorkdir"}}) {
        // A stored text is shown whole, beyond the typing limit.
        ifStored(values.text(setting), [&, edit = control(name)](const std::string& stored) {
            const auto length = static_cast<WPARAM>(shown(stored).size());
            // The limit is only raised, never lowered. A stored audio extension of 8 characters
            // raises it from 5 to 8, while one of 3 leaves it at 5.
            if (SendMessageW(edit, EM_GETLIMITTEXT, 0, 0) < static_cast<LRESULT>(length)) {
                SendMessageW(edit, EM_LIMITTEXT, length, 0);
            }
            setText(edit, stored);
        });
    }
    ifStored(values.text(Setting::EVOdir),
             [&](const std::string& stored) { state_.paths.EvoDir = stored; });
    ifStored(values.text(Setting::XPLdir),
             [&](const std::string& stored) { state_.paths.XplDir = stored; });
    for (const auto& [setting, name] : {std::pair{Setting::Continue, "cbContinue"},
                                        std::pair{Setting::FastCheck, "cbFastCheck"}}) {
        ifStored(values.mark(setting), [&, box = control(name)](bool stored) {
            // Set directly and not through setChecked(), since an option has no effect on the
            // Demux button.
            SendMessageW(box, BM_SETCHECK, stored ? BST_CHECKED : BST_UNCHECKED, 0);
        });
    }
    // The dialogs keep folders of their own, so they are set again after the stored paths have
    // been applied.
    odEVOfileFolder_ = state_.paths.EvoDir;
    odXPLFolder_ = state_.paths.XplDir;
}

SettingValues MainWindow::shownSettings() const {
    SettingValues values;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(window_, &placement);
    RECT outer{};
    GetWindowRect(window_, &outer);
    if (IsIconic(window_) != FALSE) {
        // A minimised window reports a place off the screen. Its normal position is stored
        // instead, so that the next start does not put it out of sight.
        outer = placement.rcNormalPosition;
    }
    values.set(Setting::WindowState, IsZoomed(window_) != FALSE   ? kWindowMaximised
                                     : IsIconic(window_) != FALSE ? kWindowMinimised
                                                                  : kWindowNormal);
    values.set(Setting::Top, static_cast<std::int32_t>(outer.top));
    values.set(Setting::Left, static_cast<std::int32_t>(outer.left));
    values.set(Setting::Width, static_cast<std::int32_t>(outer.right - outer.left));
    values.set(Setting::Height, static_cast<std::int32_t>(outer.bottom - outer.top));
    values.set(Setting::TreeWidth, static_cast<std::int32_t>(treeWidth_));
    // The texts are stored as the controls show them now, including what was typed and not yet
    // used by a command.
    values.set(Setting::AudioExt, text(control("eAudioExt")));
    values.set(Setting::VideoExt, text(control("eVideoExt")));
    values.set(Setting::SubExt, text(control("eSubExt")));
    values.set(Setting::Workdir, text(control("eWorkdir")));
    values.set(Setting::EVOdir, state_.paths.EvoDir);
    values.set(Setting::XPLdir, state_.paths.XplDir);
    values.set(Setting::Continue, isChecked(control("cbContinue")));
    values.set(Setting::FastCheck, isChecked(control("cbFastCheck")));
    return values;
}

void MainWindow::RegRead() {
    if (registry_ == nullptr) {
        return;
    }
    const LoadedSettings loaded = loadSettings(*registry_);
    // What was read before a failing value stays applied.
    showSettings(loaded.values);
    if (loaded.error) {
        // Thrown again only after the good values are shown. run() in the activation handler turns
        // it into a message box, and the rest of FormActivate() is then skipped.
        std::rethrow_exception(loaded.error);
    }
}

void MainWindow::RegWrite() {
    if (registry_ != nullptr) {
        saveSettings(*registry_, shownSettings(), nowInDays());
    }
}

} // namespace quorvel::win32
