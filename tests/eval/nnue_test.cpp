// The network evaluation: the file reader's checks, the incremental
// accumulators against a refresh, the vector output against the plain one,
// and the caches across a change of evaluator or network.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "board/attacks.h"
#include "board/move.h"
#include "eval/evaluate.h"
#include "eval/nnue_accumulator.h"
#include "eval/nnue_network.h"
#include "eval/nnue_output.h"
#include "gen/movelist.h"
#include "support/engine.h"

namespace {

using Bytes = std::vector<unsigned char>;

void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
int16_t i16_at(const Bytes& b, size_t at) {
    return int16_t(b[at] | b[at + 1] << 8);
}

// The architectures a file can hold, by format version.
struct Arch {
    uint32_t version;
    int hidden, buckets;
    bool mirrored = false; // version 3's input flag
};

// A well-formed file: pseudo-random weights, a few fixed values where the
// reader's byte order shows, and the header the format asks for.
Bytes good_file(Arch a = {1, 256, 1}) {
    const size_t payload =
        size_t(768 * a.hidden * 2 + a.hidden * 2 + a.buckets * (4 * a.hidden + 4));
    Bytes b(80 + payload, 0);
    memcpy(b.data(), "ORLONNUE", 8);
    const uint32_t fields[] = {a.version, 768, uint32_t(a.hidden), 1, 255, 64, 400};
    for (int i = 0; i < 7; ++i) put32(b, 8 + 4 * i, fields[i]);
    memcpy(b.data() + 36, "test-net", 8);
    put32(b, 68, uint32_t(payload));
    if (a.version == 2) put32(b, 76, uint32_t(a.buckets));
    if (a.version == 3) put32(b, 76, uint32_t(a.buckets) | uint32_t(a.mirrored) << 16);
    std::mt19937 rng(7);
    for (size_t i = 80; i < b.size(); ++i) b[i] = uint8_t(rng());
    b[80] = 0xFE; // ft_w[0][0] = -2
    b[81] = 0xFF;
    for (int k = 0; k < a.buckets; ++k)
        put32(b, b.size() - 4 * size_t(a.buckets - k), 0x12345678u + k);
    put32(b, 72, eval::fnv1a(b.data() + 80, payload));
    return b;
}

const Arch file_archs[] = {{1, 256, 1}, {2, 256, 1}, {2, 256, 8},       {2, 512, 1},
                           {2, 512, 8}, {3, 256, 8}, {3, 256, 1, true}, {3, 512, 8, true}};

TEST(NetworkFile, EveryArchitectureLoadsWithItsValues) {
    for (const Arch& a : file_archs) {
        SCOPED_TRACE(testing::Message()
                     << "version " << a.version << ", " << a.hidden << " hidden, " << a.buckets
                     << " buckets" << (a.mirrored ? ", mirrored" : ""));
        const Bytes b = good_file(a);
        std::unique_ptr<eval::Network> n(new eval::Network);
        char why[160] = "";
        ASSERT_TRUE(eval::read_network(b.data(), b.size(), *n, why, sizeof why)) << why;
        const size_t h = size_t(a.hidden), ft_b = 80 + 768 * h * 2, out_w = ft_b + h * 2;
        const size_t out_b = out_w + size_t(a.buckets) * 4 * h;
        EXPECT_EQ(n->hidden, a.hidden);
        EXPECT_EQ(n->buckets, a.buckets);
        EXPECT_EQ(n->mirrored, a.mirrored);
        EXPECT_STREQ(n->name, "test-net");
        EXPECT_EQ(n->ft_w[0], -2);
        // The last weight of feature 300, the first of 301: rows of the width.
        EXPECT_EQ(eval::feature_weights(*n, 300)[h - 1], i16_at(b, 80 + (301 * h - 1) * 2));
        EXPECT_EQ(eval::feature_weights(*n, 301)[0], i16_at(b, 80 + 301 * h * 2));
        EXPECT_EQ(n->ft_b[h - 1], i16_at(b, out_w - 2));
        const int last = a.buckets - 1;
        EXPECT_EQ(eval::output_weights(*n, last)[0], i16_at(b, out_w + size_t(last) * 4 * h));
        EXPECT_EQ(eval::output_weights(*n, last)[2 * h - 1], i16_at(b, out_b - 2));
        for (int k = 0; k < a.buckets; ++k) EXPECT_EQ(n->out_b[k], 0x12345678 + k);
    }
}

TEST(NetworkFile, AFileLoadsAsItsBytesSay) {
    // From a file, and with a name that would break an info line.
    Bytes odd = good_file({2, 512, 8});
    odd[37] = '\n';
    put32(odd, 72, eval::fnv1a(odd.data() + 80, odd.size() - 80));
    std::unique_ptr<eval::Network> n(new eval::Network), f(new eval::Network);
    char why[160] = "";
    ASSERT_TRUE(eval::read_network(odd.data(), odd.size(), *n, why, sizeof why)) << why;
    std::string path = ::testing::TempDir() + "nnue_good.nnue";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(odd.data()), std::streamsize(odd.size()));
    ASSERT_TRUE(eval::read_network_file(path.c_str(), *f, why, sizeof why)) << why;
    unlink(path.c_str());
    EXPECT_STREQ(f->name, "t?st-net");
    EXPECT_EQ(memcmp(f->ft_w, n->ft_w, 768 * 512 * 2), 0);
    EXPECT_EQ(memcmp(f->out_w, n->out_w, 8 * 1024 * 2), 0);
    EXPECT_EQ(f->out_b[7], n->out_b[7]);

    // A version-1 file and the version-2 file of the same weights are one
    // network.
    const Bytes one = good_file({1, 256, 1});
    Bytes two = one;
    put32(two, 8, 2);
    put32(two, 76, 1);
    ASSERT_TRUE(eval::read_network(one.data(), one.size(), *n, why, sizeof why)) << why;
    ASSERT_TRUE(eval::read_network(two.data(), two.size(), *f, why, sizeof why)) << why;
    EXPECT_EQ(memcmp(f->ft_w, n->ft_w, 768 * 256 * 2), 0);
    EXPECT_EQ(memcmp(f->out_w, n->out_w, 512 * 2), 0);
    EXPECT_EQ(f->out_b[0], n->out_b[0]);
}

TEST(NetworkFile, TheBuiltInNetworkLoads) {
    std::unique_ptr<eval::Network> n(new eval::Network);
    char why[160] = "";
    EXPECT_TRUE(eval::read_builtin_network(*n, why, sizeof why)) << why;
    EXPECT_NE(n->name[0], '\0');
    EXPECT_TRUE(eval::read_network_named("<Built-In>", *n, why, sizeof why)) << why;
}

struct BadFile {
    const char* name;
    Arch arch; // the good file it spoils
    void (*spoil)(Bytes&);
    const char* reason; // a part of the reason given
};

constexpr Arch V1 = {1, 256, 1}, WIDE = {2, 512, 8}, MIRRORED = {3, 256, 8, true};

const BadFile bad_files[] = {
    {"empty", V1, [](Bytes& b) { b.clear(); }, "truncated: 0 bytes"},
    {"half_header", V1, [](Bytes& b) { b.resize(40); }, "truncated: 40 bytes"},
    {"truncated_payload", V1, [](Bytes& b) { b.resize(b.size() - 100); },
     "truncated: 394736 bytes"},
    {"byte_after_payload", V1, [](Bytes& b) { b.push_back(0); }, "bytes after the payload"},
    {"wrong_magic", V1, [](Bytes& b) { b[7] = 'F'; }, "no ORLONNUE magic"},
    {"version_0", V1, [](Bytes& b) { put32(b, 8, 0); },
     "format version 0, this engine reads versions 1 to 3"},
    {"version_4", MIRRORED, [](Bytes& b) { put32(b, 8, 4); }, "format version 4"},
    {"769_inputs", V1, [](Bytes& b) { put32(b, 12, 769); }, "architecture 769 inputs, 256 hidden"},
    // Version 1 has one width, and a version-1 header with version 2's sizes
    // is still version 1.
    {"v1_512_hidden", V1, [](Bytes& b) { put32(b, 16, 512); },
     "architecture 768 inputs, 512 hidden, activation 1; version 1 runs 768, 256, 1"},
    {"v1_of_a_wide_file", WIDE, [](Bytes& b) { put32(b, 8, 1); }, "512 hidden"},
    {"v2_384_hidden", WIDE, [](Bytes& b) { put32(b, 16, 384); },
     "384 hidden, activation 1; version 2 runs 768, 256 or 512, 1"},
    {"v2_no_buckets", WIDE, [](Bytes& b) { put32(b, 76, 0); },
     "0 output buckets; this engine runs 1 or 8"},
    {"v2_4_buckets", WIDE, [](Bytes& b) { put32(b, 76, 4); }, "4 output buckets"},
    // Version 2's last word is the bucket count whole: a mirrored file
    // labelled version 2 is refused, not read as a plain one.
    {"v2_with_a_flag", MIRRORED, [](Bytes& b) { put32(b, 8, 2); }, "65544 output buckets"},
    {"v3_4_buckets", MIRRORED, [](Bytes& b) { put32(b, 76, 4 | 1 << 16); }, "4 output buckets"},
    {"v3_unknown_flag", MIRRORED, [](Bytes& b) { put32(b, 76, 8 | 3 << 16); },
     "input flags 0x0003; this engine knows 0x0001 (mirrored inputs)"},
    {"clipped_relu", WIDE, [](Bytes& b) { put32(b, 20, 2); }, "activation 2"},
    {"qa_127", V1, [](Bytes& b) { put32(b, 24, 127); }, "quantisation QA 127"},
    // The output weights' step is 1/64 or 1/256, nothing between.
    {"qb_128", V1, [](Bytes& b) { put32(b, 28, 128); },
     "quantisation QA 255, QB 128, SCALE 400; this engine runs 255, 256 or 64, 400"},
    {"scale_300", WIDE, [](Bytes& b) { put32(b, 32, 300); }, "SCALE 300"},
    {"payload_field", V1, [](Bytes& b) { put32(b, 68, 394757); }, "payload size 394757"},
    // Eight buckets' weights under a header of one: the payload is too long.
    {"v2_one_bucket_of_eight", WIDE, [](Bytes& b) { put32(b, 76, 1); },
     "payload size 803872 in the header, 512 hidden and 1 bucket need 789508"},
    {"v2_truncated", WIDE, [](Bytes& b) { b.resize(b.size() - 2); },
     "truncated: 803950 bytes, the network has 803952"},
    {"v2_byte_after_payload", WIDE, [](Bytes& b) { b.push_back(0); },
     "bytes after the payload: 803953"},
    {"flipped_weight", V1, [](Bytes& b) { b[1000] ^= 1; }, "checksum"},
    {"v2_flipped_bias", WIDE, [](Bytes& b) { b[b.size() - 1] ^= 1; }, "checksum"},
    {"flipped_checksum", V1, [](Bytes& b) { b[75] ^= 0x80; }, "checksum"},
    {"random_bytes", V1,
     [](Bytes& b) {
         std::mt19937 rng(3);
         for (unsigned char& c : b) c = uint8_t(rng());
     },
     "no ORLONNUE magic"},
};

class NetworkFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(NetworkFile, ABadFileIsRefusedWithItsReason) {
    Bytes b = good_file(GetParam().arch);
    GetParam().spoil(b);
    std::unique_ptr<eval::Network> n(new eval::Network);
    n->out_b[0] = 99;
    n->hidden = 7;
    char why[160] = "";
    EXPECT_FALSE(eval::read_network(b.data(), b.size(), *n, why, sizeof why));
    EXPECT_NE(strstr(why, GetParam().reason), nullptr) << why;
    EXPECT_EQ(strchr(why, '\n'), nullptr) << why;
    EXPECT_EQ(n->out_b[0], 99) << "a refused file must leave the record alone";
    EXPECT_EQ(n->hidden, 7) << "a refused file must leave the record alone";
}

INSTANTIATE_TEST_SUITE_P(Cases, NetworkFile, ::testing::ValuesIn(bad_files),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NetworkFile, PathsThatAreNoFileAreRefused) {
    std::unique_ptr<eval::Network> n(new eval::Network);
    char why[160] = "";
    EXPECT_FALSE(eval::read_network_file("/nonexistent/x.nnue", *n, why, sizeof why));
    EXPECT_STREQ(why, "no such file");
    EXPECT_FALSE(eval::read_network_file(::testing::TempDir().c_str(), *n, why, sizeof why));
    EXPECT_STREQ(why, "it is a directory");
    EXPECT_FALSE(eval::read_network_file("/dev/zero", *n, why, sizeof why));
    EXPECT_STREQ(why, "not a regular file");
}

// By default weights over the whole 16-bit range, so that the accumulators
// wrap round and the products of the output overflow 16 bits: the incremental
// and the vector paths must wrap exactly as the plain refresh does.
// The whole record is drawn, also beyond the width: a value read from past
// a perspective's end would show.
std::unique_ptr<eval::Network> random_network(uint32_t seed, int range = 32768, int hidden = 256,
                                              int buckets = 1, bool mirrored = false) {
    std::unique_ptr<eval::Network> n(new eval::Network);
    n->hidden = hidden;
    n->buckets = buckets;
    n->mirrored = mirrored;
    std::mt19937 rng(seed);
    auto draw = [&] { return int16_t(int(rng() % (2 * range)) - range); };
    for (int16_t& w : n->ft_w) w = draw();
    for (int16_t& w : n->ft_b) w = draw();
    for (int16_t& w : n->out_w) w = draw();
    for (int32_t& b : n->out_b) b = range == 32768 ? int32_t(rng()) : 0;
    eval::finish_network(*n);
    return n;
}

// The values a width uses, both perspectives.
bool same(const eval::Accumulator& a, const eval::Accumulator& b, int hidden) {
    return memcmp(a.v, b.v, 2 * size_t(hidden) * sizeof(int16_t)) == 0;
}

// What kinds of moves a walk played, so that the test shows it covered them:
// castling toward the a-file among the castles, and the king moves across
// the d/e boundary that change a mirrored network's view, by colour.
struct Kinds {
    int castles = 0, long_castles = 0, en_passant = 0, promotions = 0, captures = 0, nulls = 0;
    int crossings[2] = {0, 0};
};

void count_kind(const board::Position& p, const board::Position& c, board::Move m, Kinds& k) {
    const int us = board::side_to_move(p), to = board::move_to(m);
    if (m == 0) {
        ++k.nulls;
        return;
    }
    if (eval::net_mirror(c.pieces[us][board::KING]) != eval::net_mirror(p.pieces[us][board::KING]))
        ++k.crossings[us];
    if (c.mover == board::KING && c.pieces[us][board::ROOK] != p.pieces[us][board::ROOK]) {
        ++k.castles;
        if (eval::net_mirror(c.pieces[us][board::KING])) ++k.long_castles;
    }
    if (c.mover == board::PAWN && p.ep == board::bit(to)) ++k.en_passant;
    if (c.mover == board::PAWN && (to < 8 || to >= 56)) ++k.promotions;
    if (board::popcount(c.pieces[us ^ 1][0]) < board::popcount(p.pieces[us ^ 1][0])) ++k.captures;
}

// A legal move at random (0, a null move, now and then when not in check);
// false when there is none.
bool random_child(const board::Position& p, board::Position& c, std::mt19937& rng, Kinds& k,
                  bool nulls) {
    board::Move list[256];
    const int n = gen::gen_all(p, list);
    const int us = board::side_to_move(p);
    if (nulls && !board::in_check(p, us) && rng() % 16 == 0) {
        board::make_move(p, c, 0);
        count_kind(p, c, 0, k);
        return true;
    }
    // Castling and en passant whenever they are there, half the time: random
    // play rarely finds them.
    board::Move castles[8];
    const int nc = gen::gen_castles(p, us, castles);
    if (nc > 0 && rng() % 2) {
        const board::Move m = castles[rng() % nc];
        board::make_move(p, c, m);
        if (!board::in_check(c, us)) {
            count_kind(p, c, m, k);
            return true;
        }
    }
    if (p.ep && rng() % 2)
        for (int i = 0; i < n; ++i) {
            board::make_move(p, c, list[i]);
            if (c.mover == board::PAWN && board::bit(board::move_to(list[i])) == p.ep &&
                !board::in_check(c, us)) {
                count_kind(p, c, list[i], k);
                return true;
            }
        }
    // Captures and promotions first half the time, so that games reach
    // endings and pawns reach the last rank.
    for (int tries = 0; tries < 2 * n + 8; ++tries) {
        const board::Move m = list[rng() % n];
        board::make_move(p, c, m);
        if (board::in_check(c, us)) continue;
        const bool quiet =
            board::popcount(board::occupied(c)) == board::popcount(board::occupied(p));
        if (quiet && c.mover != board::PAWN && tries < 3 && rng() % 2) continue;
        count_kind(p, c, m, k);
        return true;
    }
    for (int i = 0; i < n; ++i) {
        board::make_move(p, c, list[i]);
        if (!board::in_check(c, us)) {
            count_kind(p, c, list[i], k);
            return true;
        }
    }
    return false;
}

std::vector<std::string> start_fens() {
    std::vector<std::string> fens = {""};
    std::ifstream in(std::string(ORLO_SOURCE_DIR) + "/tests/data/chess960-starts.epd");
    std::string line;
    for (int i = 0; i < 24 && std::getline(in, line); ++i) fens.push_back(line);
    fens.push_back("r3k2r/pppq1ppp/2n2n2/3pp3/1b1PP1b1/2N2N2/PPPQ1PPP/R3K2R b KQkq - 0 1");
    return fens;
}

// Each case runs for both widths, plain and mirrored.
struct NetKind {
    int hidden;
    bool mirrored;
};

class NetworkAccumulators : public ::testing::TestWithParam<NetKind> {
  protected:
    void SetUp() override { test_support::init_engine(); }
};

// Long random games from the standard start and from other setups: after
// every move the stack's accumulators equal a refresh, with evaluations
// skipped now and then so that the lookup must start from further up.  The
// kings cross between files d and e often, by castling toward the a-file
// (standard and Chess960) too, so that a mirrored network's perspectives
// are rebuilt one at a time.
TEST_P(NetworkAccumulators, IncrementalEqualsRefreshOverLongRandomGames) {
    const int hidden = GetParam().hidden;
    const auto net = random_network(11, 32768, hidden, 1, GetParam().mirrored);
    std::unique_ptr<eval::AccumulatorStack> stack(new eval::AccumulatorStack);
    eval::clear_accumulators(*stack);
    std::unique_ptr<board::Position[]> line(new board::Position[600]);
    std::mt19937 rng(5);
    Kinds kinds;
    int chess960_castles = 0, checked = 0;
    const int games = 4;
    for (const std::string& fen : start_fens())
        for (int g = 0; g < games; ++g) {
            board::read_fen(line[0], fen.c_str(), true);
            for (int ply = 0; ply < 599; ++ply) {
                const int before = kinds.castles;
                if (!random_child(line[ply], line[ply + 1], rng, kinds, true)) break;
                line[ply + 1].prev = &line[ply];
                if (line[ply].chess960 && kinds.castles > before) ++chess960_castles;
                if (rng() % 4 == 0) continue; // not evaluated at this ply
                const board::Position& p = line[ply + 1];
                eval::Accumulator fresh;
                eval::refresh_accumulator(*net, p, fresh);
                ASSERT_TRUE(same(eval::accumulator_for(*net, p, *stack), fresh, hidden))
                    << "start " << fen << ", game " << g << ", ply " << ply + 1;
                ++checked;
            }
        }
    EXPECT_GT(checked, 10000);
    EXPECT_GT(kinds.castles, 10);
    EXPECT_GT(kinds.long_castles, 5);
    EXPECT_GT(kinds.castles - kinds.long_castles, 5);
    EXPECT_GT(kinds.crossings[0], 100);
    EXPECT_GT(kinds.crossings[1], 100);
    EXPECT_GT(chess960_castles, 5);
    EXPECT_GT(kinds.en_passant, 10);
    EXPECT_GT(kinds.promotions, 10);
    EXPECT_GT(kinds.nulls, 100);
}

// A search's walk: down a random tree and back up to every sibling, the
// stack entries of deeper plies left over from other lines.
void walk(const eval::Network& net, eval::AccumulatorStack& stack, const board::Position& p,
          int depth, std::mt19937& rng, Kinds& kinds, int& checked) {
    if (rng() % 3) {
        eval::Accumulator fresh;
        eval::refresh_accumulator(net, p, fresh);
        ASSERT_TRUE(same(eval::accumulator_for(net, p, stack), fresh, net.hidden))
            << "depth " << depth;
        ++checked;
    }
    if (depth == 0) return;
    const int children = 1 + int(rng() % 3);
    for (int i = 0; i < children; ++i) {
        board::Position c;
        if (!random_child(p, c, rng, kinds, true)) return;
        c.prev = &p;
        walk(net, stack, c, depth - 1, rng, kinds, checked);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST_P(NetworkAccumulators, IncrementalEqualsRefreshUpAndDownATree) {
    const auto net = random_network(12, 32768, GetParam().hidden, 1, GetParam().mirrored);
    std::unique_ptr<eval::AccumulatorStack> stack(new eval::AccumulatorStack);
    eval::clear_accumulators(*stack);
    std::mt19937 rng(9);
    Kinds kinds;
    int checked = 0;
    for (const std::string& fen : start_fens()) {
        board::Position root;
        board::read_fen(root, fen.c_str(), true);
        // Deeper than the stack, so that its entries wrap round.
        board::Position p = root;
        for (int i = 0; i < 150 && random_child(p, p, rng, kinds, false); ++i) {}
        p.prev = nullptr;
        walk(*net, *stack, p, 8, rng, kinds, checked);
        if (HasFatalFailure()) return;
        walk(*net, *stack, root, 8, rng, kinds, checked);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(checked, 1000);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NetworkAccumulators,
                         ::testing::Values(NetKind{256, false}, NetKind{512, false},
                                           NetKind{256, true}, NetKind{512, true}),
                         [](const auto& info) {
                             return std::to_string(info.param.hidden) +
                                    (info.param.mirrored ? "_mirrored" : "_plain");
                         });

// The position mirrored left to right: each rank of the board read
// backwards (an empty run is one digit, so the text reverses as it is).
// Castling rights and an en-passant square would not mirror; the FENs here
// have none.
std::string mirror_image(const std::string& fen) {
    const size_t board_end = fen.find(' ');
    std::string out, rank;
    for (size_t i = 0; i <= board_end; ++i) {
        if (fen[i] != '/' && fen[i] != ' ') {
            rank += fen[i];
            continue;
        }
        out.append(rank.rbegin(), rank.rend());
        out += fen[i];
        rank.clear();
    }
    return out + fen.substr(board_end + 1);
}

// A mirrored network reads a side's board as the plain network of the same
// weights reads the mirror image when that side's own king is on files a-d,
// and as it stands otherwise; so it scores a position and its mirror image
// alike, where the plain network does not.
TEST(NetworkMirroring, EachSideSeesItsOwnKingOnFilesEToH) {
    test_support::init_engine();
    struct Case {
        const char* fen;
        bool left[2]; // whether White's and Black's own king is on files a-d
    };
    const Case cases[] = {
        {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w - - 0 1", {false, false}},
        {"2kr3r/ppp2ppp/2n5/3qp3/8/2P2N2/PP3PPP/R2Q1RK1 b - - 0 1", {false, true}},
        {"8/5k2/8/3P4/8/2K5/8/8 b - - 0 1", {true, false}},
        {"3k4/8/8/8/8/8/1P6/3K4 w - - 0 1", {true, true}},
        {"4k3/1pp3p1/8/3n4/8/5B2/PP4P1/3K4 b - - 0 1", {true, false}},
        {"4k3/1pp3p1/8/3n4/8/5B2/PP4P1/R3K3 w - - 0 1", {false, false}},
    };
    std::unique_ptr<eval::EvalCaches> caches(new eval::EvalCaches());
    eval::use_network(*caches, true);
    for (const auto& [hidden, buckets] : {std::pair{256, 8}, std::pair{512, 1}}) {
        const auto mirrored = random_network(41, 40, hidden, buckets, true);
        auto plain = std::make_unique<eval::Network>(*mirrored);
        plain->mirrored = false;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << hidden << " hidden, " << c.fen);
            board::Position p[2]; // the position and its mirror image
            const std::string image = mirror_image(c.fen);
            ASSERT_EQ(board::read_fen(p[0], c.fen), nullptr);
            ASSERT_EQ(board::read_fen(p[1], image.c_str()), nullptr) << image;
            eval::Accumulator seen, reference;
            eval::refresh_accumulator(*mirrored, p[0], seen);
            for (int side = 0; side < 2; ++side) {
                eval::refresh_accumulator(*plain, p[c.left[side]], reference);
                EXPECT_EQ(memcmp(eval::perspective(seen, side, hidden),
                                 eval::perspective(reference, side, hidden),
                                 size_t(hidden) * sizeof(int16_t)),
                          0)
                    << "side " << side;
            }
            int scores[2][2]; // [mirrored][image]
            for (int m = 0; m < 2; ++m) {
                eval::install_network(m ? *mirrored : *plain);
                for (int i = 0; i < 2; ++i) scores[m][i] = eval::evaluate(p[i], *caches);
            }
            EXPECT_EQ(scores[1][0], scores[1][1]);
            EXPECT_NE(scores[0][0], scores[0][1]);
        }
    }
}

TEST(NetworkOutput, VectorPathGivesThePlainIntegers) {
    struct Case {
        int hidden, buckets;
    };
    const Case cases[] = {{256, 1}, {256, 8}, {512, 1}, {512, 8}};
    std::mt19937 rng(21);
    const int16_t extremes[] = {-32768, -1, 0, 1, 254, 255, 256, 32767};
    for (const Case& c : cases)
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(testing::Message()
                         << c.hidden << " hidden, " << c.buckets << " buckets, round " << round);
            const auto net = random_network(100 + round, 32768, c.hidden, c.buckets);
            // Weights of every size take the squaring path; those within
            // +-128 (all of a network of step 1/64) the product path.
            if (round % 4 == 1)
                for (int16_t& w : net->out_w) w = rng() % 2 ? 32767 : -32768;
            if (round % 4 == 3)
                for (int16_t& w : net->out_w) w = int16_t(w % 129);
            eval::finish_network(*net);
            EXPECT_EQ(net->square_first, round % 4 != 3);
            eval::Accumulator a;
            for (int16_t& x : a.v) x = round % 2 ? extremes[rng() % 8] : int16_t(rng() % 600) - 150;
            const int16_t* white = eval::perspective(a, 0, c.hidden);
            const int16_t* black = eval::perspective(a, 1, c.hidden);
            const int bucket = round % c.buckets;
            EXPECT_EQ(eval::output_sum(*net, bucket, white, black),
                      eval::output_sum_plain(*net, bucket, white, black));
            EXPECT_EQ(eval::output_sum(*net, bucket, black, white),
                      eval::output_sum_plain(*net, bucket, black, white));
            // Both are the exact sum of v * v * w, wrapped to 32 bits, for any
            // weight (the vectors square first, whatever the weight's size).
            int64_t exact = 0;
            const int16_t* w = eval::output_weights(*net, bucket);
            for (int j = 0; j < 2 * c.hidden; ++j) {
                const int64_t x = j < c.hidden ? white[j] : black[j - c.hidden];
                const int64_t v = x < 0 ? 0 : x > 255 ? 255 : x;
                exact += v * v * w[j];
            }
            EXPECT_EQ(eval::output_sum_plain(*net, bucket, white, black),
                      int32_t(uint32_t(uint64_t(exact))));
        }
}

TEST(NetworkOutput, ScoreFollowsTheFormula) {
    // Every activation at QA: sum = H * 255 * (255 * 64) for the side to
    // move's half; out = sum / 255 + out_b; cp = out * 400 / (255 * QB), QB
    // the file's step (1/64 before, 1/256 now).  With eight buckets only
    // bucket 5's weights and bias count.
    for (const int qb : {eval::NET_QB_COARSE, eval::NET_QB})
        for (const int hidden : {256, 512})
            for (const int bucket : {0, 5}) {
                SCOPED_TRACE(testing::Message() << "QB " << qb << ", " << hidden << " hidden");
                std::unique_ptr<eval::Network> n(new eval::Network{});
                n->hidden = hidden;
                n->buckets = bucket ? 8 : 1;
                n->qb = qb;
                for (int16_t& w : n->out_w) w = 9;
                int16_t* w = n->out_w + bucket * 2 * hidden;
                for (int j = 0; j < hidden; ++j) w[j] = 64;
                for (int j = hidden; j < 2 * hidden; ++j) w[j] = -1;
                for (int32_t& b : n->out_b) b = 777;
                n->out_b[bucket] = -16320 * 3;
                eval::finish_network(*n);
                eval::Accumulator a;
                for (int j = 0; j < hidden; ++j) {
                    a.v[j] = 300;
                    a.v[hidden + j] = -5;
                }
                const int32_t sum = eval::output_sum(*n, bucket, a.v, a.v + hidden);
                EXPECT_EQ(sum, hidden * 255 * 255 * 64);
                EXPECT_EQ(eval::output_cp(*n, bucket, sum),
                          (hidden * 255 * 64 - 48960) * 400LL / (255 * qb));
                EXPECT_EQ(eval::output_cp(*n, bucket, -7), -48960 * 400 / (255 * qb)); // -7 / 255 is 0
            }
}

TEST(NetworkOutput, TheBucketIsOneForEveryFourPieces) {
    const int pieces_bucket[][2] = {{2, 0},  {5, 0},  {6, 1},  {9, 1},  {10, 2}, {17, 3},
                                    {18, 4}, {25, 5}, {29, 6}, {30, 7}, {32, 7}, {40, 7}};
    for (const auto& [pieces, bucket] : pieces_bucket) {
        EXPECT_EQ(eval::output_bucket(pieces, 8), bucket) << pieces << " pieces";
        EXPECT_EQ(eval::output_bucket(pieces, 1), 0) << pieces << " pieces";
    }
}

// The score cache and the accumulators never hand one evaluator's or one
// network's results to another, whether or not anyone empties the caches;
// a network of the other width and eight buckets is evaluated with the
// bucket of the position's material.
TEST(NetworkSelection, CachesFollowTheEvaluatorAndTheNetwork) {
    test_support::init_engine();
    std::unique_ptr<eval::EvalCaches> caches(new eval::EvalCaches());
    struct Case {
        const char* fen;
        int bucket; // of eight
    };
    const Case cases[] = {
        {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 7},
        {"r2q1rk1/pp3ppp/2n5/3p4/3P4/2P2N2/P4PPP/R2Q1RK1 b - - 0 1", 5},
        {"8/5k2/8/3P4/8/2K5/8/8 b - - 0 1", 0},
    };
    const auto first = random_network(31, 40), second = random_network(32, 40);
    const auto wide = random_network(33, 40, 512, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        board::Position p;
        ASSERT_EQ(board::read_fen(p, c.fen), nullptr);
        p.psq = eval::compute_psq(p);
        p.phase = eval::compute_phase(p);
        auto expected = [&](const eval::Network& net) {
            eval::Accumulator a;
            eval::refresh_accumulator(net, p, a);
            const int us = board::side_to_move(p), b = net.buckets == 1 ? 0 : c.bucket;
            int cp =
                eval::output_cp(net, b,
                                eval::output_sum_plain(net, b, eval::perspective(a, us, net.hidden),
                                                       eval::perspective(a, us ^ 1, net.hidden)));
            return std::clamp(cp, -eval::NETWORK_SCORE_LIMIT, eval::NETWORK_SCORE_LIMIT);
        };
        ASSERT_NE(expected(*first), expected(*second));
        ASSERT_NE(expected(*second), expected(*wide));

        eval::use_network(*caches, false);
        const int classic = eval::evaluate(p, *caches);
        eval::install_network(*first);
        eval::use_network(*caches, true);
        EXPECT_EQ(eval::evaluate(p, *caches), expected(*first));
        eval::install_network(*second);
        EXPECT_EQ(eval::evaluate(p, *caches), expected(*second));
        eval::install_network(*wide);
        EXPECT_EQ(eval::evaluate(p, *caches), expected(*wide));
        eval::use_network(*caches, false);
        EXPECT_EQ(eval::evaluate(p, *caches), classic);
        eval::use_network(*caches, true);
        EXPECT_EQ(eval::evaluate(p, *caches), expected(*wide));
        eval::install_network(*first);
        EXPECT_EQ(eval::evaluate(p, *caches), expected(*first));
    }
}

} // namespace
