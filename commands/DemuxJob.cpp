// The Demux job: naming the outputs, finding the second file, and the passes that fill them.
#include "commands/DemuxJob.h"

#include "commands/MkvmergeOptions.h"

#include <deque>
#include <functional>
#include <stdexcept>
#include <vector>

namespace quorvel {

std::string outputPrefix(std::string_view workdir, std::string_view EvoStem, bool continues,
                         PathSyntax syntax) {
    std::string prefix(workdir);
    if (!prefix.empty() && prefix.back() != syntax.native) {
        prefix += syntax.native;
    }
    prefix += EvoStem;
    if (continues) {
        prefix += "_2";
    }
    return prefix;
}

namespace {

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

std::string safeCaption(std::string_view caption) {
    std::string safe(caption);
    for (char& c : safe) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127 ||
            std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) {
            c = '_';
        }
    }
    return safe;
}

std::string outputName(std::string_view prefix, std::string_view caption,
                       std::string_view extension, PathSyntax syntax) {
    std::string safe = safeCaption(caption);
    const std::size_t fixed = fileNamePart(prefix, syntax).size() + 2 + extension.size();
    if (fixed + safe.size() > kFileNameLimit) {
        std::size_t keep = fixed < kFileNameLimit ? kFileNameLimit - fixed : 0;
        // A UTF-8 character is at most four bytes: its lead byte lies within three steps back.
        for (int step = 0; step < 3 && keep > 0 && isContinuationByte(safe[keep]); ++step) {
            --keep;
        }
        if (isContinuationByte(safe[keep])) {
            keep = fixed < kFileNameLimit ? kFileNameLimit - fixed : 0; // not UTF-8 here
        }
        safe.resize(keep);
    }
    std::string name(prefix);
    name += '.';
    name += safe;
    name += '.';
    name += extension;
    return name;
}

bool isContinuationCandidate(std::string_view EvoFileName) {
    return EvoFileName.ends_with("_1.EVO");
}

std::string secondFileName(std::string_view sourcePath) {
    const std::size_t keep = sourcePath.size() >= 5 ? sourcePath.size() - 5 : 0;
    return std::string(sourcePath.substr(0, keep)) + "2.EVO";
}

std::string outputCaption(const std::optional<std::string>& shown, BoxId box,
                          const Catalogue& catalogue) {
    return shown ? *shown : streamCaption(box.kind, box.box, catalogue.entry(box.kind, box.box));
}

namespace {

// The caption a box's output is named by, asked when the output is created.
using CaptionMaker = std::function<std::string()>;

// "LPCM audio stream 3": a stream as a writer's warnings name it.
std::string streamDescription(StreamType type, int box) {
    return std::string(typeInfo(type).detection) + " stream " + std::to_string(box);
}

// One output of the job: what the result says of it, and the sink that writes it.
struct JobOutput {
    DemuxOutput record;
    std::unique_ptr<ByteSink> sink;
};

// Opens a box's output in its row's format (the raw payload when the stream's type is not
// known yet), names it and announces it. The record learns the output's name and format.
OutputSlot openWriter(DemuxJobFace& face, OutputChoice formats, DemuxOutput& record,
                      const std::string& prefix, const CaptionMaker& caption,
                      std::unique_ptr<ByteSink>& owner) {
    const BoxId box = record.box;
    const OutputFormatInfo* row = record.type ? &chosenFormat(*record.type, formats) : nullptr;
    const std::string kindExtension = face.extension(box.kind);
    record.caption = caption();
    const std::string name =
        outputName(prefix, record.caption,
                   row != nullptr ? outputExtension(*row, kindExtension) : kindExtension);
    OutputSlot slot;
    if (row == nullptr || row->makeWriter == nullptr) {
        owner = face.openOutput(name);
        slot = owner.get();
    } else {
        std::unique_ptr<PayloadSink> writer = row->makeWriter(
            {std::make_unique<OutputFile>(name), name, streamDescription(row->type, box.box),
             [&face](const std::string& line) { face.log(line); }, &record.notes});
        slot = writer.get();
        owner = std::move(writer);
    }
    face.log("Creating " + name);
    face.outputCreated(box, name);
    record.fileName = name;
    record.format = row != nullptr ? row->format : OutputFormat::Raw;
    record.mkvmergeReads = row != nullptr && row->mkvmergeReads;
    return slot;
}

// An output that is created, named and announced when its first payload arrives, in the
// format chosen for the type the packet tells.
class LazyOutput final : public PayloadSink {
public:
    LazyOutput(DemuxJobFace& face, OutputChoice formats, DemuxOutput& record,
               const std::string& prefix, CaptionMaker caption)
        : face_(face), formats_(formats), record_(record), prefix_(prefix),
          caption_(std::move(caption)) {}

    void payload(const PayloadOrigin& origin, const std::uint8_t* data, std::size_t n) override {
        if (target_.sink == nullptr) {
            record_.type = origin.type;
            target_ = openWriter(face_, formats_, record_, prefix_, caption_, sink_);
        }
        if (target_.converting != nullptr) {
            target_.converting->payload(origin, data, n);
        } else {
            target_.sink->lend(data, n);
            bytes_ += n;
        }
    }
    void write(const std::uint8_t* data, std::size_t n) override {
        if (target_.sink == nullptr) {
            target_ = openWriter(face_, formats_, record_, prefix_, caption_, sink_);
        }
        target_.sink->write(data, n);
        bytes_ += n;
    }
    // A converting writer counts what it made itself; the payload as it is counts in bytes.
    void flush() override {
        if (sink_) {
            sink_->flush();
        }
        if (target_.sink != nullptr && target_.converting == nullptr) {
            record_.notes.written = bytes_;
            record_.notes.measure = "byte";
        }
    }
    void release() override {
        if (sink_) {
            sink_->release();
        }
    }

private:
    DemuxJobFace& face_;
    OutputChoice formats_;
    DemuxOutput& record_;
    const std::string& prefix_;
    CaptionMaker caption_;
    std::unique_ptr<ByteSink> sink_;
    OutputSlot target_;
    std::uint64_t bytes_ = 0; // handed to a file that writes the payload as it is
};

// Owns what one job opened; closes the source first, then the outputs in processing
// order, on every path, and leaves no slot pointing at a closed file.
class JobFiles {
public:
    explicit JobFiles(WorkingState& state) : state_(state) {}
    ~JobFiles() {
        state_.SourceStream.reset();
        state_.slots = OutputSlots{};
        for (JobOutput& output : outputs_) {
            output.sink.reset();
        }
    }
    JobFiles(const JobFiles&) = delete;
    JobFiles& operator=(const JobFiles&) = delete;

    // On a normal end: everything held back is handed on, and a failure still reaches the
    // user before the job counts as done.
    void finish() {
        for (JobOutput& output : outputs_) {
            output.sink->flush();
        }
    }

    // A place for the box's output; the caller opens it and hands it to place().
    JobOutput& add(BoxId box) {
        if (state_.slots.find(box.kind, box.box) == nullptr) {
            throw std::out_of_range("no output slot for box " + boxName(box));
        }
        outputs_.push_back(JobOutput{});
        outputs_.back().record.box = box;
        return outputs_.back();
    }
    void place(BoxId box, OutputSlot slot) { *state_.slots.find(box.kind, box.box) = slot; }

    // After each pass: every output's times in it, and the type of the stream the pass found
    // for a box whose output did not know it yet.
    void notePart() {
        for (JobOutput& output : outputs_) {
            DemuxOutput& record = output.record;
            const PtsRecord* times = state_.times.find(record.box.kind, record.box.box);
            record.parts.push_back({times != nullptr ? *times : PtsRecord{},
                                    delayToVideoMs(state_.times, record.box.kind, record.box.box)});
            if (!record.details) {
                record.details = state_.details.of(record.box.kind, record.box.box);
            }
            if (!record.type) {
                record.type = catalogueType(
                    record.box.kind, state_.catalogue.entry(record.box.kind, record.box.box));
            }
        }
    }

    // The outputs that were created, in the order of the boxes.
    std::vector<DemuxOutput> written() const {
        std::vector<DemuxOutput> records;
        for (const JobOutput& output : outputs_) {
            if (!output.record.fileName.empty()) {
                records.push_back(output.record);
            }
        }
        return records;
    }

private:
    WorkingState& state_;
    std::deque<JobOutput> outputs_; // a LazyOutput holds on to its record
};

} // namespace

DemuxSources continuationSources(const WorkingState& state, const std::string& sourcePath,
                                 DemuxJobFace& face, PathSyntax syntax) {
    const std::string secondFile = secondFileName(sourcePath);
    const bool candidate =
        face.continueChecked() && isContinuationCandidate(state.paths.EvoFileName);
    DemuxSources sources;
    sources.prefix = outputPrefix(face.outputFolder(), state.paths.EvoStem,
                                  candidate && fileExists(secondFile), syntax);
    sources.files.push_back({sourcePath, state.paths.EvoFileName});
    if (candidate) {
        sources.files.push_back({secondFile, fileNamePart(secondFile, syntax)});
        sources.continuation = true;
    }
    return sources;
}

DemuxResult runDemuxJob(WorkingState& state, const DemuxSources& sources, DemuxJobFace& face,
                        OutputCreation creation, OutputChoice formats) {
    DemuxResult result;
    if (sources.files.empty()) {
        return result;
    }
    JobFiles files(state);
    state.videoStart.reset();
    state.videoSize.reset();
    const DemuxSource& first = sources.files.front();
    face.log("Opening file " + first.name);
    face.status("Opening");
    state.SourceStream = std::make_unique<SourceFile>(first.path);
    face.log(fileSizeLine(state.SourceStream->size()));

    for (const BoxId& box : streamBoxes()) {
        if (!face.createsOutput(box)) {
            continue;
        }
        CaptionMaker caption = [&face, &state, box] {
            return outputCaption(face.caption(box), box, state.catalogue);
        };
        JobOutput& output = files.add(box);
        if (creation == OutputCreation::BeforePass) {
            output.record.type = catalogueType(box.kind, state.catalogue.entry(box.kind, box.box));
            files.place(box, openWriter(face, formats, output.record, sources.prefix, caption,
                                        output.sink));
        } else {
            auto lazy = std::make_unique<LazyOutput>(face, formats, output.record, sources.prefix,
                                                     std::move(caption));
            files.place(box, lazy.get());
            output.sink = std::move(lazy);
        }
    }

    face.status("Writing stream(s)");
    for (std::size_t part = 0; part < sources.files.size(); ++part) {
        const DemuxSource& source = sources.files[part];
        if (part > 0) {
            const bool goesOn =
                !sources.continuation || (face.continueChecked() && fileExists(source.path));
            if (state.CancelRequested || !goesOn) {
                break;
            }
            state.SourceStream.reset();
            state.SourceStream = std::make_unique<SourceFile>(source.path);
            face.log("Continue on " + source.name);
        }
        runPass(state, Mode::Write, source.name, face);
        result.parts.push_back(source.name);
        files.notePart();
    }
    files.finish();
    result.cancelled = state.CancelRequested;
    result.outputs = files.written();
    return result;
}

DemuxResult runDemuxJob(WorkingState& state, const std::string& sourcePath, DemuxJobFace& face,
                        PathSyntax syntax, OutputCreation creation, OutputChoice formats) {
    return runDemuxJob(state, continuationSources(state, sourcePath, face, syntax), face, creation,
                       formats);
}

} // namespace quorvel
