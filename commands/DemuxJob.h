// The Demux job: output names, the continuation into a feature's second file, and the job
// itself, which both faces run.
#pragma once

#include "commands/StreamPanel.h"
#include "commands/WorkingState.h"

#include <memory>
#include <optional>
#include <string>

namespace quorvel {

// The output folder as typed, with a separator added unless it ends in one, then the stem
// (and "_2" for a job that goes on into the second file).
std::string outputPrefix(std::string_view workdir, std::string_view EvoStem, bool continues,
                         PathSyntax syntax);

// A caption made safe to stand in a file name: characters that could change the path
// (\ / : * ? " < > |, control bytes) become "_", so that no label read from a playlist can
// place a file outside the output folder.
std::string safeCaption(std::string_view caption);

// prefix + "." + caption + "." + extension; the separators are always written.
std::string outputName(std::string_view prefix, std::string_view caption,
                       std::string_view extension);

// Only a name ending in "_1.EVO", byte for byte, goes on into a second file.
bool isContinuationCandidate(std::string_view EvoFileName);

// The source path less its last five characters, followed by "2.EVO".
std::string secondFileName(std::string_view sourcePath);

// When the job creates an output file.
enum class OutputCreation {
    BeforePass,     // every output before the first pass (the window)
    AtFirstPayload, // at its stream's first payload, so that a stream the files do not hold
                    // leaves no file behind (the command-line tool)
};

// What the job reads from its face, each at the moment the step that uses it runs.
class DemuxJobFace : public CommandFace {
public:
    virtual bool continueChecked() const = 0; // read before the outputs and again
                                              // after the first pass
    virtual std::string outputFolder() const = 0;
    virtual std::string extension(StreamKind kind) const = 0;
    // Whether the job creates an output for this box.
    virtual bool createsOutput(BoxId box) const = 0;
    // The caption the box shows, if it shows one: a playlist label or Read EVO's caption.
    virtual std::optional<std::string> caption(BoxId box) const = 0;
    // An output was created under this name: before the pass, or at its first payload.
    virtual void outputCreated(BoxId box, const std::string& name) {
        (void)box;
        (void)name;
    }
    // Opens one output file anew; a test may hand out sinks of its own.
    virtual std::unique_ptr<ByteSink> openOutput(const std::string& name) {
        return std::make_unique<OutputFile>(name);
    }
    // LPCM streams are written as WAV files, named with "wav" in place of the extension
    // (with creation at the first payload, where the packet tells the stream's type).
    virtual bool lpcmAsWav() const { return false; }
    // Opens an output whose header is patched at its end.
    virtual std::unique_ptr<RewritableSink> openRewritableOutput(const std::string& name) {
        return std::make_unique<OutputFile>(name);
    }
};

// The caption an output is named by: the one its box shows, else the caption of the stream
// the pass has found for the box ("DD+.stream.03").
std::string outputCaption(const std::optional<std::string>& shown, BoxId box,
                          const Catalogue& catalogue);

// Steps from the output prefix to the clean-up. Returns normally when the job ended
// normally (a cancelled pass included); otherwise the error passes out after the source
// and every output this job opened are closed.
void runDemuxJob(WorkingState& state, const std::string& sourcePath, DemuxJobFace& face,
                 PathSyntax syntax, OutputCreation creation);

} // namespace quorvel
