// A source of bytes held in memory, for tests of everything that reads a ByteSource.
#pragma once

#include "platform/FileStreams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace quorvel::test {

// Serves bytes that the caller keeps alive, at most maxRead per read; from stallAt on, reads
// deliver nothing although the size says there is more (a read error, or a file that shrank
// under the reader).
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes, std::size_t maxRead = std::string_view::npos,
                          std::size_t stallAt = std::string_view::npos)
        : bytes_(bytes), maxRead_(maxRead), stallAt_(stallAt) {}
    explicit MemorySource(std::span<const std::uint8_t> bytes)
        : MemorySource(
              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) {}

    std::size_t read(std::uint8_t* buffer, std::size_t n) override {
        const std::size_t end = std::min(bytes_.size(), stallAt_);
        const std::size_t count = std::min({n, maxRead_, end - std::min(end, position_)});
        std::memcpy(buffer, bytes_.data() + position_, count);
        position_ += count;
        return count;
    }
    std::int64_t position() const override { return static_cast<std::int64_t>(position_); }
    std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }

private:
    std::string_view bytes_;
    std::size_t maxRead_;
    std::size_t stallAt_;
    std::size_t position_ = 0;
};

} // namespace quorvel::test
