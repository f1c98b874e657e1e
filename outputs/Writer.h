// What a converting writer is made with and what it tells of its track: the types the
// writers and the output table share, so that no writer needs the table.
#pragma once

#include "engine/PayloadSink.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// What a writer learns of its track while writing that a muxer should be told.
struct TrackNotes {
    bool forcedOnly = false; // it shows subtitles, every one of them forced
    // How much of the track the file holds once it is flushed, counted in what its writer
    // makes (`measure`, singular: "display set", "sample", "byte"); nothing where no writer
    // counted. A file that holds none of it is no track, whatever its header says.
    std::optional<std::uint64_t> written;
    std::string_view measure;
};

// What a converting writer is made with.
struct WriterParts {
    std::unique_ptr<RewritableSink> file;
    std::string name;   // the file's name as the log shows it
    std::string stream; // the stream as warnings name it: "LPCM audio stream 3"
    std::function<void(const std::string& line)> warn;
    TrackNotes* notes = nullptr; // kept up to date by the writer, when given
};

using MakeWriter = std::unique_ptr<PayloadSink> (*)(WriterParts parts);

} // namespace quorvel
