// The FEN reader and writer and the position dumps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "board/general/tables.h"
#include "board/keys.h"
#include "board/move.h"
#include "board/position.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"

using namespace board;

namespace {

constexpr Bitboard RANKS_1_AND_8 = 0xFF000000000000FFull;
constexpr Bitboard CASTLING_SQUARES = 0x9100000000000091ull;

std::string fen_of(const Position& p) {
    char out[96];
    write_fen(p, out);
    return out;
}

// Sets up p with a record whose every field holds garbage first, so that a field
// the reader forgets shows.
void read_dirty(Position& p, const char* fen) {
    memset(&p, 0xA5, sizeof p);
    read_fen(p, fen);
}

bool consistent(const Position& p) {
    Bitboard all[2] = {0, 0};
    for (int s = 0; s < 2; ++s)
        for (int t = PAWN; t <= KING; ++t) all[s] |= p.pieces[s][t];
    return all[0] == p.pieces[0][0] && all[1] == p.pieces[1][0] && p.key == full_key(p) &&
           p.pkey == pawn_key(p);
}

} // namespace

TEST(ReadFen, EmptyTextIsTheStartPosition) {
    Position p;
    read_dirty(p, "");
    EXPECT_EQ(p.ctm, 0);
    EXPECT_EQ(p.incheck, 0);
    EXPECT_EQ(p.moved, RANKS_1_AND_8 & ~CASTLING_SQUARES);
    EXPECT_EQ(p.ep, 0u);
    EXPECT_EQ(p.last, 0);
    EXPECT_EQ(p.prev, nullptr);
    EXPECT_EQ(p.pieces[WHITE][0], 0xFFFFull);
    EXPECT_EQ(p.pieces[BLACK][0], 0xFFFF000000000000ull);
    EXPECT_EQ(p.pieces[WHITE][KING], bit(4));
    EXPECT_EQ(p.pieces[BLACK][QUEEN], bit(59));
    EXPECT_EQ(p.pieces[BLACK][PAWN], 0x00FF000000000000ull);
    EXPECT_EQ(fen_of(p), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -");
}

TEST(ReadFen, CastlingField) {
    struct Case {
        const char* fen;
        Bitboard moved;
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w - -", RANKS_1_AND_8},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kq -", RANKS_1_AND_8 & ~(bit(4) | bit(7) | bit(56) | bit(60))},
        {"r3k2r/8/8/8/8/8/8/R3K2R w qqXQ -",
         RANKS_1_AND_8 & ~(bit(0) | bit(4) | bit(56) | bit(60))},
        // A right whose rook or king is not at home is not granted.
        {"r3k3/8/8/8/8/8/8/R3K2R w KQkq -",
         RANKS_1_AND_8 & ~(bit(0) | bit(4) | bit(7) | bit(56) | bit(60))},
        {"r3k2r/8/8/8/8/8/8/R2K3R w KQkq -", RANKS_1_AND_8 & ~(bit(56) | bit(60) | bit(63))},
        {"r3k2r/8/8/8/8/8/8/R3K3 w KQkq -",
         RANKS_1_AND_8 & ~(bit(0) | bit(4) | bit(56) | bit(60) | bit(63))},
        // File letters are only read for other start setups.
        {"r3k2r/8/8/8/8/8/8/R3K2R w HAha -", RANKS_1_AND_8},
        // A text ending after the side letter, or after its blank, grants nothing.
        {"r3k2r/8/8/8/8/8/8/R3K2R w", RANKS_1_AND_8},
        {"r3k2r/8/8/8/8/8/8/R3K2R w ", RANKS_1_AND_8},
    };
    for (const Case& c : cases) {
        Position p;
        read_dirty(p, c.fen);
        EXPECT_EQ(p.moved, c.moved) << c.fen;
        EXPECT_TRUE(consistent(p)) << c.fen;
    }
}

// The castling field read for any start setup, and written back in both forms.
TEST(ReadFen, CastlingFieldForAnySetup) {
    struct Case {
        const char* fen;
        bool other_setup; // castling from squares other than the standard ones
        const char* letters;
        const char* files;
    };
    const Case cases[] = {
        {"1r4kr/8/8/8/8/8/8/1R4KR w HBhb -", true, "KQkq", "HBhb"},
        {"rk3r2/8/8/8/8/8/8/RK3R2 w KQkq -", true, "KQkq", "FAfa"},
        // The castling rook is not the outermost one of its wing: a file letter.
        {"2k1r2r/8/8/8/8/8/8/2K1R2R w Ee -", true, "Ee", "Ee"},
        {"r3k1rr/8/8/8/8/8/8/R3K1RR w GAga -", true, "GQgq", "GAga"},
        // K takes the outermost rook; Q finds none on the a-side of the king.
        {"2k1r2r/8/8/8/8/8/8/2K1R2R w KQkq -", true, "Kk", "Hh"},
        // A file without a rook of the side, or the king's own file, grants nothing.
        {"1r4kr/8/8/8/8/8/8/1R4KR w HCGh -", true, "Kk", "Hh"},
        // One side's standard rights beside the other's from other squares.
        {"1r4kr/8/8/8/8/8/8/R3K2R w KQhb -", true, "KQkq", "HAhb"},
        // Standard setups stay standard records whatever the form.
        {"r3k2r/8/8/8/8/8/8/R3K2R w HAha -", false, "KQkq", "HAha"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kq -", false, "Kq", "Ha"},
        // No king on its first rank, no rights at all.
        {"1r4kr/8/8/8/8/8/6K1/1R5R w HB -", false, "-", "-"},
        {"1r4kr/8/8/8/8/8/8/1R4KR w - -", false, "-", "-"},
    };
    for (const Case& c : cases) {
        Position p;
        memset(&p, 0xA5, sizeof p);
        ASSERT_EQ(read_fen(p, c.fen, true), nullptr) << c.fen;
        EXPECT_EQ(p.chess960 != 0, c.other_setup) << c.fen;
        EXPECT_TRUE(consistent(p)) << c.fen;
        char letters[8], files[8];
        write_castling(p, letters, CASTLING_LETTERS);
        write_castling(p, files, CASTLING_FILES);
        EXPECT_STREQ(letters, c.letters) << c.fen;
        EXPECT_STREQ(files, c.files) << c.fen;
        // Each written form reads back as the same record.
        for (const char* field : {letters, files}) {
            std::string again =
                std::string(c.fen).substr(0, std::string(c.fen).find(' ')) + " w " + field + " -";
            Position q;
            memset(&q, 0xA5, sizeof q);
            read_fen(q, again.c_str(), true);
            EXPECT_EQ(memcmp(&p, &q, sizeof p), 0) << again;
        }
    }
}

// A standard setup read for any start setup gives the record, keys included,
// that the standard reading gives.
TEST(ReadFen, StandardSetupsReadTheSameEitherWay) {
    const char* const fens[] = {
        "",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "r3k2r/8/8/8/8/8/8/R3K2R b Qk -",
    };
    for (const char* fen : fens) {
        Position a, b;
        memset(&a, 0xA5, sizeof a);
        memset(&b, 0xA5, sizeof b);
        std::string kqkq = fen;
        size_t at = kqkq.find("HAha");
        if (at != std::string::npos) kqkq.replace(at, 4, "KQkq");
        read_fen(a, fen, true);
        read_fen(b, kqkq.c_str());
        EXPECT_EQ(memcmp(&a, &b, sizeof a), 0) << fen;
        EXPECT_EQ(a.chess960, 0) << fen;
    }
}

TEST(ReadFen, EnPassantField) {
    struct Case {
        const char* fen;
        Move last;
        Bitboard ep;
    };
    const Move e2e4 = make_code(12, 28), d7d5 = make_code(51, 35);
    const Case cases[] = {
        // A black pawn beside e4 can take: the square is kept.
        {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", e2e4, bit(20)},
        // Nobody can take: last is set, the square is not.
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", e2e4, 0},
        {"rnbqkbnr/ppp1pppp/8/2Pp4/8/8/PP1PPPPP/RNBQKBNR w KQkq d6", d7d5, bit(43)},
        // The a-file pawn is not beside the h-file one across the board edge.
        {"4k3/8/8/8/7P/p7/8/4K3 b - h3", make_code(15, 31), 0},
        {"4k3/8/8/8/p6P/8/8/4K3 b - h3", make_code(15, 31), 0},
        // Extra blanks before the field are skipped.
        {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq    e3", e2e4, bit(20)},
        // Missing, "-", a bad file, a bad rank, or the rank of the side to move: none.
        {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq", 0, 0},
        {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq -", 0, 0},
        {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq j3", 0, 0},
        {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e4", 0, 0},
        {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e", 0, 0},
        {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR w KQkq e3", 0, 0},
        // No double-stepped pawn on e4, or something on e3: taking would remove a
        // pawn that is not there.
        {"rnbqkbnr/ppp1pppp/8/8/3pB3/8/PPPP1PPP/RNBQK1NR b KQkq e3", e2e4, 0},
        {"rnbqkbnr/ppp1pppp/8/8/3pP3/4N3/PPPP1PPP/R1BQKBNR b KQkq e3", e2e4, 0},
    };
    for (const Case& c : cases) {
        Position p;
        read_dirty(p, c.fen);
        EXPECT_EQ(p.last, c.last) << c.fen;
        EXPECT_EQ(p.ep, c.ep) << c.fen;
        EXPECT_TRUE(consistent(p)) << c.fen;
    }
}

TEST(ReadFen, BoardFieldQuirks) {
    Position p;
    // "0" adds nothing, "9" adds nine, "/" rounds up, unknown letters take a square.
    read_dirty(p, "9k/0Kx6/8/8/8/8/8/8 w - -");
    EXPECT_EQ(p.pieces[BLACK][KING], bit(49)); // b7
    EXPECT_EQ(p.pieces[WHITE][KING], bit(40)); // a6
    EXPECT_EQ(p.pieces[WHITE][0] | p.pieces[BLACK][0], bit(49) | bit(40));

    // A leading blank is an empty board.
    read_dirty(p, " b - -");
    EXPECT_EQ(p.ctm, 1);
    EXPECT_EQ(p.pieces[WHITE][0] | p.pieces[BLACK][0], 0u);
    EXPECT_EQ(p.incheck, 0);
    EXPECT_TRUE(consistent(p));

    // Squares counted past the 64th place nothing and write nowhere.
    read_dirty(p, "8/8/8/8/8/8/8/4K3/kkkkkkkk/QQ99999999999999999999999999999999999999999q w - -");
    EXPECT_EQ(p.pieces[WHITE][0], bit(4));
    EXPECT_EQ(p.pieces[BLACK][0], 0u);
    EXPECT_TRUE(consistent(p));
}

TEST(ReadFen, BadSideLetterIsReportedNotFatal) {
    Position p;
    for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR B KQkq - 0 1",
                            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "8/8/8/8 x - -"}) {
        const char* fault = read_fen(p, fen);
        ASSERT_NE(fault, nullptr) << fen;
        EXPECT_STREQ(fault, "the side to move is neither w nor b") << fen;
    }
    EXPECT_EQ(read_fen(p, "4k3/8/8/8/8/8/8/4K3 b - -"), nullptr);
}

TEST(ReadFen, HalfMoveClock) {
    const struct {
        const char* fen;
        int clock;
    } cases[] = {
        {"k7/8/8/8/8/8/4Q3/4K3 w - - 99 120", 99}, {"k7/8/8/8/8/8/4Q3/4K3 w - -", 0},
        {"k7/8/8/8/8/8/4Q3/4K3 w -", 0},           {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 17 40", 17},
        {"k7/8/8/8/8/8/4Q3/4K3 w - - x 1", 0},     {"k7/8/8/8/8/8/4Q3/4K3 w - - 123456789 1", 9999},
    };
    for (const auto& c : cases) {
        Position p;
        ASSERT_EQ(read_fen(p, c.fen), nullptr) << c.fen;
        EXPECT_EQ(p.halfmove, c.clock) << c.fen;
    }
}

TEST(ReadFen, CheckFlag) {
    Position p;
    read_dirty(p, "4k3/8/5N2/8/8/8/8/4K3 b - -");
    EXPECT_EQ(p.incheck, 1);
    read_dirty(p, "4k3/4p3/8/8/8/8/8/4R1K1 b - -");
    EXPECT_EQ(p.incheck, 0);
    read_dirty(p, "4k3/8/8/8/8/8/8/4R1K1 b - -");
    EXPECT_EQ(p.incheck, 1);
}

TEST(WriteFen, RoundTrips) {
    const char* fens[] = {
        "4k3/8/8/8/8/8/8/4K3 w - -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b - -",
        "8/8/8/8/8/8/8/8 w - -",
    };
    for (const char* fen : fens) {
        Position p;
        read_dirty(p, fen);
        EXPECT_EQ(fen_of(p), fen);
    }
    // The writer never writes rights, en passant or counters.
    Position p;
    read_dirty(p, "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_EQ(fen_of(p), "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b - -");
}

TEST(Dump, StartPositionText) {
    const char* expected = "\n-----[ CTM = 0   INCHECK = 0   last: N/A null   rights: KQkq]-----"
                           "\n r n b q k b n r"
                           "\n v v v v v v v v"
                           "\n - - - - - - - -"
                           "\n - - - - - - - -"
                           "\n - - - - - - - -"
                           "\n - - - - - - - -"
                           "\n ^ ^ ^ ^ ^ ^ ^ ^"
                           "\n R N B Q K B N R\n\n";
    Position p;
    read_dirty(p, "");
    ::testing::internal::CaptureStdout();
    print_position(p);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected);

    // The log dump has the same text, and nothing happens without a log.
    FILE* log = tmpfile();
    ASSERT_NE(log, nullptr);
    core::log_file = log;
    dump_position(p);
    core::log_file = nullptr;
    dump_position(p);
    rewind(log);
    char text[1024] = "";
    size_t n = fread(text, 1, sizeof text - 1, log);
    text[n] = '\0';
    fclose(log);
    EXPECT_STREQ(text, expected);
}

TEST(Dump, HeaderAfterMovesAndWithoutRights) {
    Position g[4];
    read_dirty(g[0], "4k3/8/8/8/8/8/8/4K3 b - -");
    EXPECT_EQ(make_move(g[0], g[1], make_code(60, 52)), 1);
    EXPECT_EQ(make_move(g[1], g[2], make_code(4, 12)), 1);
    EXPECT_EQ(make_move(g[2], g[3], make_code(52, 44)), 1);
    ::testing::internal::CaptureStdout();
    print_position(g[3]);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(0, out.find('\n', 1)),
              "\n-----[ CTM = 4   INCHECK = 0   last: e1e2 e7e6   rights: -]-----");
    EXPECT_EQ(g[3].ctm & 1, WHITE);
}
