// The control table that every view creates the window from.
#include "presenter/ControlTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quorvel {
namespace {

// Walks the numbers 0 to kControlCount - 1, because code casts freely between a number and a
// Control. The row for n must therefore describe control n itself, and a name used twice is caught
// by the set, whose insert then reports false.
TEST(ControlTable, EveryControlOnceUnderItsNameAfterItsParent) {
    std::set<std::string> names;
    for (int n = 0; n < kControlCount; ++n) {
        const ControlDesign design = controlDesign(static_cast<Control>(n));
        EXPECT_EQ(static_cast<int>(design.control), n);
        EXPECT_TRUE(names.insert(std::string(design.name)).second) << design.name;
        // A view creates the controls in this order: a parent must exist first.
        if (design.control != Control::fMain) {
            // The main window has no parent to check. For the rest, a parent with a number not
            // below n would not exist yet when its child is created.
            EXPECT_LT(static_cast<int>(design.parent), n) << design.name;
        }
    }
    struct Box {
        StreamKind kind;
        int number;
        const char* name;
        Control page;
        int left;
        int top;
    };
    // Audio 3 sits at 9 + 3 * 22 = 75 and audio 9 in the second column, one row down, at 9 + 22 =
    // 31. The last row is at 165, though, where an even step of 22 would give 163.
    for (const Box& box :
         {Box{StreamKind::Video, 0, "cbVideo0", Control::tsVideo, 9, 9},
          Box{StreamKind::Video, 7, "cbVideo7", Control::tsVideo, 9, 165},
          Box{StreamKind::Audio, 3, "cbAudio03", Control::tsAudio, 9, 75},
          Box{StreamKind::Audio, 9, "cbAudio09", Control::tsAudio, 165, 31},
          Box{StreamKind::Subpicture, 15, "cbSub15", Control::tsSubpicture, 165, 165}}) {
        const ControlDesign design = controlDesign(boxControl(box.kind, box.number));
        EXPECT_EQ(design.name, box.name);
        EXPECT_EQ(design.parent, box.page) << box.name;
        EXPECT_EQ(design.place.left, box.left) << box.name;
        EXPECT_EQ(design.place.top, box.top) << box.name;
        EXPECT_EQ(design.place.width, 140) << box.name;
    }
}

TEST(ControlTable, ControlsKeepTheirDistancesToTheirAnchoredEdges) {
    struct Case {
        Control control;
        Place grown; // in a window 100 wider and 60 higher than designed
    };
    // Each sum is the designed value plus the growth: eEVOfile stretches by 100, bCheck moves by
    // 100, and PageControl stretches both ways.
    const Case cases[] = {
        {Control::eEVOfile, {Placing::Rect, 8, 8, 249 + 100, 21}},
        {Control::bCheck, {Placing::Rect, 294 + 100, 7, 60, 25}},
        {Control::PageControl, {Placing::Rect, 8, 69, 346 + 100, 219 + 60}},
        {Control::bDemux, {Placing::Rect, 8, 294 + 60, 60, 25}},
        {Control::bCancel, {Placing::Rect, 294 + 100, 294 + 60, 60, 25}},
        // Neither left nor right: the centre stays at its fraction of the width.
        {Control::imLogo, {Placing::Rect, 169, 292 + 60, 125, 31}},
    };
    for (const Case& c : cases) {
        const ControlDesign design = controlDesign(c.control);
        const Place place = anchoredPlace(design, kDesignedWidth + 100, kDesignedHeight + 60);
        EXPECT_EQ(place.left, c.grown.left) << design.name;
        EXPECT_EQ(place.top, c.grown.top) << design.name;
        EXPECT_EQ(place.width, c.grown.width) << design.name;
        EXPECT_EQ(place.height, c.grown.height) << design.name;
    }
}

} // namespace
} // namespace quorvel
