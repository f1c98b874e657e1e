// The window's controls as data: names, kinds, parents, places, anchors, hints and captions,
// from which every view creates its controls, and the file dialogs the window opens.
#pragma once

#include "engine/StreamTypes.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace quorvel {

// Every control of the window: the named ones in the order views create them, then the 40
// stream boxes (cbVideo0 .. cbVideo7, cbAudio00 .. cbAudio15, cbSub00 .. cbSub15).
enum class Control : int {
    fMain,
    eEVOfile,
    bbEVO,
    bCheck,
    eXPLfile,
    bbXPL,
    bReadXPL,
    PageControl,
    tsStatus,
    tsVideo,
    tsAudio,
    tsSubpicture,
    tsXPL,
    tsOption,
    mMessage,
    splXPL,
    tvXPL,
    mXPL,
    gbFile,
    lVideoExt,
    eVideoExt,
    eAudioExt,
    eSubExt,
    lWorkdir,
    eWorkdir,
    cbContinue,
    cbFastCheck,
    lMkv,
    cbMkvWav,
    cbMkvPgs,
    cbMkvChapters,
    lMkvFile,
    eMkvFile,
    bbMkv,
    bMakeMkv,
    bDemux,
    imLogo,
    bCancel,
    StatusBar,
    FirstBox,
};

inline constexpr int kNamedControls = static_cast<int>(Control::FirstBox);
inline constexpr int kVideoCheckBoxes = 8;
inline constexpr int kAudioCheckBoxes = 16;
inline constexpr int kSubpictureCheckBoxes = 16;
inline constexpr int kBoxCount = kVideoCheckBoxes + kAudioCheckBoxes + kSubpictureCheckBoxes;
inline constexpr int kControlCount = kNamedControls + kBoxCount;

// What a control is; each view picks its own widget for each kind.
enum class ControlKind {
    Window,       // the window itself
    Edit,         // one line of text
    BrowseButton, // a small button that shows the open-folder icon
    Button,
    Pages,     // a tab control; its pages are its children
    Page,      // a tab page; the caption is the tab's
    LogView,   // read-only lines, both scroll bars always shown
    Splitter,  // two panes side by side, the first a tree, the second a text view
    Tree,      // a tree without header
    TagView,   // read-only lines in a fixed-pitch face
    Group,     // a framed group with a caption
    Label,     // a caption; with a point for its place it takes its own size
    CheckBox,  // a check box with its caption at its right
    Picture,   // the HD DVD logo, 125 x 31
    StatusBar, // the status bar with its panels
};

// The window's edges a control keeps its distance to when the window is resized. A control
// with neither left nor right keeps its centre at its fraction of the window's width.
enum Anchor : unsigned { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };
inline constexpr unsigned kAllAnchors = AnchorLeft | AnchorTop | AnchorRight | AnchorBottom;

// How a control gets its place in its parent.
enum class Placing {
    Rect,   // left, top, width and height as given
    Point,  // left and top as given, the size its caption needs
    Parent, // its parent lays it out: a page fills its tab, a splitter shares its width
};

struct Place {
    Placing placing = Placing::Parent;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Looks of a control beside its kind.
enum ControlStyle : unsigned {
    StyleReadOnly = 1, // an edit the user cannot type into (drops and dialogs fill it)
    StyleBold = 2,     // the caption in the bold face
};

// What a designed hint shows: its part before "|" (the rest is the designer's note).
constexpr std::string_view shortHint(std::string_view hint) {
    return hint.substr(0, hint.find('|'));
}

struct ControlDesign {
    Control control;
    std::string_view name; // the designed name, the object's name in a view
    ControlKind kind;
    Control parent;
    Place place;
    unsigned anchors = 0;       // for the window's own controls; 0 for those inside a page
    std::string_view hint = {}; // shown is only its part before "|"
    std::string_view caption = {};
    unsigned style = 0;
    int maxLength = 0; // the most characters a user can type; 0 for no limit
};

// The window's designed client size, which is also its smallest, and its face: Tahoma at
// 11 pixels, a face of similar width where it is missing.
inline constexpr int kDesignedWidth = 362;
inline constexpr int kDesignedHeight = 346;
inline constexpr std::string_view kFormFont = "Tahoma";
inline constexpr std::string_view kFixedFont = "Courier New"; // the tag view's
inline constexpr int kFontPixels = 11;

namespace control_table_detail {

constexpr Place rect(int left, int top, int width, int height) {
    return {Placing::Rect, left, top, width, height};
}
constexpr Place point(int left, int top) {
    return {Placing::Point, left, top, 0, 0};
}
inline constexpr Place kLaidOut{};

// An edit of the window's top rows that holds a chosen file's path: read-only (drops and
// dialogs fill it), widening with the window.
constexpr ControlDesign fileEdit(Control control, std::string_view name, Place place,
                                 std::string_view hint) {
    return {control,        name,  ControlKind::Edit,
            Control::fMain, place, AnchorLeft | AnchorTop | AnchorRight,
            hint,           {},    StyleReadOnly};
}

} // namespace control_table_detail

// The named controls, indexed by Control. The settings' edits and check boxes get their
// texts and marks from the settings, the window its caption from the program's version.
inline constexpr std::array<ControlDesign, kNamedControls> kNamedControlDesigns = [] {
    using namespace control_table_detail;
    using enum Control;
    using K = ControlKind;
    const unsigned topRight = AnchorTop | AnchorRight;
    return std::array<ControlDesign, kNamedControls>{{
        {fMain, "fMain", K::Window, fMain, rect(0, 0, kDesignedWidth, kDesignedHeight)},
        fileEdit(eEVOfile, "eEVOfile", rect(8, 8, 249, 21),
                 "Drop here the source EVO file|You cannot write here directly"),
        {bbEVO, "bbEVO", K::BrowseButton, fMain, rect(263, 6, 25, 25), topRight,
         "Browse an EVO file"},
        {bCheck, "bCheck", K::Button, fMain, rect(294, 7, 60, 25), topRight,
         "Read the source EVO file to detect streams", "Read EVO"},
        fileEdit(eXPLfile, "eXPLfile", rect(8, 40, 249, 21), "Drop here the VPLST000.XPL"),
        {bbXPL, "bbXPL", K::BrowseButton, fMain, rect(263, 38, 25, 25), topRight,
         "Browse the HD DVD disc's VPLST000.XPL"},
        {bReadXPL, "bReadXPL", K::Button, fMain, rect(294, 38, 60, 25), topRight,
         "Read the XPL file to detect stream infos", "Read XPL"},
        {PageControl, "PageControl", K::Pages, fMain, rect(8, 69, 346, 219), kAllAnchors},
        {tsStatus, "tsStatus", K::Page, PageControl, kLaidOut, 0, {}, "Status"},
        {tsVideo, "tsVideo", K::Page, PageControl, kLaidOut, 0, "Check the desired video stream",
         "Video"},
        {tsAudio, "tsAudio", K::Page, PageControl, kLaidOut, 0, "Check the desired audio streams",
         "Audio"},
        {tsSubpicture, "tsSubpicture", K::Page, PageControl, kLaidOut, 0,
         "Check the desired subpicture streams", "Subpicture"},
        {tsXPL, "tsXPL", K::Page, PageControl, kLaidOut, 0, {}, "XPL"},
        {tsOption, "tsOption", K::Page, PageControl, kLaidOut, 0, {}, "Options"},
        {mMessage, "mMessage", K::LogView, tsStatus, kLaidOut},
        {splXPL, "splXPL", K::Splitter, tsXPL, kLaidOut},
        {tvXPL, "tvXPL", K::Tree, splXPL, kLaidOut, 0, "Infos from your XPL file"},
        {mXPL, "mXPL", K::TagView, splXPL, kLaidOut, 0, "This is your XPL file (part of it)"},
        {gbFile, "gbFile", K::Group, tsOption, rect(3, 0, 320, 78)},
        {lVideoExt,
         "lVideoExt",
         K::Label,
         gbFile,
         point(13, 19),
         0,
         {},
         "Extensions (video, audio, subtitle)"},
        {eVideoExt, "eVideoExt", K::Edit, gbFile, rect(182, 16, 38, 21)},
        {eAudioExt, "eAudioExt", K::Edit, gbFile, rect(226, 16, 38, 21), 0, {}, {}, 0, 5},
        {eSubExt, "eSubExt", K::Edit, gbFile, rect(270, 16, 38, 21)},
        {lWorkdir, "lWorkdir", K::Label, gbFile, point(12, 48), 0, {}, "Output folder"},
        {eWorkdir, "eWorkdir", K::Edit, gbFile, rect(84, 45, 224, 21)},
        // The check mark may take more room than designed: a view keeps the caption whole.
        {cbContinue, "cbContinue", K::CheckBox, tsOption, rect(3, 84, 149, 17), 0,
         "Demux continues with e.g. FEATURE_2.EVO if it exists", "Continue with second  EVO"},
        {cbFastCheck, "cbFastCheck", K::CheckBox, tsOption, rect(3, 107, 112, 17), 0,
         "Read EVO checks only the first ~300 MB of the file", "Fast EVO checking"},
        // The film: its choices, its name and its command, below the Demux options. The row's
        // label says that its choices are the film's: Demux writes every stream raw.
        {lMkv, "lMkv", K::Label, tsOption, point(4, 134), 0, {}, "MKV:"},
        {cbMkvWav, "cbMkvWav", K::CheckBox, tsOption, rect(31, 132, 88, 17), 0,
         "Make MKV converts LPCM audio to WAV; without it the film has no LPCM track",
         "LPCM as WAV"},
        {cbMkvPgs, "cbMkvPgs", K::CheckBox, tsOption, rect(123, 132, 108, 17), 0,
         "Make MKV converts subpictures to PGS subtitles; without it the film has none",
         "Subtitles as PGS"},
        {cbMkvChapters, "cbMkvChapters", K::CheckBox, tsOption, rect(237, 132, 80, 17), 0,
         "Make MKV gives the film the title's chapters", "Chapters"},
        {lMkvFile, "lMkvFile", K::Label, tsOption, point(4, 159), 0, {}, "MKV file"},
        {eMkvFile, "eMkvFile", K::Edit, tsOption, rect(52, 156, 172, 21), 0,
         "The MKV file Make MKV makes|Empty: the title's name in the output folder"},
        {bbMkv, "bbMkv", K::BrowseButton, tsOption, rect(229, 154, 25, 25), 0,
         "Browse for the MKV file to make"},
        {bMakeMkv, "bMakeMkv", K::Button, tsOption, rect(259, 154, 64, 25), 0,
         "Make one MKV file of the source EVO's title with mkvmerge", "Make MKV"},
        {bDemux, "bDemux", K::Button, fMain, rect(8, 294, 60, 25), AnchorLeft | AnchorBottom,
         "Demux the source EVO to streams", "Demux", StyleBold},
        {imLogo, "imLogo", K::Picture, fMain, rect(119, 292, 125, 31), AnchorBottom,
         "HD DVD logo :-)"},
        {bCancel, "bCancel", K::Button, fMain, rect(294, 294, 60, 25), AnchorRight | AnchorBottom,
         "You can stop the actual process", "Cancel"},
        {Control::StatusBar, "StatusBar", K::StatusBar, fMain,
         rect(0, kDesignedHeight - 21, kDesignedWidth, 21), AnchorLeft | AnchorRight | AnchorBottom,
         " Select or drop an EVO file to demux"},
    }};
}();

// The status bar's two panels as the window starts: their texts and designed widths.
struct StatusPanelDesign {
    std::string_view text;
    int width;
};
inline constexpr std::array<StatusPanelDesign, 2> kStatusPanels{{
    {" Ready", 40},
    {" Select or drop an EVO file to demux", 50},
}};

// The tree's roots before a playlist is read.
inline constexpr std::array<std::string_view, 4> kInitialTreeRoots{"Video", "Audio", "Subpicture",
                                                                   "Chapter"};

// The order in which the keyboard's Tab key walks the controls.
inline constexpr std::array<Control, 9> kTabOrder{
    Control::eEVOfile, Control::bCheck,  Control::eXPLfile, Control::bDemux, Control::PageControl,
    Control::bReadXPL, Control::bCancel, Control::bbEVO,    Control::bbXPL};

// Where a window's own control (one with anchors) stands in a client area of this size: it
// keeps its distances to its anchored edges; with neither left nor right, its centre keeps
// its fraction of the width.
constexpr Place anchoredPlace(const ControlDesign& design, int width, int height) {
    Place r = design.place;
    const int dx = width - kDesignedWidth;
    const int dy = height - kDesignedHeight;
    const bool left = (design.anchors & AnchorLeft) != 0;
    const bool right = (design.anchors & AnchorRight) != 0;
    if (left && right) {
        r.width += dx;
    } else if (right) {
        r.left += dx;
    } else if (!left) {
        const double centre = (r.left + r.width / 2.0) / kDesignedWidth;
        r.left = static_cast<int>(centre * width - r.width / 2.0 + 0.5);
    }
    const bool top = (design.anchors & AnchorTop) != 0;
    const bool bottom = (design.anchors & AnchorBottom) != 0;
    if (top && bottom) {
        r.height += dy;
    } else if (bottom) {
        r.top += dy;
    }
    return r;
}

// ---- the stream boxes ----

// The box's control: video boxes 0-7, audio 0-15, subpicture 0-15.
constexpr Control boxControl(StreamKind kind, int box) {
    const int first = kind == StreamKind::Video   ? 0
                      : kind == StreamKind::Audio ? kVideoCheckBoxes
                                                  : kVideoCheckBoxes + kAudioCheckBoxes;
    return static_cast<Control>(kNamedControls + first + box);
}

constexpr bool isBox(Control control) {
    return static_cast<int>(control) >= kNamedControls && static_cast<int>(control) < kControlCount;
}

namespace control_table_detail {

struct BoxName {
    std::array<char, 10> chars{};
    std::size_t size = 0;
};

// "cbVideo0", "cbAudio03", "cbSub15".
constexpr std::array<BoxName, kBoxCount> boxNames() {
    std::array<BoxName, kBoxCount> names{};
    for (int n = 0; n < kBoxCount; ++n) {
        const bool video = n < kVideoCheckBoxes;
        const bool audio = !video && n < kVideoCheckBoxes + kAudioCheckBoxes;
        const std::string_view prefix = video ? "cbVideo" : audio ? "cbAudio" : "cbSub";
        const int number = video   ? n
                           : audio ? n - kVideoCheckBoxes
                                   : n - kVideoCheckBoxes - kAudioCheckBoxes;
        BoxName& name = names[static_cast<std::size_t>(n)];
        for (char c : prefix) {
            name.chars[name.size++] = c;
        }
        if (!video) {
            name.chars[name.size++] = static_cast<char>('0' + number / 10);
        }
        name.chars[name.size++] = static_cast<char>('0' + number % 10);
    }
    return names;
}

inline constexpr std::array<BoxName, kBoxCount> kBoxNames = boxNames();

} // namespace control_table_detail

// Two columns of eight boxes on their page, rows at the designed tops; the caption each box
// has before Read EVO or Read XPL gives it one.
constexpr ControlDesign boxDesign(int index) {
    constexpr std::array<int, 8> rowTops{9, 31, 53, 75, 98, 120, 142, 165};
    const bool video = index < kVideoCheckBoxes;
    const bool audio = !video && index < kVideoCheckBoxes + kAudioCheckBoxes;
    const int number = video   ? index
                       : audio ? index - kVideoCheckBoxes
                               : index - kVideoCheckBoxes - kAudioCheckBoxes;
    const auto& name = control_table_detail::kBoxNames[static_cast<std::size_t>(index)];
    ControlDesign design{static_cast<Control>(kNamedControls + index),
                         std::string_view(name.chars.data(), name.size), ControlKind::CheckBox,
                         video   ? Control::tsVideo
                         : audio ? Control::tsAudio
                                 : Control::tsSubpicture,
                         control_table_detail::rect(number < 8 ? 9 : 165,
                                                    rowTops[static_cast<std::size_t>(number % 8)],
                                                    140, 17)};
    design.caption = video ? "Video stream" : audio ? "Audio stream" : "Subpicture";
    if (!video && !audio && number > 0) {
        design.hint = "Check the desired subpicture streams";
    }
    return design;
}

// A stream box's place in a window of this client width: as designed at the designed width;
// a wider window widens both columns by half of what it gained, so that captions the
// designed width cuts ("DD+.6ch.stream.00.English Commentary") can be read whole.
constexpr Place boxPlace(int index, int windowWidth) {
    Place place = boxDesign(index).place;
    const int grown = windowWidth > kDesignedWidth ? (windowWidth - kDesignedWidth) / 2 : 0;
    if (place.left > boxDesign(0).place.left) {
        place.left += grown;
    }
    place.width += grown;
    return place;
}

// Any control's design: the named ones from the table, the boxes by their rule.
constexpr ControlDesign controlDesign(Control control) {
    const int index = static_cast<int>(control);
    return index < kNamedControls ? kNamedControlDesigns[static_cast<std::size_t>(index)]
                                  : boxDesign(index - kNamedControls);
}

// ---- file dialogs ----

enum class FileDialog { EvoFile, Playlist, MkvFile };

struct FileDialogDesign {
    FileDialog dialog;
    std::string_view name;
    std::string_view title; // empty: the toolkit's own
    std::string_view filterName;
    std::string_view filterPattern;
    std::string_view defaultSuffix;
    bool mustExist;    // only an existing file can be chosen
    bool save = false; // names a file to write: the user confirms replacing one
};

inline constexpr std::array<FileDialogDesign, 3> kFileDialogs{{
    {FileDialog::EvoFile, "odEVOfile", "Choose the EVO file to demux", "EVO files", "*.EVO", "EVO",
     true},
    {FileDialog::Playlist, "odXPL", "", "XPL", "VPLST000.XPL", "*.xpl", false},
    {FileDialog::MkvFile, "sdMkv", "Choose the MKV file to make", "Matroska files", "*.mkv", "mkv",
     false, true},
}};

constexpr const FileDialogDesign& fileDialogDesign(FileDialog dialog) {
    return kFileDialogs[static_cast<std::size_t>(dialog)];
}

} // namespace quorvel
