// The controls of the Win32 window as data: names, kinds, parents, designed places,
// anchors, captions and hints, and the control id each name has, which the window and its
// test driver share.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::win32 {

enum class Kind {
    Edit,          // single-line edit
    PictureButton, // a small button with the open-folder picture
    Button,
    Pages,    // the page control (a tab control)
    Page,     // one page of it
    LogList,  // the message log, a list box
    CheckBox, // a stream box or an option
    Tree,
    Splitter,
    Memo, // the playlist's tag view
    Frame,
    Label,
    Picture,
    StatusBar,
};

enum Anchor : unsigned { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };

struct ControlDesign {
    std::string_view name;
    Kind kind;
    std::string_view parent; // empty: the window itself
    int left, top, width, height;
    unsigned anchors;
    std::string_view caption;
    std::string_view hint;
};

inline constexpr int kClientWidth = 362;
inline constexpr int kClientHeight = 346;

inline constexpr unsigned kTopLeftRight = AnchorLeft | AnchorTop | AnchorRight;
inline constexpr unsigned kTopRight = AnchorTop | AnchorRight;
inline constexpr unsigned kAll = AnchorLeft | AnchorTop | AnchorRight | AnchorBottom;

// The window's controls without the 40 stream boxes, parents before children.
inline constexpr std::array kControls = {
    ControlDesign{"eEVOfile", Kind::Edit, "", 8, 8, 249, 21, kTopLeftRight, "",
                  "Drop here the source EVO file|You cannot write here directly"},
    ControlDesign{"bbEVO", Kind::PictureButton, "", 263, 6, 25, 25, kTopRight, "",
                  "Browse an EVO file"},
    ControlDesign{"bCheck", Kind::Button, "", 294, 7, 60, 25, kTopRight, "Read EVO",
                  "Read the source EVO file to detect streams"},
    ControlDesign{"eXPLfile", Kind::Edit, "", 8, 40, 249, 21, kTopLeftRight, "",
                  "Drop here the VPLST000.XPL"},
    ControlDesign{"bbXPL", Kind::PictureButton, "", 263, 38, 25, 25, kTopRight, "",
                  "Browse the HD DVD disc's VPLST000.XPL"},
    ControlDesign{"bReadXPL", Kind::Button, "", 294, 38, 60, 25, kTopRight, "Read XPL",
                  "Read the XPL file to detect stream infos"},
    ControlDesign{"PageControl", Kind::Pages, "", 8, 69, 346, 219, kAll, "", ""},
    ControlDesign{"tsStatus", Kind::Page, "PageControl", 0, 0, 0, 0, 0, "Status", ""},
    ControlDesign{"tsVideo", Kind::Page, "PageControl", 0, 0, 0, 0, 0, "Video",
                  "Check the desired video stream"},
    ControlDesign{"tsAudio", Kind::Page, "PageControl", 0, 0, 0, 0, 0, "Audio",
                  "Check the desired audio streams"},
    ControlDesign{"tsSubpicture", Kind::Page, "PageControl", 0, 0, 0, 0, 0, "Subpicture",
                  "Check the desired subpicture streams"},
    ControlDesign{"tsXPL", Kind::Page, "PageControl", 0, 0, 0, 0, 0, "XPL", ""},
    ControlDesign{"tsOption", Kind::Page, "PageControl", 0, 0, 0, 0, 0, "Options", ""},
    ControlDesign{"mMessage", Kind::LogList, "tsStatus", 0, 0, 0, 0, 0, "", ""},
    ControlDesign{"tvXPL", Kind::Tree, "tsXPL", 0, 0, 96, 0, 0, "", "Infos from your XPL file"},
    ControlDesign{"splXPL", Kind::Splitter, "tsXPL", 96, 0, 3, 0, 0, "", ""},
    ControlDesign{"mXPL", Kind::Memo, "tsXPL", 99, 0, 0, 0, 0, "",
                  "This is your XPL file (part of it)"},
    ControlDesign{"gbFile", Kind::Frame, "tsOption", 3, 0, 320, 78, 0, "", ""},
    ControlDesign{"lVideoExt", Kind::Label, "tsOption", 16, 19, 166, 14, 0,
                  "Extensions (video, audio, subtitle)", ""},
    ControlDesign{"eVideoExt", Kind::Edit, "tsOption", 185, 16, 38, 21, 0, "mpv", ""},
    ControlDesign{"eAudioExt", Kind::Edit, "tsOption", 229, 16, 38, 21, 0, "mpa", ""},
    ControlDesign{"eSubExt", Kind::Edit, "tsOption", 273, 16, 38, 21, 0, "sup", ""},
    ControlDesign{"lWorkdir", Kind::Label, "tsOption", 15, 48, 70, 14, 0, "Output folder", ""},
    ControlDesign{"eWorkdir", Kind::Edit, "tsOption", 87, 45, 224, 21, 0, "", ""},
    ControlDesign{"cbContinue", Kind::CheckBox, "tsOption", 3, 84, 160, 17, 0,
                  "Continue with second  EVO",
                  "Demux continues with e.g. FEATURE_2.EVO if it exists"},
    ControlDesign{"cbFastCheck", Kind::CheckBox, "tsOption", 3, 107, 160, 17, 0,
                  "Fast EVO checking", "Read EVO checks only the first ~300 MB of the file"},
    ControlDesign{"bDemux", Kind::Button, "", 8, 294, 60, 25, AnchorLeft | AnchorBottom, "Demux",
                  "Demux the source EVO to streams"},
    ControlDesign{"imLogo", Kind::Picture, "", 119, 292, 125, 31, AnchorBottom, "",
                  "HD DVD logo :-)"},
    ControlDesign{"bCancel", Kind::Button, "", 294, 294, 60, 25, AnchorRight | AnchorBottom,
                  "Cancel", "You can stop the actual process"},
    ControlDesign{"StatusBar", Kind::StatusBar, "", 0, 0, 0, 21, 0, "",
                  " Select or drop an EVO file to demux"},
};

// The first id of the stream boxes: cbVideo0..7, then cbAudio00..15, then cbSub00..15.
inline constexpr int kFirstControlId = 100;
inline constexpr int kFirstBoxId = 200;

inline int controlId(std::string_view name) {
    for (std::size_t i = 0; i < kControls.size(); ++i) {
        if (kControls[i].name == name) {
            return kFirstControlId + static_cast<int>(i);
        }
    }
    return 0;
}

// "cbVideo0", "cbAudio03", "cbSub15": kind 0 video (box 0-7), 1 audio, 2 subpicture.
inline int boxControlId(int kind, int box) {
    return kFirstBoxId + (kind == 0 ? 0 : kind == 1 ? 8 : 24) + box;
}

inline constexpr std::wstring_view kWindowClass = L"QuorvelMain";

} // namespace quorvel::win32
