// The Demux job: output names, the continuation into a feature's second file, and the job
// itself, which both faces run.
#pragma once

#include "commands/StreamPanel.h"
#include "commands/WorkingState.h"
#include "outputs/OutputTable.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// The output folder as typed, with a separator added unless it ends in one, then the stem
// (and "_2" for a job that goes on into the second file).
std::string outputPrefix(std::string_view workdir, std::string_view EvoStem, bool continues,
                         PathSyntax syntax);

// A caption made safe to stand in a file name: characters that could change the path
// (\ / : * ? " < > |, control bytes) become "_", so that no label read from a playlist can
// place a file outside the output folder.
std::string safeCaption(std::string_view caption);

// The longest file name, in bytes, that the file systems take (NAME_MAX on Linux; NTFS counts
// 255 UTF-16 units, never more than the UTF-8 bytes).
inline constexpr std::size_t kFileNameLimit = 255;

// prefix + "." + caption + "." + extension; the separators are always written. A caption
// that would make the file's name (stem, caption and extension) pass kFileNameLimit is cut
// to fit, on a UTF-8 character boundary; the prefix and the extension are never cut.
std::string outputName(std::string_view prefix, std::string_view caption,
                       std::string_view extension, PathSyntax syntax = PathSyntax::host());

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
    // Opens one output file anew, for the raw payload; a test may hand out sinks of its own.
    virtual std::unique_ptr<ByteSink> openOutput(const std::string& name) {
        return std::make_unique<OutputFile>(name);
    }
};

// The source files of a job, read in order into the same outputs (each one a part), and
// the prefix of the output names.
struct DemuxSource {
    std::string path;
    std::string name; // without folder, as the log and the progress line show it
};
struct DemuxSources {
    std::vector<DemuxSource> files;
    std::string prefix;
    // A feature's second file: read only when, after the first part, the face's continue
    // option is still on and the file exists.
    bool continuation = false;
    // Each part of a video or audio stream goes to a file of its own (named by partFileName),
    // cut where an access unit starts, so that a muxer can place each part at its own time.
    bool filePerPart = false;
};

// The name of part `part` (counted from 0) of an output: the first keeps the output's name,
// a later one has ".partN" (N from 2) before the extension: "Title_1.DD.stream.00.part2.mpa".
std::string partExtension(std::size_t part, const std::string& extension);

// The EVO file and, when the face's continue option is on and the name ends in "_1.EVO",
// the second file; the prefix from the output folder and EvoStem, with "_2" when that
// second file exists now.
DemuxSources continuationSources(const WorkingState& state, const std::string& sourcePath,
                                 DemuxJobFace& face, PathSyntax syntax);

// Where an access unit starts in a part's file, and how many units of the part's file lie
// before it (not those its first bytes carried into the part before).
struct UnitStart {
    std::uint64_t offset = 0;
    std::int64_t unit = 0;
};

// The access units an audio part's packets begin, as their sub-stream headers count them.
struct AccessUnits {
    bool counted = false; // every packet of the part had a sub-stream header that counts
    std::int64_t count = 0;
    // The PTS of the part's first unit and of the last packet's first unit that has one,
    // with the units before it: together the length of a unit.
    std::optional<std::uint64_t> firstPts;
    std::optional<std::uint64_t> lastPts;
    std::int64_t unitsBeforeLastPts = 0;
    // The last packets' first units, oldest first: where the part's end can be cut.
    std::vector<UnitStart> tail;
};

// What one output holds of one part.
struct OutputPartTimes {
    PtsRecord times;                            // of its slot over that part's pass
    std::optional<std::int64_t> delayToVideoMs; // to video stream 0 in that part
    std::string fileName;    // with a file per part: this part's, empty when it wrote nothing
    std::uint64_t bytes = 0; // written into that file
    AccessUnits units;
    // Video, with a file per part: the pictures that start after the last one with a PTS
    // (a packet that two pictures start in gives only the first its PTS), and the pictures
    // the next part's first bytes carried into its file (those before the next part's first
    // sequence header).
    std::int64_t picturesAfterLastPts = 0;
    std::int64_t picturesCarriedIn = 0;
    // TrueHD, with a file per part: the units the next part's first bytes carried into its
    // file (those before the next part's first major sync).
    std::int64_t unitsCarriedIn = 0;
};

// One output the job wrote.
struct DemuxOutput {
    BoxId box;
    std::optional<StreamType> type; // of the stream it was opened for; none when unknown
    OutputFormat format = OutputFormat::Raw;
    std::string caption; // the caption it is named by: a playlist label or the stream's
    std::string fileName;
    bool mkvmergeReads = false;         // the row's word
    TrackNotes notes;                   // what its writer learned of the track
    std::vector<OutputPartTimes> parts; // one per part read, in order
    // What its stream is, as the first part that held it read it (trackNameFromDetails names
    // a track from it).
    std::optional<StreamDetails> details;
};

struct DemuxResult {
    std::vector<std::string> parts;    // the names of the source files read, in order
    std::vector<PtsRecord> videoTimes; // video stream 0's times in each part, its clock
    bool filePerPart = false;          // the outputs' parts are files of their own
    std::vector<DemuxOutput> outputs;  // in the order of the boxes
    bool cancelled = false;
};

// The caption an output is named by: the one its box shows, else the caption of the stream
// the pass has found for the box ("DD+.stream.03").
std::string outputCaption(const std::optional<std::string>& shown, BoxId box,
                          const Catalogue& catalogue);

// Steps from the output prefix to the clean-up. Each stream is written by the row that
// `formats` chooses for its type (known before the pass from the catalogue, or at the
// output's first payload when it is created then). Returns what it wrote when the job ended
// normally (a cancelled pass included); otherwise the error passes out after the source
// and every output this job opened are closed.
DemuxResult runDemuxJob(WorkingState& state, const DemuxSources& sources, DemuxJobFace& face,
                        OutputCreation creation, OutputChoice formats = {});

// The job over an EVO file and its continuation.
DemuxResult runDemuxJob(WorkingState& state, const std::string& sourcePath, DemuxJobFace& face,
                        PathSyntax syntax, OutputCreation creation, OutputChoice formats = {});

} // namespace quorvel
