// The output table's rows and their look-ups.
#include "outputs/OutputTable.h"

#include "outputs/LpcmWavOutput.h"
#include "outputs/PgsOutput.h"

#include <algorithm>
#include <array>

namespace quorvel {

namespace {

// The size is one raw row for each stream type plus the two conversions, WAV and PGS; another
// conversion row needs the 2 raised with it.
constexpr std::array<OutputFormatInfo, kStreamTypes.size() + 2> kOutputTable{{
    {StreamType::Mpeg2Video, OutputFormat::Raw, "raw", nullptr, nullptr, true},
    {StreamType::H264Video, OutputFormat::Raw, "raw", nullptr, nullptr, true},
    {StreamType::Vc1Video, OutputFormat::Raw, "raw", nullptr, nullptr, true},
    {StreamType::DD, OutputFormat::Raw, "raw", nullptr, nullptr, true},
    {StreamType::DtsHd, OutputFormat::Raw, "raw", nullptr, nullptr, true},
    {StreamType::DDPlus, OutputFormat::Raw, "raw", nullptr, nullptr, true},
    {StreamType::Lpcm, OutputFormat::Raw, "raw", nullptr, nullptr, false},
    {StreamType::Lpcm, OutputFormat::Wav, "WAV", "wav", makeLpcmWavOutput, true},
    {StreamType::Mlp, OutputFormat::Raw, "raw", nullptr, nullptr, true},
    {StreamType::Subpicture, OutputFormat::Raw, "raw", nullptr, nullptr, false},
    {StreamType::Subpicture, OutputFormat::Pgs, "PGS", "sup", makePgsOutput, true},
}};

// The rows of each type stand together, raw first, in the order of the stream types.
constexpr bool rowsInOrder() {
    for (std::size_t i = 1; i < kOutputTable.size(); ++i) {
        const OutputFormatInfo& before = kOutputTable[i - 1];
        const OutputFormatInfo& row = kOutputTable[i];
        // Types may not go backwards, and a row must be a conversion exactly when it repeats the
        // type before it. LPCM raw then LPCM WAV passes, as does WAV then MLP raw; a type that
        // opens with a conversion, or has two raw rows, fails.
        if (row.type < before.type ||
            (row.type == before.type) != (row.format != OutputFormat::Raw)) {
            return false;
        }
    }
    return kOutputTable.front().format == OutputFormat::Raw;
}
// Breaks the build when a row is misplaced, because the look-ups below rely on this order without
// testing it.
static_assert(rowsInOrder());

} // namespace

std::span<const OutputFormatInfo> outputFormats(StreamType type) {
    const auto first =
        std::find_if(kOutputTable.begin(), kOutputTable.end(),
                     [type](const OutputFormatInfo& row) { return row.type == type; });
    // Stops at the first row of another type, which finds them all only because a type's rows are
    // adjacent: two for LPCM, one for DD.
    const auto end = std::find_if(first, kOutputTable.end(),
                                  [type](const OutputFormatInfo& row) { return row.type != type; });
    return {first, end};
}

const OutputFormatInfo* outputFormat(StreamType type, OutputFormat format) {
    for (const OutputFormatInfo& row : outputFormats(type)) {
        if (row.format == format) {
            return &row;
        }
    }
    return nullptr;
}

const OutputFormatInfo& rawFormat(StreamType type) {
    // The front row is the raw one by the checked order; the type must have a row, as front() of
    // an empty span is undefined.
    return outputFormats(type).front();
}

const OutputFormatInfo& chosenFormat(StreamType type, OutputChoice choice) {
    for (const OutputFormatInfo& row : outputFormats(type)) {
        // A raw row matches neither test, so a choice that does not apply to the type, such as wav
        // for DD, falls through to the raw row.
        if ((row.format == OutputFormat::Wav && choice.wav) ||
            (row.format == OutputFormat::Pgs && choice.pgs)) {
            return row;
        }
    }
    return rawFormat(type);
}

std::string outputExtension(const OutputFormatInfo& row, const std::string& kindExtension) {
    return row.extension != nullptr ? std::string(row.extension) : kindExtension;
}

} // namespace quorvel
