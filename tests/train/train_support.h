// Records for the trainer's tests, packed as datagen packs them.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

namespace train_support {

struct Piece {
    int colour; // 0 white, 1 black
    int type;   // 1 pawn .. 6 king
    int square; // 0 a1 .. 63 h8
};

// The 32 bytes of a record (README, "datagen").
inline std::vector<uint8_t> pack(std::vector<Piece> pieces, int stm, int16_t score, int result,
                                 uint16_t ply) {
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece& a, const Piece& b) { return a.square < b.square; });
    std::vector<uint8_t> b(32, 0);
    uint64_t occ = 0;
    for (const Piece& p : pieces) occ |= uint64_t(1) << p.square;
    for (int i = 0; i < 8; ++i) b[size_t(i)] = uint8_t(occ >> (8 * i));
    for (size_t n = 0; n < pieces.size() && n < 32; ++n) {
        const int code = pieces[n].colour * 8 + pieces[n].type;
        b[8 + n / 2] |= uint8_t(n & 1 ? code << 4 : code);
    }
    b[24] = uint8_t(uint16_t(score));
    b[25] = uint8_t(uint16_t(score) >> 8);
    b[26] = uint8_t(result);
    b[27] = uint8_t(stm);
    b[28] = uint8_t(ply);
    b[29] = uint8_t(ply >> 8);
    return b;
}

// n records of random positions: both kings and up to 20 other pieces on
// distinct squares, a score and a result (xorshift, fixed seed).
inline std::vector<uint8_t> random_records(int n, uint64_t seed) {
    uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
    auto next = [&] {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return (s * 0x2545F4914F6CDD1Dull) >> 32;
    };
    std::vector<uint8_t> out;
    for (int i = 0; i < n; ++i) {
        std::vector<Piece> p;
        uint64_t used = 0;
        auto place = [&](int colour, int type) {
            for (;;) {
                const int sq = int(next() % 64);
                if (used >> sq & 1) continue;
                used |= uint64_t(1) << sq;
                p.push_back({colour, type, sq});
                return;
            }
        };
        place(0, 6);
        place(1, 6);
        const int extra = int(next() % 21);
        for (int k = 0; k < extra; ++k) place(int(next() % 2), 1 + int(next() % 5));
        const std::vector<uint8_t> r = pack(p, int(next() % 2), int16_t(int(next() % 1201) - 600),
                                            int(next() % 3), uint16_t(i));
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

} // namespace train_support
