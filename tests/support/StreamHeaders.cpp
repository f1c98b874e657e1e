// VC-1 and E-AC-3 headers written from the field tables of SMPTE 421M and ATSC A/52 Annex E.
#include "tests/support/StreamHeaders.h"

#include <array>
#include <stdexcept>

namespace quorvel::testmux {

namespace {

// A unit's body as it travels: 00 00 followed by a byte of 3 or less takes an 03 between.
void appendEscaped(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& body) {
    int zeros = 0;
    for (std::uint8_t b : body) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
}

// CRC-16 with the polynomial x^16 + x^15 + x^2 + 1, from zero.
std::uint16_t crc16(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= std::uint32_t{data[i]} << 8;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000u) != 0 ? (crc << 1) ^ 0x8005u : crc << 1;
        }
    }
    return static_cast<std::uint16_t>(crc);
}

} // namespace

std::vector<std::uint8_t> vc1Headers(const Vc1Fields& f) {
    const auto u = [](int value) { return static_cast<std::uint64_t>(value); };
    BitWriter w;
    // PROFILE (advanced), LEVEL, COLORDIFF_FORMAT, FRMRTQ_POSTPROC, BITRTQ_POSTPROC,
    // POSTPROCFLAG
    w.put(3, 2).put(3, 3).put(1, 2).put(7, 3).put(31, 5).put(0, 1);
    w.put(u(f.codedWidth / 2 - 1), 12).put(u(f.codedHeight / 2 - 1), 12);
    // PULLDOWN, INTERLACE, TFCNTRFLAG, FINTERPFLAG, reserved, PSF
    w.put(f.pulldown ? 1 : 0, 1).put(f.interlace ? 1 : 0, 1);
    w.put(0, 1).put(0, 1).put(1, 1).put(0, 1);
    w.put(1, 1); // DISPLAY_EXT
    const std::pair<int, int> display =
        f.displaySize.value_or(std::pair{f.codedWidth, f.codedHeight});
    w.put(u(display.first - 1), 14).put(u(display.second - 1), 14);
    w.put(f.aspect ? 1 : 0, 1);
    if (f.aspect) {
        w.put(u(*f.aspect), 4);
        if (*f.aspect == 15) {
            w.put(u(f.aspectSize->first - 1), 8).put(u(f.aspectSize->second - 1), 8);
        }
    }
    w.put(f.rateCodes || f.rateExponent ? 1 : 0, 1);
    if (f.rateExponent) {
        w.put(1, 1).put(u(*f.rateExponent), 16);
    } else if (f.rateCodes) {
        w.put(0, 1).put(u(f.rateCodes->first), 8).put(u(f.rateCodes->second), 4);
    }
    w.put(0, 1); // COLOR_FORMAT_FLAG
    w.put(f.leakyBuckets > 0 ? 1 : 0, 1);
    if (f.leakyBuckets > 0) {
        w.put(u(f.leakyBuckets), 5).put(4, 4).put(4, 4);
        for (int b = 0; b < f.leakyBuckets; ++b) {
            w.put(0x1234, 16).put(0x5678, 16);
        }
    }
    w.put(1, 1).align(); // the stop bit

    BitWriter entry;
    // BROKEN_LINK, CLOSED_ENTRY, PANSCAN_FLAG, REFDIST_FLAG, LOOPFILTER, FASTUVMC,
    // EXTENDED_MV, DQUANT, VSTRANSFORM, OVERLAP, QUANTIZER
    entry.put(0, 1).put(1, 1).put(0, 1).put(1, 1).put(1, 1).put(0, 1);
    entry.put(0, 1).put(0, 2).put(1, 1).put(0, 1).put(0, 2);
    for (int b = 0; b < f.leakyBuckets; ++b) {
        entry.put(0x80, 8); // HRD_FULLNESS
    }
    entry.put(f.entrySize ? 1 : 0, 1);
    if (f.entrySize) {
        entry.put(u(f.entrySize->first / 2 - 1), 12).put(u(f.entrySize->second / 2 - 1), 12);
    }
    entry.put(0, 1).put(0, 1).put(1, 1).align(); // RANGE_MAPY_FLAG, RANGE_MAPUV_FLAG, stop bit

    std::vector<std::uint8_t> out{0, 0, 1, 0x0F};
    appendEscaped(out, w.bytes);
    out.insert(out.end(), {0, 0, 1, 0x0E});
    appendEscaped(out, entry.bytes);
    const std::vector<std::uint8_t> frame = vc1Frame(f);
    out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

std::vector<std::uint8_t> vc1Frame(const Vc1Fields& f) {
    BitWriter w;
    if (f.interlace) {
        w.put(0b10, 2); // FCM: frame interlace
    }
    w.put(0b110, 3); // PTYPE: I
    if (f.pulldown) {
        if (f.interlace) {
            w.put(1, 1).put(0, 1); // TFF, RFF
        } else {
            w.put(0, 2); // RPTFRM
        }
    }
    w.put(1, 5).align(); // PQINDEX
    std::vector<std::uint8_t> out{0, 0, 1, 0x0D};
    appendEscaped(out, w.bytes);
    return out;
}

std::vector<std::uint8_t> eac3Frame(const Eac3Header& h) {
    const auto u = [](int value) { return static_cast<std::uint64_t>(value); };
    constexpr std::array<int, 8> kFullBandChannels{2, 1, 2, 3, 3, 4, 4, 5}; // by acmod
    const int channels = kFullBandChannels.at(static_cast<std::size_t>(h.acmod));
    const int blocksCode = h.fscod == 3 ? 3 : h.blocksCode; // half rate: always six
    const int blocks = std::array{1, 2, 3, 6}.at(static_cast<std::size_t>(blocksCode));
    const bool independent = h.streamType == 0;
    const int lfe = h.lfe ? 1 : 0;

    // bsi: syncword, strmtyp, substreamid, frmsiz, fscod, numblkscod (fscod2), acmod, lfeon,
    // bsid, dialnorm, compre
    BitWriter w;
    w.put(0x0B77, 16).put(u(h.streamType), 2).put(u(h.substream), 3).put(h.bytes / 2 - 1, 11);
    w.put(u(h.fscod), 2).put(u(h.blocksCode), 2).put(u(h.acmod), 3).put(u(lfe), 1);
    w.put(16, 5).put(0, 5).put(0, 1);
    if (h.acmod == 0) {
        w.put(0, 5).put(0, 1); // dialnorm2, compr2e
    }
    if (h.streamType == 1) {
        w.put(h.chanmap ? 1 : 0, 1);
        if (h.chanmap) {
            w.put(*h.chanmap, 16);
        }
    }
    w.put(0, 1).put(0, 1); // mixmdate, infomdate
    if (independent && blocks != 6) {
        w.put(0, 1); // convsync
    }
    w.put(0, 1); // addbsie

    // audfrm: exponents by the AC-3 strategy, no AHT, SNR offsets once a frame; no transient
    // processing, block switching, dither flags, bit allocation, fast gain, delta bit
    // allocation, skip fields or spectral extension attenuation; coupling never in use.
    if (blocks == 6) {
        w.put(1, 1).put(0, 1); // expstre, ahte
    }
    w.put(0, 2).put(0, 8);
    if (h.acmod > 1) {
        w.put(0, 1);          // cplinu of block 0 (its strategy implied)
        w.put(0, blocks - 1); // cplstre of the others
    }
    for (int block = 0; block < blocks; ++block) {
        for (int ch = 0; ch < channels; ++ch) {
            w.put(block == 0 ? 1 : 0, 2); // chexpstr: D15 in block 0, then reuse
        }
    }
    for (int block = 0; lfe != 0 && block < blocks; ++block) {
        w.put(block == 0 ? 1 : 0, 1); // lfeexpstr
    }
    if (independent) {
        if (blocks != 6) {
            w.put(0, 1); // convexpstre
        } else {
            w.put(0, 5 * channels); // convexpstr, always sent with six blocks
        }
    }
    // frmcsnroffst and frmfsnroffst: the lowest offsets, so that nothing is allotted bits
    w.put(0, 6).put(0, 4);
    if (blocksCode != 0) {
        w.put(0, 1); // blkstrtinfoe
    }

    // audblk
    constexpr int kExponentGroups = 24;      // D15 up to mantissa 73 (chbwcod 0): (73 - 1) / 3
    constexpr std::uint64_t kFlatGroup = 62; // three differences of 0, each sent as 2
    for (int block = 0; block < blocks; ++block) {
        w.put(0, 1); // dynrnge
        if (h.acmod == 0) {
            w.put(0, 1); // dynrng2e
        }
        w.put(0, 1); // spxinu in block 0 (its strategy implied), spxstre after
        if (h.acmod == 2) {
            w.put(0, block == 0 ? 4 : 1); // rematflg of four bands in block 0, rematstr after
        }
        if (block == 0) {
            for (int ch = 0; ch < channels; ++ch) {
                w.put(0, 6); // chbwcod
            }
            for (int ch = 0; ch < channels; ++ch) {
                w.put(15, 4);
                for (int g = 0; g < kExponentGroups; ++g) {
                    w.put(kFlatGroup, 7);
                }
                w.put(0, 2); // gainrng
            }
            if (lfe != 0) {
                w.put(15, 4).put(kFlatGroup, 7).put(kFlatGroup, 7);
            }
        }
        if (independent) {
            w.put(0, 1); // convsnroffste
        }
    }
    w.align();
    // auxdata and errorcheck: zeros, crcrsv, then crc2 over all but the syncword.
    if (w.bytes.size() + 2 > h.bytes) {
        throw std::invalid_argument("the audio blocks do not fit in the frame");
    }
    std::vector<std::uint8_t> frame = std::move(w.bytes);
    frame.resize(h.bytes, 0);
    const std::uint16_t crc = crc16(frame.data() + 2, frame.size() - 4);
    frame[frame.size() - 2] = static_cast<std::uint8_t>(crc >> 8);
    frame[frame.size() - 1] = static_cast<std::uint8_t>(crc & 0xFF);
    return frame;
}

} // namespace quorvel::testmux
