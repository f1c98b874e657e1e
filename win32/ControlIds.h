// The id of each control of the control table in the Win32 window, which its test driver
// finds the controls by.
#pragma once

#include "presenter/ControlTable.h"

#include <string_view>

namespace quorvel::win32 {

inline constexpr int kFirstControlId = 100;

constexpr int controlId(Control control) {
    return kFirstControlId + static_cast<int>(control);
}

// The control of a designed name ("bCheck", "cbAudio03"); 0 for a name the table lacks.
constexpr int controlId(std::string_view name) {
    for (int n = 0; n < kControlCount; ++n) {
        if (controlDesign(static_cast<Control>(n)).name == name) {
            return controlId(static_cast<Control>(n));
        }
    }
    return 0;
}

} // namespace quorvel::win32
