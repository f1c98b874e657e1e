// The Demux job: naming the outputs, finding the second file, and the passes that fill them.
#include "commands/DemuxJob.h"

#include "commands/MkvmergeOptions.h"
#include "commands/SeamPlacement.h"
#include "engine/UnitStarts.h"
#include "platform/Utf8Path.h"

#include <array>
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

std::string partExtension(std::size_t part, const std::string& extension) {
    return part == 0 ? extension : "part" + std::to_string(part + 1) + "." + extension;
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

class PartedOutput;

// One output of the job: what the result says of it, and the sink that writes it.
struct JobOutput {
    DemuxOutput record;
    std::unique_ptr<ByteSink> sink;
    PartedOutput* parted = nullptr; // the same sink, when it counts what each part holds
};

// Opens a box's output in its row's format (the raw payload when the stream's type is not
// known yet), names it and announces it. The record learns the output's name and format.
OutputSlot openWriter(DemuxJobFace& face, OutputChoice formats, DemuxOutput& record,
                      const std::string& prefix, const CaptionMaker& caption,
                      std::unique_ptr<ByteSink>& owner, std::size_t part = 0) {
    const BoxId box = record.box;
    const OutputFormatInfo* row = record.type ? &chosenFormat(*record.type, formats) : nullptr;
    const std::string kindExtension = face.extension(box.kind);
    record.caption = caption();
    const std::string name = outputName(
        prefix, record.caption,
        partExtension(part, row != nullptr ? outputExtension(*row, kindExtension) : kindExtension));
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
               const std::string& prefix, CaptionMaker caption, std::size_t part = 0)
        : face_(face), formats_(formats), record_(record), prefix_(prefix),
          caption_(std::move(caption)), part_(part) {}

    bool opened() const { return target_.sink != nullptr; }
    // What its file holds from `offset` on, read back through the open file.
    std::size_t readBack(std::uint64_t offset, std::uint8_t* data, std::size_t n) override {
        return sink_ ? sink_->readBack(offset, data, n) : 0;
    }

    void payload(const PayloadOrigin& origin, const std::uint8_t* data, std::size_t n) override {
        if (target_.sink == nullptr) {
            record_.type = origin.type;
            target_ = openWriter(face_, formats_, record_, prefix_, caption_, sink_, part_);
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
            target_ = openWriter(face_, formats_, record_, prefix_, caption_, sink_, part_);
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
    std::size_t part_;
    std::unique_ptr<ByteSink> sink_;
    OutputSlot target_;
    std::uint64_t bytes_ = 0; // handed to a file that writes the payload as it is
};

// A video or audio output that counts what each part holds (its bytes, its audio's access
// units) and, when `split`, writes every part to a file of its own, opened at the part's
// first payload. Then the bytes a part's first packet holds before its first access unit end
// the unit the part before began, and go on into that part's file, so that no unit is cut
// in two; for video, the bytes before the part's first sequence header, since a muxer that
// reads a file from its start drops the pictures before one.
class PartedOutput final : public PayloadSink {
public:
    PartedOutput(DemuxJobFace& face, OutputChoice formats, DemuxOutput& record,
                 const std::string& prefix, CaptionMaker caption, bool split)
        : face_(face), formats_(formats), record_(record), prefix_(prefix),
          caption_(std::move(caption)), split_(split) {}

    // A new source file begins: with `split` its payload goes to a file of its own.
    void nextPart() {
        // Where the part begins in its file: at its start, or after the parts joined before it.
        std::uint64_t fileStart = 0;
        if (split_ || parts_.empty()) {
            scratch_.emplace_back();
            scratch_.back().box = record_.box;
            parts_.push_back(std::make_unique<LazyOutput>(face_, formats_, scratch_.back(), prefix_,
                                                          caption_, parts_.size()));
        } else {
            fileStart = fileStarts_.back() + bytes_.back();
        }
        fileStarts_.push_back(fileStart);
        bytes_.push_back(0);
        units_ = AccessUnits{};
        units_.counted = true;
        tail_.clear();
        carrying_ = split_ && parts_.size() > 1 && parts_[parts_.size() - 2]->opened();
        carried_ = 0;
        history_ = 0;
        unitsCarriedOut_ = 0;
        syncWalking_ = false;
        lastPtsAt_.push_back(std::nullopt);
        carriedIn_.push_back(0);
        unitsCarriedIn_.push_back(0);
    }

    // When the job ends: what each part's file holds, with what later parts carried into it.
    void finishParts(std::vector<OutputPartTimes>& parts) const {
        for (std::size_t k = 0; k < parts.size() && k < bytes_.size(); ++k) {
            parts[k].bytes = bytes_[k];
            parts[k].picturesCarriedIn = carriedIn_[k];
            parts[k].unitsCarriedIn = unitsCarriedIn_[k];
        }
    }

    // After a pass: what the part wrote; the output is named by its first part's file. The
    // pictures after the part's last PTS are counted in its file, from that packet on, so
    // that the next clip's start is known before its pass.
    void notePart(OutputPartTimes& times) {
        const DemuxOutput& part = scratch_.back();
        times.fileName = part.fileName;
        times.bytes = bytes_.back();
        if (record_.box.kind == StreamKind::Audio && !part.fileName.empty()) {
            times.units = units_;
            times.units.tail.assign(tail_.begin(), tail_.end());
        }
        if (record_.box.kind == StreamKind::Video && lastPtsAt_.back() && part.type &&
            !part.fileName.empty()) {
            std::vector<std::uint8_t> tail(bytes_.back() - *lastPtsAt_.back());
            const std::size_t read = parts_.back()->readBack(
                fileStarts_.back() + *lastPtsAt_.back(), tail.data(), tail.size());
            std::uint32_t history = 0;
            const auto pictures =
                static_cast<std::int64_t>(countPictures(*part.type, history, {tail.data(), read}));
            times.picturesAfterLastPts = std::max<std::int64_t>(pictures - 1, 0);
        }
        if (record_.fileName.empty() && !part.fileName.empty()) {
            const BoxId box = record_.box;
            std::vector<OutputPartTimes> kept = std::move(record_.parts);
            record_ = part;
            record_.box = box;
            record_.parts = std::move(kept);
        }
    }

    void payload(const PayloadOrigin& origin, const std::uint8_t* data, std::size_t n) override {
        std::size_t carry = 0;
        std::optional<AudioUnitHeader> header;
        if (record_.box.kind == StreamKind::Audio && origin.packetStart) {
            header = audioUnitHeader(origin.substreamHeader);
        }
        if (carrying_) {
            carry = carriedBytes(origin, header, data, n);
            if (carry > 0) {
                parts_[parts_.size() - 2]->write(data, carry);
                bytes_[bytes_.size() - 2] += carry;
                if (record_.box.kind == StreamKind::Video && origin.type) {
                    carriedIn_[carriedIn_.size() - 2] += static_cast<std::int64_t>(
                        countPictures(*origin.type, pictureHistory_, {data, carry}));
                }
            }
        }
        if (record_.box.kind == StreamKind::Audio && origin.packetStart) {
            countUnits(origin, header, carry, n);
        }
        if (carry < n) {
            if (record_.box.kind == StreamKind::Video && origin.pts) {
                lastPtsAt_.back() = bytes_.back();
            }
            if (owedPrefix_ > 0) {
                // The start code the part opens with began in the stretch before, which went
                // to the part before: its first bytes are written again, so that the part's
                // file opens with it whole, as a muxer wants it. (Outputs may hold on to the
                // bytes they are lent: these are a constant's.)
                static constexpr std::array<std::uint8_t, 3> kPrefix{0, 0, 1};
                PayloadOrigin rest = origin;
                rest.position += static_cast<std::int64_t>(carry);
                parts_.back()->payload(rest, kPrefix.data(), owedPrefix_);
                parts_.back()->write(data + carry, n - carry);
                bytes_.back() += owedPrefix_;
                owedPrefix_ = 0;
            } else if (carry == 0) {
                parts_.back()->payload(origin, data, n); // the packet of nearly every call
            } else {
                PayloadOrigin rest = origin;
                rest.position += static_cast<std::int64_t>(carry);
                parts_.back()->payload(rest, data + carry, n - carry);
            }
            bytes_.back() += n - carry;
        }
    }
    void write(const std::uint8_t* data, std::size_t n) override {
        if (carrying_) {
            parts_[parts_.size() - 2]->write(data, n);
            bytes_[bytes_.size() - 2] += n;
            return;
        }
        parts_.back()->write(data, n);
        bytes_.back() += n;
    }
    // Each part's writer counts into the part's record; the output holds them all.
    void flush() override {
        for (const auto& part : parts_) {
            part->flush();
        }
        record_.notes.written.reset();
        for (const DemuxOutput& part : scratch_) {
            if (part.notes.written) {
                record_.notes.written = record_.notes.written.value_or(0) + *part.notes.written;
                record_.notes.measure = part.notes.measure;
            }
        }
    }
    void release() override {
        for (const auto& part : parts_) {
            part->release();
        }
    }

private:
    // The most a part's first bytes are searched for a sequence's start before they count as
    // the part's own.
    static constexpr std::size_t kCarryMost = 64 * 1024 * 1024; // a GOP of the densest video
    // How many of the last packets' first units are kept: seconds of the densest audio.
    static constexpr std::size_t kTailUnits = 8192;

    // How many of the stretch's first bytes belong to the part before.
    std::size_t carriedBytes(const PayloadOrigin& origin,
                             const std::optional<AudioUnitHeader>& header, const std::uint8_t* data,
                             std::size_t n) {
        if (record_.box.kind == StreamKind::Audio && origin.type == StreamType::Mlp) {
            return carriedToMajorSync(origin, header, data, n);
        }
        if (record_.box.kind == StreamKind::Audio) {
            return carriedToUnitStart(origin, header, data, n);
        }
        if (!origin.type) {
            carrying_ = false;
            return 0;
        }
        const auto start = findEntryPoint(*origin.type, history_, {data, n});
        if (start) {
            carrying_ = false;
            owedPrefix_ = static_cast<std::size_t>(std::max<std::ptrdiff_t>(-*start, 0));
            return static_cast<std::size_t>(std::max<std::ptrdiff_t>(*start, 0));
        }
        carried_ += n;
        if (carried_ > kCarryMost) {
            carrying_ = false; // no sequence starts here: the bytes are the part's after all
        }
        return n;
    }

    // The part's first audio bytes, to where a packet says its first unit starts, end the unit
    // the part before ends with: the packets in which no unit starts (a unit longer than a
    // packet), then the first one's bytes before its pointer, which its sync word confirms.
    // A packet may come in several stretches.
    std::size_t carriedToUnitStart(const PayloadOrigin& origin,
                                   const std::optional<AudioUnitHeader>& header,
                                   const std::uint8_t* data, std::size_t n) {
        if (origin.packetStart) {
            toUnit_.reset();
            if (!header || !origin.type || (header->units > 0 && !header->firstUnit)) {
                carrying_ = false;
                return 0;
            }
            toUnit_ = header->firstUnit;
        }
        if (!toUnit_) {
            return carriedOn(n); // no unit starts in this packet
        }
        if (*toUnit_ > n) {
            *toUnit_ -= n;
            return carriedOn(n);
        }
        carrying_ = false;
        if (!origin.type || !opensAudioUnit(*origin.type, {data + *toUnit_, n - *toUnit_})) {
            return 0; // the pointer is damaged: the bytes are the part's after all
        }
        return *toUnit_;
    }

    // All of a stretch goes on into the part before, up to a bound.
    std::size_t carriedOn(std::size_t n) {
        carried_ += n;
        if (carried_ > kCarryMost) {
            carrying_ = false;
            return 0;
        }
        return n;
    }

    // TrueHD is decoded from a major sync on: the units before the part's first one go on
    // into the part before, walked from where a packet first says a unit starts (the packets
    // before it end the unit the part before ends with).
    std::size_t carriedToMajorSync(const PayloadOrigin& origin,
                                   const std::optional<AudioUnitHeader>& header,
                                   const std::uint8_t* data, std::size_t n) {
        if (!syncWalking_) {
            if (!origin.packetStart || (header && header->units == 0)) {
                return carriedOn(n); // no unit starts in this packet
            }
            if (!header || !header->firstUnit) {
                carrying_ = false;
                return 0;
            }
            syncWalking_ = true;
            syncWalk_.start(*header->firstUnit);
        }
        const std::optional<std::size_t> sync = syncWalk_.find({data, n});
        const std::size_t carry = sync.value_or(n);
        carried_ += carry;
        if (sync || syncWalk_.lost() || carried_ > kCarryMost) {
            // Without a major sync in reach the bytes from here on are the part's own.
            carrying_ = false;
            unitsCarriedOut_ = syncWalk_.passed();
            unitsCarriedIn_[unitsCarriedIn_.size() - 2] = unitsCarriedOut_;
        }
        return carry;
    }

    void countUnits(const PayloadOrigin& origin, const std::optional<AudioUnitHeader>& header,
                    std::size_t carry, std::size_t n) {
        if (!header) {
            units_.counted = false;
            return;
        }
        if (header->units == 0) {
            return;
        }
        // Where a part's end can be cut is needed only where each part is a file of its own.
        // A unit that went on into the part before is no place to cut this part's file, nor
        // one in a later stretch of the packet.
        if (header->firstUnit && split_ && *header->firstUnit >= carry && *header->firstUnit <= n) {
            const std::uint64_t at = bytes_.back() + (*header->firstUnit - carry);
            if (tail_.size() == kTailUnits) {
                tail_.pop_front();
            }
            tail_.push_back({at, units_.count - unitsCarriedOut_});
        }
        if (origin.pts) {
            if (units_.count == 0) {
                units_.firstPts = origin.pts;
            }
            units_.lastPts = origin.pts;
            units_.unitsBeforeLastPts = units_.count;
        }
        units_.count += header->units;
    }

    DemuxJobFace& face_;
    OutputChoice formats_;
    DemuxOutput& record_;
    const std::string& prefix_;
    CaptionMaker caption_;
    bool split_;
    std::deque<DemuxOutput> scratch_; // a part's LazyOutput holds on to its record
    std::vector<std::unique_ptr<LazyOutput>> parts_;
    std::vector<std::uint64_t> bytes_;
    AccessUnits units_;
    std::deque<UnitStart> tail_;
    bool carrying_ = false;
    std::size_t carried_ = 0;
    std::uint32_t history_ = 0;
    std::vector<std::optional<std::uint64_t>> lastPtsAt_; // its last PTS' packet, in the part
    std::vector<std::uint64_t> fileStarts_;               // where each part begins in its file
    std::vector<std::int64_t> carriedIn_;                 // pictures from the part after it
    std::vector<std::int64_t> unitsCarriedIn_;            // TrueHD units from the part after
    std::int64_t unitsCarriedOut_ = 0;                    // this part's, in the part before
    MajorSyncWalk syncWalk_;
    bool syncWalking_ = false;
    std::optional<std::size_t> toUnit_; // bytes to the first unit start in the packet read
    std::size_t owedPrefix_ = 0;        // of the start code the part opens with (see payload)
    std::uint32_t pictureHistory_ = 0;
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
            if (output.parted != nullptr) {
                output.parted->finishParts(output.record.parts);
            }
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

    // Before each pass: the outputs written part by part open the part's file.
    void beginPart() {
        for (JobOutput& output : outputs_) {
            if (output.parted != nullptr) {
                output.parted->nextPart();
            }
        }
    }

    // After each pass: every output's times in it, and the type of the stream the pass found
    // for a box whose output did not know it yet.
    void notePart() {
        for (JobOutput& output : outputs_) {
            DemuxOutput& record = output.record;
            const PtsRecord* times = state_.times.find(record.box.kind, record.box.box);
            OutputPartTimes part;
            part.times = times != nullptr ? *times : PtsRecord{};
            part.delayToVideoMs = delayToVideoMs(state_.times, record.box.kind, record.box.box);
            if (output.parted != nullptr) {
                output.parted->notePart(part);
            }
            record.parts.push_back(std::move(part));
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
    result.filePerPart = sources.filePerPart && creation == OutputCreation::AtFirstPayload;
    JobFiles files(state);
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
        } else if (box.kind != StreamKind::Subpicture) {
            auto parted =
                std::make_unique<PartedOutput>(face, formats, output.record, sources.prefix,
                                               std::move(caption), result.filePerPart);
            output.parted = parted.get();
            files.place(box, parted.get());
            output.sink = std::move(parted);
        } else {
            auto lazy = std::make_unique<LazyOutput>(face, formats, output.record, sources.prefix,
                                                     std::move(caption));
            files.place(box, lazy.get());
            output.sink = std::move(lazy);
        }
    }

    face.status("Writing stream(s)");
    std::int64_t clipStart = 0;
    state.clockBefore.reset();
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
            // The clip's subtitles go on its picture, which starts where the clip before ends,
            // or goes on on its clock (the pass sees which).
            DemuxResult before;
            before.videoTimes = result.videoTimes;
            before.outputs = files.written();
            state.clockBefore = ClipClock{clipStart, result.videoTimes.back()};
            clipStart += clipLength(before, part - 1);
        }
        files.beginPart();
        state.clip = part;
        state.clipStart = clipStart;
        state.videoStart.reset();
        runPass(state, Mode::Write, source.name, face);
        clipStart = state.clipStart;
        result.parts.push_back(source.name);
        result.videoTimes.push_back(state.times.video[0]);
        files.notePart();
    }
    state.clockBefore.reset();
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
