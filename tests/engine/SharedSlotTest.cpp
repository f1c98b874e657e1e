// Two streams behind one slot: each pair is told to the face once per pass, and only a
// stream other than the one the catalogue holds counts.
#include "tests/engine/EngineRig.h"

#include <gtest/gtest.h>

#include <tuple>

namespace quorvel::enginetest {
namespace {

using testmux::Muxer;
using testmux::PesOptions;

class SharedFace final : public PassFace {
public:
    bool isChecked(StreamKind, int) const override { return false; }
    void log(const std::string&) override {}
    bool fastCheckEnabled() const override { return false; }
    void sharedSlot(StreamKind kind, int slot, StreamCode held, StreamCode code) override {
        shared.emplace_back(kind, slot, held, code);
    }
    std::vector<std::tuple<StreamKind, int, StreamCode, StreamCode>> shared;
};

TEST(SharedSlots, EachPairIsToldOncePerPass) {
    Muxer mux(6);
    for (int round = 0; round < 3; ++round) {
        mux.pes({0xBD, 0x80}, 30, PesOptions());
        mux.pes({0xBD, 0xA0}, 30, PesOptions()); // LPCM, audio slot 0 like AC-3 0x80
        mux.pes({0xBD, 0x88}, 30, PesOptions()); // DTS-HD, slot 0 too
        mux.pes({0xBD, 0xC1}, 30, PesOptions()); // DD+ slot 1 alone
        mux.pes({0xE0}, 30, PesOptions());
        mux.pes({0xE2}, 30, PesOptions()); // H.264, video slot 0
        mux.pes({0xBD, 0x20}, 30, PesOptions());
        mux.pes({0xBD, 0x20}, 30, PesOptions()); // the same subpicture again: no pair
    }
    const std::vector<std::tuple<StreamKind, int, StreamCode, StreamCode>> expected{
        {StreamKind::Audio, 0, 0x80, 0xA0},
        {StreamKind::Audio, 0, 0x80, 0x88},
        {StreamKind::Video, 0, 0xE0, 0xE2},
    };
    PassRig rig;
    SharedFace face;
    for (const Mode mode : {Mode::Detect, Mode::Write}) {
        face.shared.clear();
        MemorySource source(mux.bytes());
        PassContext context{source, "A.EVO", rig, face};
        demuxPass(context, mode);
        EXPECT_EQ(face.shared, expected);
    }
}

} // namespace
} // namespace quorvel::enginetest
