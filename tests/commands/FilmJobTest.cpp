// The film's choices: which form each stream type goes into the film in.
#include "commands/FilmJob.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Checks that filmFormat picks WAV for LPCM and PGS for subpictures only when the matching option
// is on, and that the other option has no influence on either type.
TEST(FilmFormat, AConversionOnlyWhenChosenAndOtherwiseTheRawPayload) {
    const struct {
        StreamType type;
        bool lpcmAsWav;
        bool subtitlesAsPgs;
        OutputFormat expected;
    } cases[] = {
        {StreamType::Lpcm, true, true, OutputFormat::Wav},
        {StreamType::Lpcm, false, true, OutputFormat::Raw},
        {StreamType::Lpcm, true, false, OutputFormat::Wav},
        {StreamType::DD, false, false, OutputFormat::Raw},
        {StreamType::Mpeg2Video, false, false, OutputFormat::Raw},
        {StreamType::Subpicture, true, true, OutputFormat::Pgs},
        {StreamType::Subpicture, true, false, OutputFormat::Raw},
        {StreamType::Subpicture, false, true, OutputFormat::Pgs},
    };
    for (const auto& c : cases) {
        FilmOptions options;
        options.lpcmAsWav = c.lpcmAsWav;
        options.subtitlesAsPgs = c.subtitlesAsPgs;
        const OutputFormatInfo& row = filmFormat(c.type, options);
        // The format alone would not prove that the right row was found, since rows of different
        // types share Raw; the type has to match as well.
        EXPECT_EQ(row.type, c.type);
        EXPECT_EQ(row.format, c.expected)
            << typeInfo(c.type).name << " wav " << c.lpcmAsWav << " pgs " << c.subtitlesAsPgs;
    }
}

} // namespace
} // namespace quorvel
