// Read EVO: open the chosen file, run one detect pass over it, and close it however it ends.
#include "commands/ReadEvo.h"

namespace quorvel {

std::string fileSizeLine(std::int64_t bytes) {
    return "File size: " + std::to_string(mebibytes(bytes)) + " Mbytes.";
}

void runPass(WorkingState& state, Mode mode, const std::string& sourceFileName, PassFace& face) {
    PassContext context{
        *state.SourceStream, sourceFileName,        state.ReadBuffer,  state.catalogue,
        state.slots,         state.CancelRequested, state.DemuxActive, face,
        &state.times,        &state.videoStart,     &state.videoSize};
    demuxPass(context, mode);
}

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
