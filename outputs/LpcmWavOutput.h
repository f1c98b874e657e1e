// An LPCM stream's output written as a WAV file: the format of its first packet, the samples
// regrouped into little-endian order, and an end with a warning where the format changes.
#pragma once

#include "engine/PayloadSink.h"
#include "outputs/WavFile.h"
#include "outputs/Writer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

class LpcmWavOutput final : public PayloadSink {
public:
    using Warn = std::function<void(const std::string& line)>;

    // `name` is the file's name as the log shows it; `stream` names the stream in warnings
    // ("LPCM audio stream 3").
    // `notes`, when given, learns at each flush how many sample frames the file holds.
    LpcmWavOutput(std::unique_ptr<RewritableSink> file, std::string name, std::string stream,
                  Warn warn, TrackNotes* notes = nullptr);
    ~LpcmWavOutput() override;
    LpcmWavOutput(const LpcmWavOutput&) = delete;
    LpcmWavOutput& operator=(const LpcmWavOutput&) = delete;

    void payload(const PayloadOrigin& origin, const std::uint8_t* data, std::size_t n) override;
    void write(const std::uint8_t* data, std::size_t n) override;
    // Hands on what is held back and patches the header to the samples written.
    void flush() override;

    // Whether the file was ended by a packet it could not take.
    bool ended() const { return ended_; }

private:
    void convert(const std::uint8_t* data, std::size_t n);
    // Hands the samples made in the file's room to the writer.
    void settle();
    void end(const PayloadOrigin& origin, const std::string& what, const std::string& consequence);

    std::unique_ptr<RewritableSink> file_; // declared first: the writer goes before it
    std::string name_;
    std::string stream_;
    Warn warn_;
    TrackNotes* notes_;
    std::optional<LpcmFormat> format_;
    std::uint8_t formatByte_ = 0; // the byte that stated format_
    std::optional<LpcmRegrouper> regrouper_;
    std::unique_ptr<WavWriter> writer_;
    std::vector<std::uint8_t> converted_; // grows to the largest stretch's output, and stays
    // Room taken in the file's storage for many packets at once: made_ bytes of it are
    // samples not yet committed, roomLeft_ bytes from room_ on are free.
    std::uint8_t* room_ = nullptr;
    std::size_t roomLeft_ = 0;
    std::size_t made_ = 0;
    bool ended_ = false;
};

// The output table's writer for LPCM as WAV.
std::unique_ptr<PayloadSink> makeLpcmWavOutput(WriterParts parts);

} // namespace quorvel
