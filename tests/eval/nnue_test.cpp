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

// A well-formed file: pseudo-random weights, a few fixed values where the
// reader's byte order shows, and the header the format asks for.
Bytes good_file() {
    Bytes b(eval::NET_FILE_BYTES, 0);
    memcpy(b.data(), "ORLONNUE", 8);
    const uint32_t fields[] = {1, 768, 256, 1, 255, 64, 400};
    for (int i = 0; i < 7; ++i) put32(b, 8 + 4 * i, fields[i]);
    memcpy(b.data() + 36, "test-net", 8);
    put32(b, 68, eval::NET_PAYLOAD_BYTES);
    std::mt19937 rng(7);
    for (size_t i = eval::NET_HEADER_BYTES; i < b.size(); ++i) b[i] = uint8_t(rng());
    b[80] = 0xFE; // ft_w[0][0] = -2
    b[81] = 0xFF;
    put32(b, b.size() - 4, 0x12345678u); // out_b
    put32(b, 72, eval::fnv1a(b.data() + 80, eval::NET_PAYLOAD_BYTES));
    return b;
}

struct BadFile {
    const char* name;
    void (*spoil)(Bytes&);
    const char* reason; // a part of the reason given
};

const BadFile bad_files[] = {
    {"empty", [](Bytes& b) { b.clear(); }, "truncated: 0 bytes"},
    {"half_header", [](Bytes& b) { b.resize(40); }, "truncated: 40 bytes"},
    {"truncated_payload", [](Bytes& b) { b.resize(b.size() - 100); }, "truncated: 394736 bytes"},
    {"byte_after_payload", [](Bytes& b) { b.push_back(0); }, "bytes after the payload"},
    {"wrong_magic", [](Bytes& b) { b[7] = 'F'; }, "no ORLONNUE magic"},
    {"version_2", [](Bytes& b) { put32(b, 8, 2); }, "format version 2"},
    {"769_inputs", [](Bytes& b) { put32(b, 12, 769); }, "architecture 769 inputs, 256 hidden"},
    {"512_hidden", [](Bytes& b) { put32(b, 16, 512); }, "architecture 768 inputs, 512 hidden"},
    {"clipped_relu", [](Bytes& b) { put32(b, 20, 2); }, "activation 2"},
    {"qa_127", [](Bytes& b) { put32(b, 24, 127); }, "quantisation QA 127"},
    {"scale_300", [](Bytes& b) { put32(b, 32, 300); }, "SCALE 300"},
    {"payload_field", [](Bytes& b) { put32(b, 68, 394757); }, "payload size 394757"},
    {"flipped_weight", [](Bytes& b) { b[1000] ^= 1; }, "checksum"},
    {"flipped_checksum", [](Bytes& b) { b[75] ^= 0x80; }, "checksum"},
    {"random_bytes",
     [](Bytes& b) {
         std::mt19937 rng(3);
         for (unsigned char& c : b) c = uint8_t(rng());
     },
     "no ORLONNUE magic"},
};

class NetworkFile : public ::testing::TestWithParam<BadFile> {};

TEST(NetworkFile, AGoodFileLoadsWithItsValues) {
    const Bytes b = good_file();
    std::unique_ptr<eval::Network> n(new eval::Network);
    char why[160] = "";
    ASSERT_TRUE(eval::read_network(b.data(), b.size(), *n, why, sizeof why)) << why;
    EXPECT_STREQ(n->name, "test-net");
    EXPECT_EQ(n->ft_w[0][0], -2);
    EXPECT_EQ(n->ft_w[0][1], int16_t(b[82] | b[83] << 8));
    EXPECT_EQ(n->ft_b[0], int16_t(b[80 + 393216] | b[80 + 393217] << 8));
    EXPECT_EQ(n->out_w[511], int16_t(b[b.size() - 6] | b[b.size() - 5] << 8));
    EXPECT_EQ(n->out_b, 0x12345678);

    // The same bytes from a file, and a name that would break an info line.
    Bytes odd = b;
    odd[37] = '\n';
    std::string path = ::testing::TempDir() + "nnue_good.nnue";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(odd.data()), std::streamsize(odd.size()));
    std::unique_ptr<eval::Network> f(new eval::Network);
    ASSERT_TRUE(eval::read_network_file(path.c_str(), *f, why, sizeof why)) << why;
    unlink(path.c_str());
    EXPECT_STREQ(f->name, "t?st-net");
    EXPECT_EQ(memcmp(f->ft_w, n->ft_w, sizeof n->ft_w), 0);
    EXPECT_EQ(f->out_b, n->out_b);
}

TEST(NetworkFile, TheBuiltInNetworkLoads) {
    std::unique_ptr<eval::Network> n(new eval::Network);
    char why[160] = "";
    EXPECT_TRUE(eval::read_builtin_network(*n, why, sizeof why)) << why;
    EXPECT_NE(n->name[0], '\0');
    EXPECT_TRUE(eval::read_network_named("<Built-In>", *n, why, sizeof why)) << why;
}

TEST_P(NetworkFile, ABadFileIsRefusedWithItsReason) {
    Bytes b = good_file();
    GetParam().spoil(b);
    std::unique_ptr<eval::Network> n(new eval::Network);
    n->out_b = 99;
    char why[160] = "";
    EXPECT_FALSE(eval::read_network(b.data(), b.size(), *n, why, sizeof why));
    EXPECT_NE(strstr(why, GetParam().reason), nullptr) << why;
    EXPECT_EQ(n->out_b, 99) << "a refused file must leave the record alone";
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
std::unique_ptr<eval::Network> random_network(uint32_t seed, int range = 32768) {
    std::unique_ptr<eval::Network> n(new eval::Network);
    std::mt19937 rng(seed);
    auto draw = [&] { return int16_t(int(rng() % (2 * range)) - range); };
    for (auto& row : n->ft_w)
        for (int16_t& w : row) w = draw();
    for (int16_t& w : n->ft_b) w = draw();
    for (int16_t& w : n->out_w) w = draw();
    n->out_b = range == 32768 ? int32_t(rng()) : 0;
    return n;
}

bool same(const eval::Accumulator& a, const eval::Accumulator& b) {
    return memcmp(a.v, b.v, sizeof a.v) == 0;
}

// What kinds of moves a walk played, so that the test shows it covered them.
struct Kinds {
    int castles = 0, en_passant = 0, promotions = 0, captures = 0, nulls = 0;
};

void count_kind(const board::Position& p, const board::Position& c, board::Move m, Kinds& k) {
    const int us = board::side_to_move(p), to = board::move_to(m);
    if (m == 0) {
        ++k.nulls;
        return;
    }
    if (c.mover == board::KING && c.pieces[us][board::ROOK] != p.pieces[us][board::ROOK])
        ++k.castles;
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

class NetworkAccumulators : public ::testing::Test {
  protected:
    void SetUp() override { test_support::init_engine(); }
};

// Long random games from the standard start and from other setups: after
// every move the stack's accumulators equal a refresh, with evaluations
// skipped now and then so that the lookup must start from further up.
TEST_F(NetworkAccumulators, IncrementalEqualsRefreshOverLongRandomGames) {
    const auto net = random_network(11);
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
                ASSERT_TRUE(same(eval::accumulator_for(*net, p, *stack), fresh))
                    << "start " << fen << ", game " << g << ", ply " << ply + 1;
                ++checked;
            }
        }
    EXPECT_GT(checked, 10000);
    EXPECT_GT(kinds.castles, 10);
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
        ASSERT_TRUE(same(eval::accumulator_for(net, p, stack), fresh)) << "depth " << depth;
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

TEST_F(NetworkAccumulators, IncrementalEqualsRefreshUpAndDownATree) {
    const auto net = random_network(12);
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

TEST(NetworkOutput, VectorPathGivesThePlainIntegers) {
    std::mt19937 rng(21);
    const int16_t extremes[] = {-32768, -1, 0, 1, 254, 255, 256, 32767};
    for (int round = 0; round < 40; ++round) {
        const auto net = random_network(100 + round);
        if (round % 4 == 1)
            for (int16_t& w : net->out_w) w = rng() % 2 ? 32767 : -32768;
        eval::Accumulator a;
        for (auto& side : a.v)
            for (int16_t& x : side)
                x = round % 2 ? extremes[rng() % 8] : int16_t(rng() % 600) - 150;
        const int32_t plain = eval::output_sum_plain(*net, a.v[0], a.v[1]);
        EXPECT_EQ(eval::output_sum(*net, a.v[0], a.v[1]), plain) << "round " << round;
        EXPECT_EQ(eval::output_sum(*net, a.v[1], a.v[0]),
                  eval::output_sum_plain(*net, a.v[1], a.v[0]));
    }
}

TEST(NetworkOutput, ScoreFollowsTheFormula) {
    // Every activation at QA: sum = 256 * 255 * (255 * 64) for the side to
    // move's half; out = sum / 255 + out_b; cp = out * 400 / (255 * 64).
    std::unique_ptr<eval::Network> n(new eval::Network{});
    for (int j = 0; j < 256; ++j) n->out_w[j] = 64;
    for (int j = 256; j < 512; ++j) n->out_w[j] = -1;
    eval::Accumulator a;
    for (int16_t& x : a.v[0]) x = 300;
    for (int16_t& x : a.v[1]) x = -5;
    const int32_t sum = eval::output_sum(*n, a.v[0], a.v[1]);
    EXPECT_EQ(sum, 256 * 255 * 255 * 64);
    n->out_b = -16320 * 3;
    EXPECT_EQ(eval::output_cp(*n, sum), (4177920 - 48960) * 400LL / 16320);
    EXPECT_EQ(eval::output_cp(*n, -7), -3 * 400 / 1); // -7 / 255 truncates to 0
}

// The score cache and the accumulators never hand one evaluator's or one
// network's results to another, whether or not anyone empties the caches.
TEST(NetworkSelection, CachesFollowTheEvaluatorAndTheNetwork) {
    test_support::init_engine();
    std::unique_ptr<eval::EvalCaches> caches(new eval::EvalCaches());
    board::Position p;
    board::read_fen(p, "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4");
    p.psq = eval::compute_psq(p);
    p.phase = eval::compute_phase(p);
    const auto first = random_network(31, 40), second = random_network(32, 40);
    auto expected = [&](const eval::Network& net) {
        eval::Accumulator a;
        eval::refresh_accumulator(net, p, a);
        int cp = eval::output_cp(net, eval::output_sum_plain(net, a.v[0], a.v[1]));
        return std::clamp(cp, -eval::NETWORK_SCORE_LIMIT, eval::NETWORK_SCORE_LIMIT);
    };
    ASSERT_NE(expected(*first), expected(*second));

    const int classic = eval::evaluate(p, *caches);
    eval::install_network(*first);
    eval::use_network(*caches, true);
    EXPECT_EQ(eval::evaluate(p, *caches), expected(*first));
    eval::install_network(*second);
    EXPECT_EQ(eval::evaluate(p, *caches), expected(*second));
    eval::use_network(*caches, false);
    EXPECT_EQ(eval::evaluate(p, *caches), classic);
    eval::use_network(*caches, true);
    EXPECT_EQ(eval::evaluate(p, *caches), expected(*second));
}

} // namespace
