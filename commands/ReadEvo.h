// Read EVO: one detect pass over the chosen file, shared by the window and the command line.
#pragma once

#include "commands/StreamPanel.h"
#include "commands/WorkingState.h"

#include <string>

namespace quorvel {

// Logs "Opening file", opens the source, logs its size, runs the detect pass and closes
// the source on every path. Errors pass out after the source is closed.
void scanSource(WorkingState& state, const std::string& sourcePath, CommandFace& face);

} // namespace quorvel
