// The complete move list: its order and the rules of each kind of move.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "board/move.h"
#include "board/position.h"
#include "gen/movelist.h"

using namespace board;

namespace {

// The move list as one line of texts, types shown for the special moves.
std::string listed(const char* fen) {
    Position p{};
    read_fen(p, fen);
    Move list[256];
    int n = gen::gen_all(p, list);
    std::string out;
    for (int i = 0; i < n; ++i) {
        char t[8];
        move_to_text(list[i], t);
        if (!out.empty()) out += ' ';
        out += t;
        int type = move_type(list[i]);
        if (type >= MT_DOUBLE && type <= MT_CASTLE) out += "/" + std::to_string(type);
    }
    return out;
}

bool contains(const std::string& list, const std::string& move) {
    return (" " + list + " ").find(" " + move + " ") != std::string::npos;
}

} // namespace

TEST(GenAll, StartPositionOrder) {
    EXPECT_EQ(listed(""), "a2a3 b2b3 c2c3 d2d3 e2e3 f2f3 g2g3 h2h3 b1a3 b1c3 g1f3 g1h3 "
                          "a2a4/1 b2b4/1 c2c4/1 d2d4/1 e2e4/1 f2f4/1 g2g4/1 h2h4/1");
}

TEST(GenAll, KindsComeInTheirOrder) {
    // Promotions, castling, pawn captures (towards the a-file first), pushes,
    // knights, bishops (DIAG then ANTI), rooks (FILE then RANK), queens, king,
    // double pushes.
    EXPECT_EQ(listed("3r3k/4P3/8/8/2p1p3/3P4/P7/R3K2R w KQ -"),
              "e7e8q e7e8n e7e8r e7e8b e1g1/3 e1c1/3 d3c4 e7d8q e7d8n e7d8r e7d8b d3e4 "
              "a2a3 d3d4 a1b1 a1c1 a1d1 h1h2 h1h3 h1h4 h1h5 h1h6 h1h7 h1h8 h1f1 h1g1 "
              "e1d1 e1f1 e1d2 e1e2 e1f2 a2a4/1");
    EXPECT_EQ(listed("7k/8/8/8/3B4/8/8/KN1Q4 w - -"),
              "b1d2 b1a3 b1c3 d4b2 d4c3 d4e5 d4f6 d4g7 d4h8 d4g1 d4f2 d4e3 d4c5 d4b6 d4a7 "
              "d1e2 d1f3 d1g4 d1h5 d1c2 d1b3 d1a4 d1d2 d1d3 d1c1 d1e1 d1f1 d1g1 d1h1 a1a2 a1b2");
    // Black: captures towards the a-file are from - 9, each group by target square,
    // and captures onto rank 1 promote.
    EXPECT_EQ(listed("4k3/8/8/3p4/2P1P3/8/6p1/4K2R b - -"),
              "g2g1q g2g1n g2g1r g2g1b d5c4 g2h1q g2h1n g2h1r g2h1b d5e4 d5d4 "
              "e8d7 e8e7 e8f7 e8d8 e8f8");
}

TEST(GenCastles, RightsEmptySquaresAndAttacks) {
    struct Case {
        const char* fen;
        const char* present;
        const char* absent;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/R3K2R w KQ -", "e1g1/3 e1c1/3", ""},
        {"4k3/8/8/8/1b6/8/8/R3K2R w KQ -", "", "e1g1/3 e1c1/3"}, // king in check
        {"4k3/8/8/8/8/8/8/RN2K2R w KQ -", "e1g1/3", "e1c1/3"},   // b1 occupied
        {"1r2k3/8/8/8/8/8/8/R3K2R w KQ -", "e1g1/3 e1c1/3", ""}, // only b1 attacked
        {"2r1k3/8/8/8/8/8/8/R3K2R w KQ -", "e1g1/3", "e1c1/3"},  // c1 attacked
        {"4kr2/8/8/8/8/8/8/R3K2R w KQ -", "e1c1/3", "e1g1/3"},   // f1 attacked
        {"4k3/8/8/8/8/8/8/R3K2R w Q -", "e1c1/3", "e1g1/3"},
        {"r3k2r/8/8/8/8/8/8/4K3 b kq -", "e8g8/3 e8c8/3", ""},
        {"r3k2r/8/8/8/8/8/8/4K1R1 b kq -", "e8c8/3", "e8g8/3"}, // g8 attacked
    };
    for (const Case& c : cases) {
        std::string list = listed(c.fen), word;
        for (std::istringstream in(c.present); in >> word;)
            EXPECT_TRUE(contains(list, word)) << c.fen << ": " << word;
        for (std::istringstream in(c.absent); in >> word;)
            EXPECT_FALSE(contains(list, word)) << c.fen << ": " << word;
    }
    // The king side comes first, right after the promotions.
    EXPECT_EQ(listed("4k3/8/8/8/8/8/8/R3K2R w KQ -").substr(0, 13), "e1g1/3 e1c1/3");
}

TEST(GenPawns, EnPassantAndBlockedPawns) {
    // Only the pawns beside the double-stepped pawn take en passant.
    std::string list = listed("4k3/8/8/2PpP2P/8/8/8/4K3 w - d6");
    EXPECT_TRUE(contains(list, "c5d6/2"));
    EXPECT_TRUE(contains(list, "e5d6/2"));
    EXPECT_FALSE(contains(list, "h5d6/2"));
    // Blocked on the start rank: no push at all; second square blocked: single only.
    list = listed("4k3/8/8/8/8/1n6/PP6/4K3 w - -");
    EXPECT_FALSE(contains(list, "b2b3"));
    EXPECT_FALSE(contains(list, "b2b4/1"));
    EXPECT_TRUE(contains(list, "a2a3"));
    EXPECT_TRUE(contains(list, "a2b3"));
    list = listed("4k3/8/8/8/n7/8/P7/4K3 w - -");
    EXPECT_TRUE(contains(list, "a2a3"));
    EXPECT_FALSE(contains(list, "a2a4/1"));
}
