// The state that the commands share for as long as the program runs: the read buffer, the
// stream catalogue, the open source, the output slots and the pass flags.
#pragma once

#include "commands/SourcePaths.h"
#include "engine/Catalogue.h"
#include "engine/Pass.h"
#include "engine/Routing.h"
#include "platform/FileStreams.h"

#include <memory>
#include <optional>

namespace quorvel {

// The working state: what the passes share (PassState: ReadBuffer, the catalogue, the output
// slots, CancelRequested, DemuxActive and what the passes learn of the streams), the paths
// of the chosen files and the open source.
struct WorkingState : PassState {
    SourcePaths paths; // EvoDir, EvoFileName, EvoStem, XplDir, XplFileName
    std::unique_ptr<SourceFile> SourceStream;
};

// Closes SourceStream when the command that opened it ends, however it ends.
class SourceStreamRelease {
public:
    explicit SourceStreamRelease(WorkingState& state) : state_(state) {}
    ~SourceStreamRelease() { state_.SourceStream.reset(); }
    SourceStreamRelease(const SourceStreamRelease&) = delete;
    SourceStreamRelease& operator=(const SourceStreamRelease&) = delete;

private:
    WorkingState& state_;
};

// What a command reports through, beside what its passes report.
class CommandFace : public PassFace {
public:
    virtual void status(const std::string& text) = 0; // status panel 0
};

// "File size: 5120 Mbytes."
std::string fileSizeLine(std::int64_t bytes);

// Runs one engine pass over the open SourceStream.
void runPass(WorkingState& state, Mode mode, const std::string& sourceFileName, PassFace& face);

} // namespace quorvel
