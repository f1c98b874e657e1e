// LPCM payload into a WAV file.
#include "outputs/LpcmWavOutput.h"

#include <algorithm>

namespace quorvel {

namespace {

// The sub-stream header of an LPCM packet: its id, three bytes, then the format's three.
constexpr std::size_t kLpcmHeaderEnd = 7;

// Room asked of the file at a time: a few dozen packets' samples, so that asking and
// committing cost once for them all.
constexpr std::size_t kRoomAtOnce = std::size_t{64} << 10;

} // namespace

std::unique_ptr<PayloadSink> makeLpcmWavOutput(WriterParts parts) {
    return std::make_unique<LpcmWavOutput>(std::move(parts.file), std::move(parts.name),
                                           std::move(parts.stream), std::move(parts.warn),
                                           parts.notes);
}

LpcmWavOutput::LpcmWavOutput(std::unique_ptr<RewritableSink> file, std::string name,
                             std::string stream, Warn warn, TrackNotes* notes)
    : file_(std::move(file)), name_(std::move(name)), stream_(std::move(stream)),
      warn_(std::move(warn)), notes_(notes) {}

// Commits the samples already converted into the file's room, so they are not lost when no flush()
// came first. settle() needs no writer here: made_ rises only in convert(), which runs once
// writer_ exists.
LpcmWavOutput::~LpcmWavOutput() {
    settle();
}

void LpcmWavOutput::payload(const PayloadOrigin& origin, const std::uint8_t* data, std::size_t n) {
    if (ended_) {
        return;
    }
    // The length is tested before the copy below, which counts back three bytes from the header's
    // end and would start before its first byte if the header were too short.
    if (origin.type != StreamType::Lpcm || origin.substreamHeader.size() < kLpcmHeaderEnd) {
        end(origin, "carries a packet that is not LPCM",
            "a WAV file cannot change its format, so " + name_ + " ends there");
        return;
    }
    LpcmHeaderBytes header{};
    std::copy(origin.substreamHeader.end() - header.size(), origin.substreamHeader.end(),
              header.begin());
    // Nearly every packet states its format in the first packet's very byte.
    if (writer_ && header[1] == formatByte_) {
        convert(data, n);
        return;
    }
    // Reached by the first packet, or by one whose byte differs from the first's. A byte 0x91, for
    // instance, states 24 bits, 96 kHz and 2 channels.
    const std::optional<LpcmFormat> format = lpcmFormatOf(header);
    if (!writer_) {
        if (!format) {
            end(origin, "states " + describeLpcmFormat(format),
                "there is no WAV format for it, so " + name_ + " holds no samples");
            return;
        }
        // writer_ is set last, so a writer that exists implies that format_, formatByte_ and
        // regrouper_ are set too; convert() and flush() rely on that.
        format_ = format;
        formatByte_ = header[1];
        regrouper_.emplace(*format);
        writer_ = std::make_unique<WavWriter>(*file_, *format);
    } else if (format != format_) {
        // A reserved quantization value in a later packet lands here as well, since an empty
        // format differs from the one stored.
        end(origin,
            "changes from " + describeLpcmFormat(format_) + " to " + describeLpcmFormat(format),
            "a WAV file cannot change its format, so " + name_ + " ends there");
        return;
    }
    convert(data, n);
}

// These bytes come without an origin, so they continue the format already set; before the first
// accepted packet, or after end(), they are dropped.
void LpcmWavOutput::write(const std::uint8_t* data, std::size_t n) {
    if (!ended_ && writer_) {
        convert(data, n);
    }
}

void LpcmWavOutput::flush() {
    if (writer_) {
        // Samples still uncommitted in the room must reach the writer before finish() and before
        // dataBytes() is read for the notes.
        settle();
        writer_->finish();
    } else {
        file_->flush();
    }
    if (notes_ != nullptr) {
        notes_->written = writer_ ? writer_->dataBytes() / format_->wavFrameBytes() : 0;
        notes_->measure = "sample";
    }
}

void LpcmWavOutput::settle() {
    if (made_ > 0) {
        writer_->commit(made_);
    }
    room_ = nullptr;
    roomLeft_ = 0;
    made_ = 0;
}

void LpcmWavOutput::convert(const std::uint8_t* data, std::size_t n) {
    // An upper bound, with one group more for bytes held from earlier: 100 bytes of 24-bit stereo,
    // in groups of 12, give (8 + 1) * 12 = 108.
    const std::size_t most = regrouper_->mostOutput(n);
    // Straight into the file's buffer where it offers room: one copy fewer.
    if (most > roomLeft_) {
        settle();
        const std::size_t asked = std::max(most, kRoomAtOnce);
        room_ = writer_->room(asked);
        // Without room roomLeft_ stays 0, and since the bound is at least one group, the next call
        // asks again.
        roomLeft_ = room_ != nullptr ? asked : 0;
    }
    if (room_ != nullptr) {
        const std::size_t done = regrouper_->convert(data, n, room_);
        room_ += done;
        roomLeft_ -= done;
        made_ += done;
        return;
    }
    // Earlier samples in the room were committed by settle() above, so writing through this buffer
    // keeps the samples in stream order.
    if (converted_.size() < most) {
        converted_.resize(most);
    }
    const std::size_t done = regrouper_->convert(data, n, converted_.data());
    if (done > 0) {
        writer_->write(converted_.data(), done);
    }
}

void LpcmWavOutput::end(const PayloadOrigin& origin, const std::string& what,
                        const std::string& consequence) {
    ended_ = true;
    warn_("Warning: " + stream_ + " " + what + " at byte " + std::to_string(origin.position) +
          " of " + std::string(origin.sourceFileName) + "; " + consequence +
          " and the rest of the stream is not written.");
}

} // namespace quorvel
