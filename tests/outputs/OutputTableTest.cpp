// The output table: every stream type can be written raw, LPCM also as WAV, subpictures as PGS,
// and the film takes the form mkvmerge reads.
#include "outputs/OutputTable.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Checks the output table one stream type at a time: the raw row from rawFormat, then the rows
// outputFormat finds for WAV and PGS, where null means the type has no such conversion. The second
// test covers how chosenFormat picks among these rows from the two switches.
TEST(OutputTable, EachTypeHasItsRawRowFirstAndTheFilmTakesWhatMkvmergeReads) {
    const struct {
        StreamType type;
        // False for Lpcm and Subpicture alone, the same two types whose last column is not Raw.
        bool rawRead;
        bool hasWav;
        bool hasPgs;
        OutputFormat forMkvmerge;
    } cases[] = {
        {StreamType::Mpeg2Video, true, false, false, OutputFormat::Raw},
        {StreamType::H264Video, true, false, false, OutputFormat::Raw},
        {StreamType::Vc1Video, true, false, false, OutputFormat::Raw},
        {StreamType::DD, true, false, false, OutputFormat::Raw},
        {StreamType::DtsHd, true, false, false, OutputFormat::Raw},
        {StreamType::DDPlus, true, false, false, OutputFormat::Raw},
        {StreamType::Lpcm, false, true, false, OutputFormat::Wav},
        {StreamType::Mlp, true, false, false, OutputFormat::Raw},
        {StreamType::Subpicture, false, false, true, OutputFormat::Pgs},
    };
    for (const auto& c : cases) {
        const std::string type = typeInfo(c.type).name;
        const OutputFormatInfo& raw = rawFormat(c.type);
        EXPECT_EQ(raw.type, c.type) << type;
        EXPECT_EQ(raw.format, OutputFormat::Raw) << type;
        EXPECT_EQ(raw.makeWriter, nullptr) << type;
        // The caller's extension comes back unchanged from a raw row, while the converted rows
        // below ignore it and give "wav" or "sup".
        EXPECT_EQ(outputExtension(raw, "mpa"), "mpa") << type;
        EXPECT_EQ(raw.mkvmergeReads, c.rawRead) << type;
        const OutputFormatInfo* wav = outputFormat(c.type, OutputFormat::Wav);
        EXPECT_EQ(wav != nullptr, c.hasWav) << type;
        // EXPECT_EQ does not end the test, so this guard keeps a missing row from being
        // dereferenced.
        if (wav != nullptr) {
            EXPECT_EQ(outputExtension(*wav, "mpa"), "wav");
            EXPECT_NE(wav->makeWriter, nullptr);
            EXPECT_TRUE(wav->mkvmergeReads);
        }
        const OutputFormatInfo* pgs = outputFormat(c.type, OutputFormat::Pgs);
        EXPECT_EQ(pgs != nullptr, c.hasPgs) << type;
        if (pgs != nullptr) {
            EXPECT_EQ(outputExtension(*pgs, "mpa"), "sup");
            EXPECT_NE(pgs->makeWriter, nullptr);
            EXPECT_TRUE(pgs->mkvmergeReads);
        }
        // With both switches on, a type gets the conversion it has and otherwise stays raw: Lpcm
        // gives Wav, Subpicture gives Pgs, DD gives Raw.
        EXPECT_EQ(chosenFormat(c.type, {.wav = true, .pgs = true}).format, c.forMkvmerge) << type;
    }
}

// A switch counts only for a type that has that conversion: Lpcm with wav off and pgs on stays
// Raw, as does Subpicture with wav on and pgs off.
TEST(OutputTable, AConversionOnlyWhenChosenAndOtherwiseTheRawPayload) {
    const struct {
        StreamType type;
        bool wav;
        bool pgs;
        OutputFormat expected;
    } cases[] = {
        {StreamType::Lpcm, true, true, OutputFormat::Wav},
        {StreamType::Lpcm, false, true, OutputFormat::Raw},
        {StreamType::Lpcm, true, false, OutputFormat::Wav},
        {StreamType::DD, true, true, OutputFormat::Raw},
        {StreamType::Mpeg2Video, false, false, OutputFormat::Raw},
        {StreamType::Subpicture, true, true, OutputFormat::Pgs},
        {StreamType::Subpicture, true, false, OutputFormat::Raw},
        {StreamType::Subpicture, false, true, OutputFormat::Pgs},
    };
    for (const auto& c : cases) {
        const OutputFormatInfo& row = chosenFormat(c.type, {.wav = c.wav, .pgs = c.pgs});
        // The fallback to raw must still return the row of the type asked for, which the format
        // alone would not show.
        EXPECT_EQ(row.type, c.type);
        EXPECT_EQ(row.format, c.expected)
            << typeInfo(c.type).name << " wav " << c.wav << " pgs " << c.pgs;
    }
}

} // namespace
} // namespace quorvel
