// The window on Windows: controls from the control table, made and changed only as the
// presenter asks; every user action goes to the presenter's handler of the same name.
#include "win32/Win32View.h"

#include "platform/DisplayText.h"
#include "win32/ControlIds.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <initializer_list>
#include <utility>

namespace quorvel::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"QuorvelMain";
constexpr wchar_t kPageClass[] = L"QuorvelPage";
constexpr wchar_t kSplitterClass[] = L"QuorvelSplitter";
constexpr wchar_t kTitle[] = L"HD DVD Quorvel";
// The width of the gap between tree and tag view. placePages gives the splitter window this width
// and starts the tag view right after it.
constexpr int kSplitterWidth = 3;
// The least width placePages leaves the playlist tree, and the least it leaves the tag view where
// the page is wide enough for both.
constexpr int kSmallestPane = 50;
// What a check box's mark and its gap take beside the caption.
constexpr int kCheckMarkWidth = 20;

// Text of the core (bytes, UTF-8 where valid, else Latin-1) as the system shows it.
std::wstring shown(const std::string& bytes) {
    return widen(displayUtf8(bytes));
}

// The low word of a mouse message as a signed coordinate. The cast to short matters while the
// splitter has the mouse captured: left of its own edge x is negative, and 0xFFFB has to come out
// as -5, not 65531.
int low(LPARAM value) {
    return static_cast<short>(static_cast<std::uint32_t>(value) & 0xffffu);
}

// The high word, signed for the same reason as in low().
int high(LPARAM value) {
    return static_cast<short>((static_cast<std::uint32_t>(value) >> 16) & 0xffffu);
}

// CreateWindowExW takes a child window's id in its menu parameter. The same number comes back in
// the low word of WM_COMMAND, where command() turns it into a Control again.
HMENU idMenu(int id) {
    return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
}

HFONT makeFont(std::string_view face, int weight, DWORD family) {
    // A negative height asks for characters of that many pixels; a positive one would count the
    // line's inner spacing too and give smaller letters.
    return CreateFontW(-kFontPixels, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, family,
                       widen(std::string(face)).c_str());
}

SIZE textExtent(HWND window, HFONT font, const std::wstring& text) {
    const HDC dc = GetDC(window);
    // A fresh device context has the system's default font selected, so the font to measure with
    // is put in first. The old one goes back before the context is released.
    const HGDIOBJ old = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return extent;
}

// The open-folder picture of the browse buttons, painted so that no picture file ships: the
// back of the folder with its tab, then the open front leaning forward.
HBITMAP openFolderPicture() {
    const HDC screen = GetDC(nullptr);
    const HDC dc = CreateCompatibleDC(screen);
    // Made to match the screen, not the memory context: that one starts with a monochrome bitmap,
    // and a picture made to match it would have no colours.
    const HBITMAP picture = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(nullptr, screen);
    const HGDIOBJ oldPicture = SelectObject(dc, picture);
    RECT all{0, 0, 16, 16};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    const HPEN outline = CreatePen(PS_SOLID, 1, RGB(120, 90, 20));
    const HGDIOBJ oldPen = SelectObject(dc, outline);
    // Polygon fills with the brush and draws the edge with the selected pen, so both shapes get
    // the same outline. The brush is taken out of the context before it is deleted, because a
    // selected object must not be deleted.
    const auto fill = [dc](std::initializer_list<POINT> corners, COLORREF colour) {
        const HBRUSH brush = CreateSolidBrush(colour);
        const HGDIOBJ oldBrush = SelectObject(dc, brush);
        const std::vector<POINT> points(corners);
        Polygon(dc, points.data(), static_cast<int>(points.size()));
        SelectObject(dc, oldBrush);
        DeleteObject(brush);
    };
    fill({{1, 3}, {6, 3}, {7, 5}, {13, 5}, {13, 13}, {1, 13}}, RGB(230, 190, 80));
    fill({{1, 13}, {4, 7}, {15, 7}, {12, 13}}, RGB(250, 215, 110));
    SelectObject(dc, oldPen);
    DeleteObject(outline);
    // The picture has to leave the context before it is handed out, as a bitmap can be selected
    // into only one context at a time. The caller owns it: createControls keeps it in
    // folderPicture_ and the destructor deletes it.
    SelectObject(dc, oldPicture);
    DeleteDC(dc);
    return picture;
}

} // namespace

// Making the view makes no window. The presenter gets its reference here, but its requests work on
// window handles, which exist only after create().
Win32View::Win32View(Registry* registry) : presenter_(*this, registry) {}

// Windows and buttons do not own the fonts and the picture they were given, so these are deleted
// here, once each, although many controls share them. The handles are made in createControls; a
// null one is passed over.
Win32View::~Win32View() {
    for (HFONT font : {font_, boldFont_, fixedFont_, logoFont_}) {
        if (font != nullptr) {
            DeleteObject(font);
        }
    }
    if (folderPicture_ != nullptr) {
        DeleteObject(folderPicture_);
    }
}

// Registers the three window classes from one structure, changing only what differs between them:
// the procedure, the name and, for the splitter, the cursor. The background brush belongs to the
// system and is not deleted.
void Win32View::registerClasses() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Win32View::windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // the arrow
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);
    windowClass.lpfnWndProc = &Win32View::pageProc;
    windowClass.lpszClassName = kPageClass;
    RegisterClassExW(&windowClass);
    windowClass.lpfnWndProc = &Win32View::splitterProc;
    windowClass.lpszClassName = kSplitterClass;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32644)); // west-east
    RegisterClassExW(&windowClass);
}

// Makes the window in a fixed order: classes, window, exact client size, controls, their places,
// then the presenter. The presenter starts only when the controls exist, because the view's
// methods send messages to their handles.
void Win32View::create(int showCommand) {
    INITCOMMONCONTROLSEX common{sizeof common,
                                ICC_TAB_CLASSES | ICC_TREEVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&common);
    registerClasses();

    // The designed client area, at the screen's corner until the settings place it.
    RECT outer{0, 0, kDesignedWidth, kDesignedHeight};
    AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
    // The last argument carries this view to windowProc, which receives it with WM_NCCREATE,
    // before this call returns.
    window_ = CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                              outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                              GetModuleHandleW(nullptr), this);
    // The frame the system draws may differ from what AdjustWindowRectEx says (a caption of
    // another height): the client area is made the designed one.
    RECT client{};
    GetClientRect(window_, &client);
    // Adds what the client area lacks to the outer size. For a designed height of 346 and a client
    // area of 340, the window becomes 6 pixels taller; a client area that is too large makes it
    // smaller in the same way.
    SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left + kDesignedWidth - client.right,
                 outer.bottom - outer.top + kDesignedHeight - client.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    controls_[static_cast<std::size_t>(Control::fMain)] = window_;
    createControls();
    placeControls();
    presenter_.start();
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
    // A window started without activation (minimised, say) still loads its settings.
    if (!activated_) {
        // Set before the handler runs, so that a WM_ACTIVATE arriving while it is at work does not
        // start it a second time.
        activated_ = true;
        presenter_.run([this] { presenter_.FormActivate(); });
    }
}

// Files named by the caller take the same way as files dropped on the window; see dropped().
void Win32View::open(const std::vector<std::string>& files) {
    presenter_.run([this, &files] { presenter_.WMDropFiles(files); });
}

// The window a control is created in, which is not always its parent in the table. The parent's
// window must exist already, so the table has to name parents before their children.
HWND Win32View::windowParent(Control control) const {
    Control parent = controlDesign(control).parent;
    // Frames and the splitter hold no windows of their own here: their controls stand on
    // the page beneath them.
    while (controlDesign(parent).kind == ControlKind::Group ||
           controlDesign(parent).kind == ControlKind::Splitter) {
        parent = controlDesign(parent).parent;
    }
    return hwnd(parent);
}

// Makes the shared resources first and then the controls: createControl uses the fonts and the
// folder picture, and it registers hints with the tooltip window.
void Win32View::createControls() {
    font_ = makeFont(kFormFont, FW_NORMAL, DEFAULT_PITCH | FF_SWISS);
    boldFont_ = makeFont(kFormFont, FW_BOLD, DEFAULT_PITCH | FF_SWISS);
    fixedFont_ = makeFont(kFixedFont, FW_NORMAL, FIXED_PITCH | FF_MODERN);
    logoFont_ =
        CreateFontW(-17, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
    folderPicture_ = openFolderPicture();
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    for (int n = 1; n < kControlCount; ++n) {
        createControl(static_cast<Control>(n));
    }
    // The keyboard's Tab walks the controls in the designed order.
    HWND previous = HWND_TOP;
    for (const Control control : kTabOrder) {
        SetWindowPos(hwnd(control), previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        previous = hwnd(control);
    }
    // The status bar's panels with their first texts, and its hint.
    for (std::size_t panel = 0; panel < kStatusPanels.size(); ++panel) {
        panelWidths_[panel] = kStatusPanels[panel].width;
    }
    // SB_SETPARTS wants the right edge of each panel, not its width: widths of 100 and 150 become
    // the edges 100 and 250.
    const std::array<int, 2> edges{panelWidths_[0], panelWidths_[0] + panelWidths_[1]};
    SendMessageW(hwnd(Control::StatusBar), SB_SETPARTS, edges.size(),
                 reinterpret_cast<LPARAM>(edges.data()));
    for (std::size_t panel = 0; panel < kStatusPanels.size(); ++panel) {
        const std::wstring text = shown(std::string(kStatusPanels[panel].text));
        SendMessageW(hwnd(Control::StatusBar), SB_SETTEXTW, panel,
                     reinterpret_cast<LPARAM>(text.c_str()));
    }
    // The status bar gets its hint here, whole. createControl leaves it out, since it would set
    // only what shortHint returns.
    setHint(Control::StatusBar, std::string(controlDesign(Control::StatusBar).hint));
}

// Creates one control from its design. The switch picks the window class and styles; what follows
// sets the place, font, caption, limit and hint. The styles decide later behaviour as well, such
// as which controls the Tab key reaches and which send messages to the window.
void Win32View::createControl(Control control) {
    const ControlDesign design = controlDesign(control);
    const HWND parent = windowParent(control);
    const wchar_t* windowClass = L"BUTTON";
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD extended = 0;
    switch (design.kind) {
    case ControlKind::Window:
        // The main window is made by create() and already has its entry in controls_.
        return;
    case ControlKind::Edit:
        windowClass = L"EDIT";
        style |= WS_TABSTOP | ES_AUTOHSCROLL | ((design.style & StyleReadOnly) ? ES_READONLY : 0);
        extended = WS_EX_CLIENTEDGE;
        break;
    case ControlKind::BrowseButton:
        style |= WS_TABSTOP | BS_PUSHBUTTON | BS_BITMAP;
        break;
    case ControlKind::Button:
        style |= WS_TABSTOP | BS_PUSHBUTTON;
        break;
    case ControlKind::Pages:
        windowClass = WC_TABCONTROLW;
        style |= WS_TABSTOP | WS_CLIPCHILDREN;
        extended = WS_EX_CONTROLPARENT;
        break;
    case ControlKind::Page:
        windowClass = kPageClass;
        // Assigned rather than added to, which drops WS_VISIBLE: a page stays hidden until
        // showPage or a change of tab shows it.
        style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
        // Lets the Tab key go into the page and reach the controls on it; without this style the
        // page would be passed over as one window.
        extended = WS_EX_CONTROLPARENT;
        break;
    case ControlKind::LogView:
        // A list box: one line per item, read by line.
        windowClass = L"LISTBOX";
        // LBS_DISABLENOSCROLL keeps a scroll bar in view, greyed, when there is nothing to scroll,
        // so the list does not change its inner size as lines arrive.
        style |= WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOSEL | LBS_DISABLENOSCROLL;
        extended = WS_EX_CLIENTEDGE;
        break;
    case ControlKind::Splitter:
        windowClass = kSplitterClass;
        break;
    case ControlKind::Tree:
        windowClass = WC_TREEVIEWW;
        style |= WS_TABSTOP | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT;
        extended = WS_EX_CLIENTEDGE;
        break;
    case ControlKind::TagView:
        windowClass = L"EDIT";
        style |=
            WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL;
        extended = WS_EX_CLIENTEDGE;
        break;
    case ControlKind::Group:
        style |= BS_GROUPBOX;
        break;
    case ControlKind::Label:
        windowClass = L"STATIC";
        break;
    case ControlKind::CheckBox:
        // The box changes its own mark before it reports the click, so isChecked already gives the
        // new state when the presenter's handler runs.
        style |= WS_TABSTOP | BS_AUTOCHECKBOX;
        break;
    case ControlKind::Picture:
        windowClass = L"STATIC";
        // The system asks the parent to paint this control with WM_DRAWITEM, which handleMessage
        // passes on to paintLogo.
        style |= SS_OWNERDRAW;
        break;
    case ControlKind::StatusBar:
        windowClass = STATUSCLASSNAMEW;
        break;
    }
    // A place inside a frame counts from the frame's corner.
    int left = design.place.left;
    int top = design.place.top;
    // A frame is no parent window here (see windowParent), so its corner is added by hand, for
    // nested frames too. A control designed at 13, 19 in a frame at 3, 0 is created at 16, 19.
    for (Control above = design.parent; controlDesign(above).kind == ControlKind::Group;
         above = controlDesign(above).parent) {
        left += controlDesign(above).place.left;
        top += controlDesign(above).place.top;
    }
    // A page's caption belongs on its tab, which is added below; the page window itself has no
    // text.
    const std::wstring caption =
        design.kind == ControlKind::Page ? std::wstring() : shown(std::string(design.caption));
    const HWND created = CreateWindowExW(
        extended, windowClass, caption.c_str(), style, left, top, design.place.width,
        design.place.height, parent, idMenu(controlId(control)), GetModuleHandleW(nullptr), this);
    controls_[static_cast<std::size_t>(control)] = created;
    const HFONT font = design.kind == ControlKind::TagView ? fixedFont_
                       : (design.style & StyleBold)        ? boldFont_
                                                           : font_;
    // A new control uses the system font until it is told otherwise.
    SendMessageW(created, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    if (design.kind == ControlKind::Pages) {
        // Tabs as narrow as the design's, so that all six show side by side.
        SendMessageW(created, TCM_SETPADDING, 0, MAKELPARAM(4, 3));
    }
    if (design.kind == ControlKind::Page) {
        TCITEMW tab{};
        tab.mask = TCIF_TEXT;
        std::wstring text = shown(std::string(design.caption));
        tab.pszText = text.data();
        // The tab's index is the number of pages so far, and the page is appended right after. Tab
        // n therefore belongs to pages_[n], which setText, showPage and the tab change in
        // handleMessage rely on.
        SendMessageW(parent, TCM_INSERTITEMW, pages_.size(), reinterpret_cast<LPARAM>(&tab));
        pages_.push_back(created);
    }
    if (design.kind == ControlKind::BrowseButton) {
        SendMessageW(created, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(folderPicture_));
    }
    // A control designed as a point has no size of its own and gets that of its caption. Its place
    // stays, as SWP_NOMOVE makes the two zeros count for nothing.
    if (design.place.placing == Placing::Point) {
        const SIZE extent = textExtent(created, font_, caption);
        SetWindowPos(created, nullptr, 0, 0, extent.cx, extent.cy, SWP_NOMOVE | SWP_NOZORDER);
    }
    if (design.kind == ControlKind::CheckBox && !caption.empty()) {
        // The check mark may take more room than designed: the caption stays whole.
        const int needed = textExtent(created, font_, caption).cx + kCheckMarkWidth;
        SetWindowPos(created, nullptr, 0, 0, std::max(design.place.width, needed),
                     design.place.height, SWP_NOMOVE | SWP_NOZORDER);
    }
    // A design without a limit leaves the edit control its default one. The message takes the
    // limit in characters.
    if (design.maxLength > 0) {
        SendMessageW(created, EM_LIMITTEXT, static_cast<WPARAM>(design.maxLength), 0);
    }
    // A control without a hint of its own shows its page's.
    std::string hint(shortHint(design.hint));
    // Only the direct parent is asked: a control inside a frame has the frame as its parent and
    // does not take over the page's hint.
    if (hint.empty() && controlDesign(design.parent).kind == ControlKind::Page) {
        hint = std::string(shortHint(controlDesign(design.parent).hint));
    }
    if (!hint.empty() && design.kind != ControlKind::StatusBar) {
        setHint(control, hint);
    }
}

// The window's own controls keep their distances to their anchored edges; the pages fill
// the page control.
void Win32View::placeControls() {
    RECT client{};
    GetClientRect(window_, &client);
    // A status bar moves itself to the lower edge of its parent on WM_SIZE, whatever the message
    // says, so the loop below leaves it out.
    SendMessageW(hwnd(Control::StatusBar), WM_SIZE, 0, 0);
    for (int n = 1; n < kNamedControls; ++n) {
        const ControlDesign design = controlDesign(static_cast<Control>(n));
        // Controls without anchors keep the place they were created at; the pages and what fills
        // them are the work of placePages.
        if (design.anchors == 0 || design.kind == ControlKind::StatusBar) {
            continue;
        }
        const Place place = anchoredPlace(design, client.right, client.bottom);
        MoveWindow(hwnd(design.control), place.left, place.top, place.width, place.height, TRUE);
    }
    for (int n = 0; n < kBoxCount; ++n) {
        const Place place = boxPlace(n, client.right);
        MoveWindow(hwnd(static_cast<Control>(kNamedControls + n)), place.left, place.top,
                   place.width, place.height, TRUE);
    }
    // Last, because the pages are measured from the page control, which the first loop has just
    // resized.
    placePages();
}

void Win32View::placePages() {
    const HWND tabs = hwnd(Control::PageControl);
    RECT area{};
    GetClientRect(tabs, &area);
    // Turns the whole area of the tab control into the part below and inside its tabs, where the
    // pages go.
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    for (const HWND page : pages_) {
        MoveWindow(page, area.left, area.top, width, height, TRUE);
    }
    MoveWindow(hwnd(Control::mMessage), 0, 0, width, height, TRUE);
    // A larger window gives its room to the tree, whose lines the designed width cuts.
    if (pagesWidth_ > 0) {
        // The tag view keeps its width. When the pages grow from 340 to 400, a tree of 96 becomes
        // 156, and the tag view has 241 before and after. On the first call there is no earlier
        // width to compare with.
        treeWidth_ += width - pagesWidth_;
    }
    pagesWidth_ = width;
    // The tree stays between 50 and what leaves 50 for the tag view: 287 for a page 340 wide. On a
    // page of 90 that upper bound would be 37, below the lower one, which std::clamp does not
    // allow; the inner std::max raises it to 50.
    treeWidth_ = std::clamp(treeWidth_, kSmallestPane,
                            std::max(kSmallestPane, width - kSplitterWidth - kSmallestPane));
    MoveWindow(hwnd(Control::tvXPL), 0, 0, treeWidth_, height, TRUE);
    MoveWindow(hwnd(Control::splXPL), treeWidth_, 0, kSplitterWidth, height, TRUE);
    MoveWindow(hwnd(Control::mXPL), treeWidth_ + kSplitterWidth, 0,
               std::max(0, width - treeWidth_ - kSplitterWidth), height, TRUE);
}

// ---- what the presenter asks ----

void Win32View::setText(Control control, const std::string& text) {
    const HWND target = hwnd(control);
    const std::wstring wide = shown(text);
    const ControlKind kind = controlDesign(control).kind;
    if (kind == ControlKind::Page) {
        const auto page = std::find(pages_.begin(), pages_.end(), target);
        TCITEMW tab{};
        tab.mask = TCIF_TEXT;
        std::wstring caption = wide;
        tab.pszText = caption.data();
        SendMessageW(hwnd(Control::PageControl), TCM_SETITEMW,
                     static_cast<WPARAM>(page - pages_.begin()), reinterpret_cast<LPARAM>(&tab));
        return;
    }
    if (kind == ControlKind::Edit) {
        // A text that is set is shown whole; the limit holds for typing.
        const auto length = static_cast<LRESULT>(wide.size());
        // The limit only goes up here: once a text of 5 characters has been set in a field limited
        // to 3, the user may type 5 as well.
        if (SendMessageW(target, EM_GETLIMITTEXT, 0, 0) < length) {
            SendMessageW(target, EM_LIMITTEXT, static_cast<WPARAM>(length), 0);
        }
    }
    SetWindowTextW(target, wide.c_str());
}

// Reads the text back from the control, so it includes what the user typed. The buffer has room
// for the closing null, and the length used is the one actually copied, because the length asked
// for beforehand may be larger than the text.
std::string Win32View::text(Control control) const {
    const HWND target = hwnd(control);
    const int length = GetWindowTextLengthW(target);
    std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(target, wide.data(), length + 1);
    return narrow(wide.data(), static_cast<std::size_t>(std::max(got, 0)));
}

void Win32View::setHint(Control control, const std::string& hint) {
    std::wstring text = shown(hint);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // TTF_SUBCLASS lets the tooltip watch the control's mouse messages by itself, so the message
    // loop need not pass them on. The tool is known by the window and the control's handle
    // together.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd(control));
    tool.lpszText = text.data();
    // An older hint of the same control is removed first, as adding would not replace it. With an
    // empty text it ends there, and the control has no hint.
    SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    if (!text.empty()) {
        SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void Win32View::setEnabled(Control control, bool enabled) {
    EnableWindow(hwnd(control), enabled ? TRUE : FALSE);
}

// The message does not cause a BN_CLICKED, so a mark set by the presenter does not come back to it
// as a click.
void Win32View::setChecked(Control control, bool checked) {
    SendMessageW(hwnd(control), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool Win32View::isChecked(Control control) const {
    return SendMessageW(hwnd(control), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32View::setVisible(Control control, bool visible) {
    ShowWindow(hwnd(control), visible ? SW_SHOW : SW_HIDE);
}

// Selecting a tab by message sends no TCN_SELCHANGE, so the pages are shown and hidden here just
// as handleMessage does it when the user picks a tab.
void Win32View::showPage(Control page) {
    const auto shownPage = std::find(pages_.begin(), pages_.end(), hwnd(page));
    SendMessageW(hwnd(Control::PageControl), TCM_SETCURSEL,
                 static_cast<WPARAM>(shownPage - pages_.begin()), 0);
    for (const HWND each : pages_) {
        ShowWindow(each, each == hwnd(page) ? SW_SHOW : SW_HIDE);
    }
}

void Win32View::acceptDrops(bool accept) {
    DragAcceptFiles(window_, accept ? TRUE : FALSE);
}

void Win32View::appendLog(const std::string& line) {
    const HWND list = hwnd(Control::mMessage);
    const std::wstring wide = shown(line);
    const LRESULT index =
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    // Scrolls so that the newest line is in view.
    SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    // The horizontal scroll bar reaches the longest line.
    const int width = textExtent(list, font_, wide).cx + 4;
    if (width > static_cast<int>(SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0))) {
        SendMessageW(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(width), 0);
    }
}

// Fits a panel to its new text, with one more letter's width as margin. Widening the first panel
// moves the second: widths of 80 and 120 give the edges 80 and 200, and a first panel of 95 makes
// them 95 and 215.
void Win32View::setStatusPanel(int panel, const std::string& text) {
    const HWND statusBar = hwnd(Control::StatusBar);
    const std::wstring wide = shown(text);
    const auto index = static_cast<std::size_t>(panel);
    // at() throws for a panel the bar does not have; a negative number becomes a huge index and is
    // refused too.
    panelWidths_.at(index) = textExtent(statusBar, font_, wide + L"a").cx;
    const std::array<int, 2> edges{panelWidths_[0], panelWidths_[0] + panelWidths_[1]};
    SendMessageW(statusBar, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    SendMessageW(statusBar, SB_SETTEXTW, index, reinterpret_cast<LPARAM>(wide.c_str()));
    // A pass may not let the message loop run for a while.
    UpdateWindow(statusBar);
}

void Win32View::clearTree() {
    SendMessageW(hwnd(Control::tvXPL), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    // The handles die with their items, so both go together. An index from before then fails in
    // addTreeChild instead of reaching a deleted item.
    treeRoots_.clear();
}

namespace {

// Appends an item as the last child of its parent, so the tree shows items in the order of the
// calls. The text is copied to a string that can be written to, because the structure takes a
// non-const pointer.
HTREEITEM insertItem(HWND tree, HTREEITEM parent, const std::string& text) {
    std::wstring wide = shown(text);
    TVINSERTSTRUCTW item{};
    item.hParent = parent;
    item.hInsertAfter = TVI_LAST;
    item.item.mask = TVIF_TEXT;
    item.item.pszText = wide.data();
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

} // namespace

// The order of the calls numbers the roots: the first after clearTree is 0. addTreeChild takes
// that number, not a handle.
void Win32View::addTreeRoot(const std::string& text) {
    treeRoots_.push_back(insertItem(hwnd(Control::tvXPL), TVI_ROOT, text));
}

void Win32View::addTreeChild(int root, const std::string& text) {
    insertItem(hwnd(Control::tvXPL), treeRoots_.at(static_cast<std::size_t>(root)), text);
}

// Each line is converted by itself, so the bytes of one line have no effect on how another is
// read. An edit control breaks lines only at a carriage return and line feed together.
void Win32View::setTagLines(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) {
        all += displayUtf8(line);
        all += "\r\n";
    }
    SetWindowTextW(hwnd(Control::mXPL), widen(all).c_str());
}

bool Win32View::ask(const std::string& title, const std::string& question) {
    // No is the default button, so pressing Enter at once does not agree. Any result but Yes, a
    // failed call included, counts as no.
    return MessageBoxW(window_, shown(question).c_str(), shown(title).c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void Win32View::showError(const std::string& text) {
    MessageBoxW(window_, shown(text).c_str(), kTitle, MB_OK | MB_ICONERROR);
}

std::optional<std::string> Win32View::pickFile(FileDialog dialog, const std::string& folder,
                                               const std::string& fileName) {
    const FileDialogDesign& design = fileDialogDesign(dialog);
    // "EVO files\0*.EVO\0\0": the filter's name and pattern.
    std::wstring filter = widen(std::string(design.filterName));
    // These nulls are part of the string; the second one that must end the list is the terminator
    // c_str() adds.
    filter += L'\0';
    filter += widen(std::string(design.filterPattern));
    filter += L'\0';
    std::wstring name = widen(fileName);
    // One buffer serves both ways: it holds the suggested name and receives the chosen path.
    // Filling up with nulls ends the suggested name, and the size leaves room for long paths.
    name.resize(32768, L'\0');
    const std::wstring initial = widen(folder);
    const std::wstring title = widen(std::string(design.title));
    // The system takes the extension without its "*.".
    std::wstring suffix = widen(std::string(design.defaultSuffix));
    // Cuts through the last dot: "*.EVO" becomes "EVO". A suffix without a dot stays as it is.
    suffix.erase(0, suffix.rfind(L'.') == std::wstring::npos ? 0 : suffix.rfind(L'.') + 1);
    OPENFILENAMEW open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = window_;
    open.lpstrFilter = filter.c_str();
    open.lpstrFile = name.data();
    open.nMaxFile = static_cast<DWORD>(name.size());
    open.lpstrInitialDir = initial.empty() ? nullptr : initial.c_str();
    open.lpstrTitle = title.empty() ? nullptr : title.c_str();
    open.lpstrDefExt = suffix.c_str();
    open.Flags =
        OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING |
        (design.mustExist ? OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NODEREFERENCELINKS : 0) |
        (design.save ? OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST : 0);
    // A cancelled dialog and one that failed both end here, and the caller gets no file name.
    if ((design.save ? GetSaveFileNameW(&open) : GetOpenFileNameW(&open)) == FALSE) {
        return std::nullopt;
    }
    // The buffer keeps its full size, so the path is measured up to its first null.
    return narrow(name.c_str(), std::wcslen(name.c_str()));
}

// Handles the messages waiting now and returns, without waiting for more. User actions can
// therefore reach handleMessage, and through it the presenter, while the caller is still in the
// middle of its work.
void Win32View::processEvents() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // For the loop that ends the program, once the pass has ended.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        // Deals with the Tab key and the like. A message it has handled must not be dispatched
        // again.
        if (IsDialogMessageW(window_, &message) == FALSE) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

void Win32View::repaint() {
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

WindowLayout Win32View::layout() const {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(window_, &placement);
    RECT outer{};
    GetWindowRect(window_, &outer);
    const bool minimised = IsIconic(window_) != FALSE;
    if (minimised) {
        // A minimised window's rectangle lies off the screen and has the size of its title, so the
        // place it would restore to is taken instead.
        outer = placement.rcNormalPosition;
    }
    WindowLayout layout;
    layout.state = IsZoomed(window_) != FALSE ? kWindowMaximised
                   : minimised                ? kWindowMinimised
                                              : kWindowNormal;
    layout.left = outer.left;
    layout.top = outer.top;
    layout.width = outer.right - outer.left;
    layout.height = outer.bottom - outer.top;
    layout.treeWidth = treeWidth_;
    return layout;
}

void Win32View::restoreLayout(const WindowLayout& layout) {
    RECT outer{};
    GetWindowRect(window_, &outer);
    // A value that is missing keeps what the window has now: with only the left edge given, the
    // top and the size stay.
    if (layout.width || layout.height || layout.left || layout.top) {
        // A size below the smallest is raised to it by the window.
        MoveWindow(window_, layout.left.value_or(outer.left), layout.top.value_or(outer.top),
                   layout.width.value_or(outer.right - outer.left),
                   layout.height.value_or(outer.bottom - outer.top), TRUE);
    }
    // After the size and place, so that a maximised window restores to them. A window not
    // shown yet is shown by its start-up, not by its first settings.
    if (layout.state && IsWindowVisible(window_) != FALSE) {
        ShowWindow(window_, *layout.state == kWindowMaximised   ? SW_MAXIMIZE
                            : *layout.state == kWindowMinimised ? SW_MINIMIZE
                                                                : SW_RESTORE);
    }
    // After the window's size, because resizing runs placePages, which adds the change in width to
    // the tree. Set earlier, a tree of 120 would end up as 180 in a window made 60 wider.
    // placePages also brings a width out of range back into it.
    if (layout.treeWidth) {
        treeWidth_ = *layout.treeWidth;
        placePages();
    }
}

// ---- what the user does ----

LRESULT CALLBACK Win32View::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        // The earliest message that brings the view. The handle is stored at once, since more
        // messages arrive before CreateWindowExW returns and the handlers use window_.
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* self = static_cast<Win32View*>(creation->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32View*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages before WM_NCCREATE have no view yet, and until the status bar exists there is
    // nothing to lay out. Both get the default handling, among them the WM_SIZE of the window's
    // own creation.
    if (self == nullptr || self->hwnd(Control::StatusBar) == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->handleMessage(message, wParam, lParam);
}

// A page hands its controls' notifications to the window.
LRESULT CALLBACK Win32View::pageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND || message == WM_NOTIFY) {
        // Controls report to their parent window, which is the page. Only these two messages go
        // on; other ones, WM_DRAWITEM for example, end at the page, so an owner-drawn control has
        // to stand directly on the window.
        return SendMessageW(GetAncestor(page, GA_ROOT), message, wParam, lParam);
    }
    return DefWindowProcW(page, message, wParam, lParam);
}

// The splitter between the playlist tree and the tag view: dragging it sets the tree's
// width.
LRESULT CALLBACK Win32View::splitterProc(HWND splitter, UINT message, WPARAM wParam,
                                         LPARAM lParam) {
    // The splitter has no view pointer of its own and takes the one windowProc stored in the main
    // window.
    auto* self = reinterpret_cast<Win32View*>(
        GetWindowLongPtrW(GetAncestor(splitter, GA_ROOT), GWLP_USERDATA));
    if (self != nullptr) {
        switch (message) {
        case WM_LBUTTONDOWN:
            // The splitter is only a few pixels wide, so without the capture the pointer would
            // leave it with the first quick move and the drag would stop.
            SetCapture(splitter);
            self->dragging_ = true;
            return 0;
        case WM_MOUSEMOVE:
            if (self->dragging_) {
                POINT point{low(lParam), high(lParam)};
                // The position counts from the splitter, which itself moves during the drag, so it
                // is turned into one on the page. With the splitter at 96, an x of -5 gives a tree
                // width of 91, which placePages then keeps within its bounds.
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

// Handles the messages of the finished window. Cases that return have dealt with the message;
// those that break let the system do its usual part as well.
LRESULT Win32View::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        command(static_cast<int>(wParam & 0xffffu), static_cast<int>((wParam >> 16) & 0xffffu));
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->hwndFrom == hwnd(Control::PageControl) && header->code == TCN_SELCHANGE) {
            // The tab control changes only its own tabs; showing the page is left to the window.
            // With no tab selected the index is -1 and matches no page.
            const auto index = SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0);
            for (std::size_t n = 0; n < pages_.size(); ++n) {
                ShowWindow(pages_[n], static_cast<LRESULT>(n) == index ? SW_SHOW : SW_HIDE);
            }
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
        // The frame is the outer size less the client area, so a window 500 wide with a client
        // area of 484 has 16 of frame. With a designed width of 362 the smallest window is 378.
        limits->ptMinTrackSize = {outer.right - outer.left - client.right + kDesignedWidth,
                                  outer.bottom - outer.top - client.bottom + kDesignedHeight};
        return 0;
    }
    case WM_SHOWWINDOW:
        if (wParam != FALSE && !shown_) {
            // Once in the window's life, however often it is hidden and shown. The flag is set
            // first, so a message handled during FormShow cannot start it again.
            shown_ = true;
            presenter_.run([this] { presenter_.FormShow(); });
        }
        break;
    case WM_ACTIVATE:
        // The low word tells whether the window is being activated; the high one only says if it
        // is minimised. create() calls FormActivate itself if no activation came by then.
        if ((wParam & 0xffffu) != WA_INACTIVE && !activated_) {
            activated_ = true;
            presenter_.run([this] { presenter_.FormActivate(); });
        }
        break;
    case WM_DROPFILES:
        dropped(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->hwndItem == hwnd(Control::imLogo)) {
            paintLogo(*item);
            return TRUE;
        }
        break;
    }
    case WM_CLOSE:
        // While the window still exists, so that FormClose can read its controls and layout.
        // DestroyWindow then brings WM_DESTROY, whose quit message ends the message loop.
        presenter_.run([this] { presenter_.FormClose(); });
        DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void Win32View::command(int id, int code) {
    // Other notifications, such as an edit control's report of a changed text, come the same way
    // and are dropped here.
    if (code != BN_CLICKED) {
        return;
    }
    const auto control = static_cast<Control>(id - kFirstControlId);
    // The stream boxes of all kinds share one handler, which is not told which box was clicked.
    if (isBox(control)) {
        presenter_.run([this] { presenter_.cbVideoClick(); });
        return;
    }
    // Buttons and options are looked up in a table of controls and presenter methods. A control
    // without an entry does nothing when clicked.
    for (const auto& [clicked, handler] : kClickHandlers) {
        if (clicked == control) {
            presenter_.run([this, method = handler] { (presenter_.*method)(); });
        }
    }
}

void Win32View::dropped(HDROP drop) {
    std::vector<std::string> files;
    // This index asks for the number of files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT n = 0; n < count; ++n) {
        // The whole name, however long.
        const UINT length = DragQueryFileW(drop, n, nullptr, 0);
        // The length does not count the closing null, but the size given to the call must.
        std::wstring name(length + 1, L'\0');
        DragQueryFileW(drop, n, name.data(), length + 1);
        files.push_back(narrow(name.c_str(), length));
    }
    // Frees the system's list of names, which is possible only now that all are copied, and before
    // the presenter starts work that may take long.
    DragFinish(drop);
    presenter_.run([this, &files] { presenter_.WMDropFiles(files); });
}

// The HD DVD logo, painted so that no picture file ships.
void Win32View::paintLogo(const DRAWITEMSTRUCT& item) const {
    const HDC dc = item.hDC;
    FillRect(dc, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
    const HBRUSH dark = CreateSolidBrush(RGB(30, 30, 30));
    const HGDIOBJ oldBrush = SelectObject(dc, dark);
    const HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    RoundRect(dc, 1, 3, 125, 29, 24, 24);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(dark);
    const HGDIOBJ oldFont = SelectObject(dc, logoFont_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(245, 245, 245));
    RECT box{1, 3, 125, 29};
    DrawTextW(dc, L"HD DVD", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, oldFont);
}

} // namespace quorvel::win32
