// The Demux job: naming the outputs, finding the second file, and the passes that fill them.
#include "commands/DemuxJob.h"

#include "engine/LpcmWavOutput.h"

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
                       std::string_view extension) {
    std::string name(prefix);
    name += '.';
    name += safeCaption(caption);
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

// Opens a box's output and announces it with its name.
std::unique_ptr<ByteSink> createOutput(DemuxJobFace& face, BoxId box, const std::string& name) {
    auto sink = face.openOutput(name);
    face.log("Creating " + name);
    face.outputCreated(box, name);
    return sink;
}

// The output's name with the given extension.
using NameMaker = std::function<std::string(std::string_view extension)>;

// An output that is created, named and announced when its first payload arrives. An LPCM
// stream becomes a WAV file when the face asks for it.
class LazyOutput final : public PayloadSink {
public:
    LazyOutput(DemuxJobFace& face, BoxId box, NameMaker composeName)
        : face_(face), box_(box), composeName_(std::move(composeName)) {}

    void payload(const PayloadOrigin& origin, const std::uint8_t* data, std::size_t n) override {
        if (!sink_) {
            open(origin.lpcm);
        }
        deliverPayload(*sink_, origin, data, n);
    }
    void write(const std::uint8_t* data, std::size_t n) override {
        if (!sink_) {
            open(false);
        }
        sink_->write(data, n);
    }
    void flush() override {
        if (sink_) {
            sink_->flush();
        }
    }
    void release() override {
        if (sink_) {
            sink_->release();
        }
    }

private:
    void open(bool lpcm) {
        if (!lpcm || box_.kind != StreamKind::Audio || !face_.lpcmAsWav()) {
            sink_ = createOutput(face_, box_, composeName_(face_.extension(box_.kind)));
            return;
        }
        const std::string name = composeName_("wav");
        auto file = face_.openRewritableOutput(name);
        face_.log("Creating " + name);
        face_.outputCreated(box_, name);
        sink_ = std::make_unique<LpcmWavOutput>(
            std::move(file), name, "LPCM audio stream " + std::to_string(box_.box),
            [this](const std::string& line) { face_.log(line); });
    }

    DemuxJobFace& face_;
    BoxId box_;
    NameMaker composeName_;
    std::unique_ptr<ByteSink> sink_;
};

// Owns what one job opened; closes the source first, then the outputs in processing
// order, on every path, and leaves no slot pointing at a closed file.
class JobFiles {
public:
    explicit JobFiles(WorkingState& state) : state_(state) {}
    ~JobFiles() {
        state_.SourceStream.reset();
        state_.slots = OutputSlots{};
        for (auto& output : outputs_) {
            output.reset();
        }
    }
    JobFiles(const JobFiles&) = delete;
    JobFiles& operator=(const JobFiles&) = delete;

    // On a normal end: everything held back is handed on, and a failure still reaches the
    // user before the job counts as done.
    void finish() {
        for (auto& output : outputs_) {
            output->flush();
        }
    }

    void addOutput(BoxId box, std::unique_ptr<ByteSink> sink) {
        ByteSink** slot = state_.slots.find(box.kind, box.box);
        if (slot == nullptr) {
            throw std::out_of_range("no output slot for box " + boxName(box));
        }
        outputs_.push_back(std::move(sink));
        *slot = outputs_.back().get();
    }

private:
    WorkingState& state_;
    std::vector<std::unique_ptr<ByteSink>> outputs_;
};

} // namespace

void runDemuxJob(WorkingState& state, const std::string& sourcePath, DemuxJobFace& face,
                 PathSyntax syntax, OutputCreation creation) {
    const std::string EvoFileName = state.paths.EvoFileName;
    const std::string secondFile = secondFileName(sourcePath);
    const bool candidate = face.continueChecked() && isContinuationCandidate(EvoFileName);
    const std::string prefix = outputPrefix(face.outputFolder(), state.paths.EvoStem,
                                            candidate && fileExists(secondFile), syntax);

    JobFiles files(state);
    face.log("Opening file " + EvoFileName);
    face.status("Opening");
    state.SourceStream = std::make_unique<SourceFile>(sourcePath);
    face.log(fileSizeLine(state.SourceStream->size()));

    for (const BoxId& box : streamBoxes()) {
        if (!face.createsOutput(box)) {
            continue;
        }
        auto composeName = [&face, &state, &prefix, box](std::string_view extension) {
            return outputName(prefix, outputCaption(face.caption(box), box, state.catalogue),
                              extension);
        };
        if (creation == OutputCreation::BeforePass) {
            files.addOutput(box, createOutput(face, box, composeName(face.extension(box.kind))));
        } else {
            files.addOutput(box, std::make_unique<LazyOutput>(face, box, composeName));
        }
    }

    face.status("Writing stream(s)");
    runPass(state, Mode::Write, EvoFileName, face);

    if (face.continueChecked() && !state.CancelRequested && candidate && fileExists(secondFile)) {
        state.SourceStream.reset();
        state.SourceStream = std::make_unique<SourceFile>(secondFile);
        const std::string secondName = fileNamePart(secondFile, syntax);
        face.log("Continue on " + secondName);
        runPass(state, Mode::Write, secondName, face);
    }
    files.finish();
}

} // namespace quorvel
