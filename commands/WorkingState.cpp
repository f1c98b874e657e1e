// The working state's helpers: the size line every command logs, and one pass over it.
#include "commands/WorkingState.h"

namespace quorvel {

std::string fileSizeLine(std::int64_t bytes) {
    return "File size: " + std::to_string(mebibytes(bytes)) + " Mbytes.";
}

void runPass(WorkingState& state, Mode mode, const std::string& sourceFileName, PassFace& face) {
    PassContext context{*state.SourceStream, sourceFileName, state, face};
    demuxPass(context, mode);
}

} // namespace quorvel
