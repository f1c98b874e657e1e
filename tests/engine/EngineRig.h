// Test doubles around the engine: in-memory sources and sinks, a face that records what a
// pass shows, and runners that compare what the engine made with what the test muxer expects.
#pragma once

#include "engine/Pass.h"
#include "engine/Scanner.h"
#include "tests/support/MemorySource.h"
#include "tests/support/TestMuxer.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace quorvel::enginetest {

using test::MemorySource;

// Claims `size` bytes but delivers only the first `delivered` of them, then nothing: a read
// error, or a file that shrank under the reader.
class StallingSource final : public ByteSource {
public:
    StallingSource(std::int64_t size, std::size_t delivered) : size_(size), delivered_(delivered) {}
    std::size_t read(std::uint8_t* buffer, std::size_t n) override;
    std::int64_t position() const override { return static_cast<std::int64_t>(position_); }
    std::int64_t size() const override { return size_; }
    int reads = 0;

private:
    std::int64_t size_;
    std::size_t delivered_;
    std::size_t position_ = 0;
};

// A large stream made of one block repeated, produced as it is read: nothing of its size is
// ever held in memory.
class RepeatingSource final : public ByteSource {
public:
    RepeatingSource(std::vector<std::uint8_t> block, std::int64_t size)
        : block_(std::move(block)), size_(size) {}
    std::size_t read(std::uint8_t* buffer, std::size_t n) override;
    std::int64_t position() const override { return position_; }
    std::int64_t size() const override { return size_; }

private:
    std::vector<std::uint8_t> block_;
    std::int64_t size_;
    std::int64_t position_ = 0;
};

class MemorySink final : public ByteSink {
public:
    void write(const std::uint8_t* data, std::size_t n) override;
    std::vector<std::uint8_t> data;
    int writes = 0;
};

// Takes `capacity` bytes, then fails as a full disk does.
class FullDiskSink final : public ByteSink {
public:
    explicit FullDiskSink(std::size_t capacity) : capacity_(capacity) {}
    void write(const std::uint8_t* data, std::size_t n) override;
    std::vector<std::uint8_t> data;

private:
    std::size_t capacity_;
};

// The face of a pass: records log lines, progress lines and repaints; its boxes are the gates.
// Its clock runs one second per 64 KiB block read, so that remaining times are exact.
class TestFace final : public PassFace {
public:
    TestFace();
    bool isChecked(StreamKind kind, int box) const override;
    void log(const std::string& line) override { logLines.push_back(line); }
    bool fastCheckEnabled() const override { return fastCheck; }
    void passStarted() override { ++started; }
    void passEnded() override { ++ended; }
    void progress(const std::string& line) override;
    void repaint() override { ++repaints; }
    void blockRead(std::int64_t position, std::int64_t size) override;
    std::chrono::steady_clock::time_point now() const override {
        return std::chrono::steady_clock::time_point(std::chrono::seconds(secondsRun));
    }

    std::array<bool, kVideoSlots> videoBoxes{};
    std::array<bool, kAudioSlots> audioBoxes{};
    std::array<bool, kSubpictureBoxes> subpictureBoxes{};
    bool fastCheck = true;
    // Runs after each progress line is recorded, as pending input would.
    std::function<void(std::int64_t position)> onProgress;
    std::vector<std::string> logLines;
    std::vector<std::string> progressLines;
    std::int64_t lastPosition = 0;
    std::int64_t secondsRun = 0;
    int started = 0;
    int ended = 0;
    int repaints = 0;
};

// What the engine made of a stream: the catalogue, the detection lines and each slot's bytes.
struct Outcome {
    Catalogue catalogue;
    std::vector<std::string> lines;
    std::array<std::vector<std::uint8_t>, kVideoSlots> video;
    std::array<std::vector<std::uint8_t>, kAudioSlots> audio;
    std::array<std::vector<std::uint8_t>, kSubpictureBoxes> subpicture;
    bool operator==(const Outcome& other) const;
};

// Runs the byte loop over the stream cut into blocks at `cuts`, every slot open and checked.
Outcome scanInBlocks(std::span<const std::uint8_t> bytes,
                     const std::vector<std::size_t>& cuts = {});

// The shared state of one pass, every output slot holding an in-memory file.
struct PassRig : PassState {
    PassRig();
    void run(ByteSource& source, Mode mode, const std::string& fileName = "FEATURE_1.EVO");
    void run(std::span<const std::uint8_t> bytes, Mode mode);
    // Catalogue, the log lines that are not the system-header line, and every sink's bytes.
    Outcome outcome() const;

    TestFace face;
    std::array<MemorySink, kVideoSlots> video;
    std::array<MemorySink, kAudioSlots> audio;
    std::array<MemorySink, kSubpictureBoxes> subpicture;
};

// Catalogue, detection lines and outputs equal what the muxer expects (lines only when
// `withLines`: a write pass logs none).
void expectOutcome(const Outcome& actual, const testmux::Expected& expected, bool withLines = true);

// Equal byte strings, or where they first differ.
::testing::AssertionResult sameBytes(const std::vector<std::uint8_t>& actual,
                                     const std::vector<std::uint8_t>& expected);

// Fixture streams.
// Every header form and packet kind once, in a few KiB: the stream for cutting anywhere.
void writeEveryForm(testmux::Muxer& mux);
// Padding packets until the stream is exactly `size` bytes long.
void padTo(testmux::Muxer& mux, std::uint64_t size);

// The catalogue's entry for a muxer slot.
StreamCode entryOf(const Catalogue& catalogue, testmux::Slot slot);
const std::vector<std::uint8_t>& outputOf(const Outcome& outcome, testmux::Slot slot);

} // namespace quorvel::enginetest
