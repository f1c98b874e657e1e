// Read EVO: open the chosen file, run one detect pass over it, and close it however it ends.
#include "commands/ReadEvo.h"

namespace quorvel {

void scanSource(WorkingState& state, const std::string& sourcePath, CommandFace& face) {
    face.log("Opening file " + state.paths.EvoFileName);
    face.status("Opening");
    state.SourceStream = std::make_unique<SourceFile>(sourcePath);
    SourceStreamRelease release(state);
    face.status("Reading");
    face.log(fileSizeLine(state.SourceStream->size()));
    runPass(state, Mode::Detect, state.paths.EvoFileName, face);
}

} // namespace quorvel
