// The UCI interpreter, fed through the test text and read back from standard
// output.  Searches are not started here: `go` itself belongs with the search.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "board/general/tables.h"
#include "board/keys.h"
#include "board/move.h"
#include "board/position.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "eval/endgame.h"
#include "eval/params.h"
#include "search/driver.h"
#include "search/signals.h"
#include "search/tablebase.h"
#include "search/tt.h"
#include "shell/input.h"
#include "shell/report.h"
#include "shell/search_thread.h"
#include "shell/uci.h"
#include "shell/uci_run.h"
#include "support/capture.h"
#include "support/engine.h"

namespace {

// Castling prints as a dash here although the right exists: the Chess960 test below castles from
// this very start. Comparing FEN text therefore checks the men and the side to move, but says
// nothing about castling rights.
const char* const start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -";

using shell_test::run;

// Reads the record at game_ply, the one reached by the last move played, so it shows the outcome
// of a position line rather than its starting point. It goes straight to the shell's game array,
// which lets a test check the state apart from what the interpreter printed.
std::string game_fen() {
    char out[128];
    board::write_fen(shell::game[shell::game_ply], out);
    return out;
}

// The interpreter keeps its state in globals that outlive a test, so the fixture clears those that
// decide how a command is treated: the game, the running search and pondering. Options such as the
// hash size, Move Overhead or UCI_Chess960 are not reset here; a test that changes one has to put
// it back itself where later tests depend on it.
class Uci : public ::testing::Test {
  protected:
    // GoogleTest calls this once per suite, and the suites Uci, Personality and UciDeathTest share
    // it, so init_engine must bear being called again in the same process.
    static void SetUpTestSuite() { test_support::init_engine(); }
    void SetUp() override {
        // With this flag at 0 the next isready or refused position line sets up the start
        // position, so a test does not inherit the game of the one before it.
        shell::game_set_up = 0;
        shell::game_ply = 0;
        shell::searching = 0;
        search::signals.pondering = 0;
    }
};

// The values fit a 32-bit hash that starts at 5381 and, for each byte, multiplies by 33 and adds
// the byte: "go" gives (5381*33 + 103)*33 + 111 = 5863419 = 0x005977fb. In the last row the byte
// 0xe9 has to count as -23; taken as 233, it would make the result 279040 larger. The hash must
// therefore not depend on whether plain char is signed on the platform. No engine set-up is
// needed, hence no fixture.
TEST(CommandHash, KnownWordsAndSignedBytes) {
    const struct {
        const char* word;
        uint32_t hash;
    } cases[] = {
        {"go", 0x005977fb},        {"ucinewgame", 0x0964e38a}, {"uci", 0x0b88b1c6},
        {"position", 0x4cef7aba},  {"ponderhit", 0x5d4738f2},  {"setoption", 0x687891ea},
        {"quit", 0x7c9d0608},      {"stop", 0x7c9e1b4b},       {"isready", 0xaaebbe96},
        {"\xe9t\xe9", 0x0b865feb}, // bytes above 127 count as negative
    };
    for (const auto& c : cases) EXPECT_EQ(shell::command_hash(c.word), c.hash) << c.word;
}

TEST_F(Uci, IdentifiesWithTheDefaultHashSize) {
    // The whole answer is compared as one string, so the order of the options, their spelling and
    // their bounds are all fixed here. Adding an option or changing a default means changing this
    // block too.
    const std::string block = "id name Orlo32 1.3.2 KZ\n"
                              "id author Vantorel\n"
                              "option name Ponder type check default true\n"
                              "option name Hash type spin default 32 min 0 max 4096\n"
                              "option name personalityFile type string default <empty>\n"
                              "option name Move Overhead type spin default 10 min 0 max 5000\n"
                              "option name Threads type spin default 1 min 1 max 256\n"
                              "option name MultiPV type spin default 1 min 1 max 256\n"
                              "option name Clear Hash type button\n"
                              "option name OwnBook type check default false\n"
                              "option name BookFile type string default orlo.book\n"
                              "option name BookVariety type spin default 0 min 0 max 1000\n"
                              "option name SyzygyPath type string default <empty>\n"
                              "option name SyzygyProbeDepth type spin default 1 min 1 max 100\n"
                              "option name Syzygy50MoveRule type check default true\n"
                              "option name UCI_Chess960 type check default false\n"
                              "option name Search type combo default modern var classic var "
                              "modern\n"
                              "option name Use NNUE type check default true\n"
                              "option name EvalFile type string default <built-in>\n"
                              "option name UCI_ShowWDL type check default false\n"
                              "option name UCI_LimitStrength type check default false\n"
                              "option name UCI_Elo type spin default 1500 min 1350 max 2600\n"
                              "option name Random Seed type spin default 0 min 0 max 2147483647\n"
                              "uciok\n";
    EXPECT_EQ(run("uci\n"), block);
    // The listing gives fixed defaults, not current values: after Hash is set to 2 MB the block
    // still says default 32. The reply to setoption comes first because the lines are carried out
    // in order.
    EXPECT_EQ(run("setoption name Hash value 2\nuci\n"), "info string Hash set to 2 MB\n" + block);
}

TEST_F(Uci, UnknownWordsEchoOnStandardErrorAndQuietCommandsSayNothing) {
    std::string out;
    // The two captures are nested: run collects standard output inside the block while the outer
    // call collects standard error, so one pass shows which stream each text went to.
    std::string err = test_support::capture_stderr([&] { out = run("debug on\nGo\n"); });
    EXPECT_EQ(out, "");
    // Command words are case-sensitive, so "Go" is unknown. Its hash is that of "go" less 32*33 =
    // 1056, the distance between the two first letters carried through one multiplication:
    // 0x5977fb - 0x420 = 0x5973db. Just the first word of a line is echoed; the "on" after debug
    // is dropped.
    EXPECT_EQ(err, "UCI_debug      =  0x00f49a52c,\nUCI_Go         =  0x0005973db,\n");

    // Both signals start at the opposite of what is expected, so the checks below fail if
    // ponderhit or stop does nothing.
    search::signals.pondering = 1;
    search::signals.stop = 0;
    // An empty line and one of blanks, a tab and a carriage return must pass silently, without
    // being echoed as unknown words.
    EXPECT_EQ(run("ucinewgame\nponderhit\n\n \t \r\nstop\n"), "");
    EXPECT_EQ(search::signals.pondering, 0);
    EXPECT_EQ(search::signals.stop, 1);
}

TEST_F(Uci, IsreadySetsUpTheStartOnlyWhenNoGameExists) {
    EXPECT_EQ(run("isready\n"), "readyok\n");
    // The fixture left no game, so this one was made by isready itself.
    EXPECT_EQ(game_fen(), start_fen);
    EXPECT_EQ(run("position fen 7k/8/8/8/8/8/8/K7 w - -\nisready\n"),
              "info string fen = 7k/8/8/8/8/8/8/K7 w - -\nreadyok\n");
    // The two-king position differs from the start position, so a second set-up by isready would
    // show here.
    EXPECT_EQ(game_fen(), "7k/8/8/8/8/8/8/K7 w - -");
}

TEST_F(Uci, PositionSetsUpTheGameAndPlaysItsMoves) {
    // The fen column is the position after the moves, which is what the reply prints. The rows
    // also show that moves may be in capitals, that "moves" may have nothing after it, that the
    // FEN fields after the side to move may be missing, and that the clocks are left out of the
    // reply. The last row needs the en passant square: d4e3 is a legal capture just because the
    // FEN names e3.
    const struct {
        const char* line;
        const char* fen;
        int ply;
    } cases[] = {
        {"position startpos moves e2e4 e7e5",
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w - -", 2},
        {"position startpos moves E2E4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b - -", 1},
        {"position startpos moves", start_fen, 0},
        {"position fen 8/8/8/8/8/8/8/K6k w - - 12 40", "8/8/8/8/8/8/8/K6k w - -", 0},
        {"position fen 8/8/8/8/8/8/8/K6k b moves h1g1", "8/8/8/8/8/8/8/K5k1 w - -", 1},
        {"position fen rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1 moves d4e3",
         "rnbqkbnr/ppp1pppp/8/8/8/4p3/PPPP1PPP/RNBQKBNR w - -", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(std::string(c.line) + "\n"), std::string("info string fen = ") + c.fen + "\n")
            << c.line;
        // The ply counts the moves played from the given position, not the move number of the FEN:
        // "12 40" with no moves still gives 0.
        EXPECT_EQ(shell::game_ply, c.ply) << c.line;
        EXPECT_EQ(shell::game_set_up, 1);
    }
    // Every record of the game links back to the one it was made from.
    run("position startpos moves g1f3 g8f6 f3g1\n");
    // The links are addresses of neighbours in the same array, so a record that is copied or moved
    // elsewhere would still point into the old place. The knight moves give three records to check
    // beyond the first.
    for (int i = 1; i <= shell::game_ply; ++i) EXPECT_EQ(shell::game[i].prev, &shell::game[i - 1]);
    EXPECT_EQ(shell::game[0].prev, nullptr);
    // The half-move clock of the FEN reaches the game, and its moves carry it on.
    run("position fen 8/8/8/8/8/8/8/K6k w - - 12 40 moves a1b1\n");
    // The move a1b1 is neither a capture nor a pawn move, so the clock goes from 12 to 13 instead
    // of back to 0.
    EXPECT_EQ(shell::game[0].halfmove, 12);
    EXPECT_EQ(shell::game[1].halfmove, 13);
}

// A line that cannot be carried out as a whole changes nothing: the game stays
// as it was, an info string says what was wrong, and the engine goes on serving.
TEST_F(Uci, MalformedPositionLinesAreRefusedAndTheGameKept) {
    // The reply names the fault and, after a colon, the words at fault, if there are some. Moves
    // are counted from 1: in "e2e4 e7e5 zz99 d2d4" the third is the bad one, and the d2d4 behind
    // it is not reported. A move that the piece cannot make and one that exposes its own king get
    // different messages.
    const struct {
        const char* line;
        const char* refusal;
    } cases[] = {
        {"position", "(startpos or fen must follow position)"},
        {"position foo", "(startpos or fen must follow position): foo"},
        {"position frn 8/8/8/8/8/8/8/K6k w - -", "(startpos or fen must follow position): frn"},
        {"position fen", "(no FEN after fen)"},
        {"position fen moves e2e4", "(no FEN after fen)"},
        {"position fen 8/8/8/8/8/8/8/K6k B - -",
         "(the side to move is neither w nor b): 8/8/8/8/8/8/8/K6k B - -"},
        {"position fen 8/8/8/8/8/8/8/K6k",
         "(the side to move is neither w nor b): 8/8/8/8/8/8/8/K6k"},
        {"position startpos e2e4", "(only moves may follow the position): e2e4"},
        {"position fen 8/8/8/8/8/8/8/K6k w - - 0 1 x moves a1a2",
         "(only moves may follow the position): x"},
        {"position startpos moves e2e4 e7e5 zz99 d2d4", "(move 3, zz99: no such move here)"},
        {"position startpos moves e2e4 e2e4", "(move 2, e2e4: no such move here)"},
        // f7 is pinned against the king by the queen on h5.
        {"position startpos moves e2e4 e7e5 d1h5 f7f6 g1f3",
         "(move 4, f7f6: it leaves the king attacked)"},
        {"position fen 4k3/8/8/8/8/8/3r4/4K3 w - - moves e1e2",
         "(move 1, e1e2: it leaves the king attacked)"},
    };
    const char* const kept = "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b - -";
    for (const auto& c : cases) {
        // The game is set up afresh for each row, so a row that damages it cannot spoil the next.
        // One move is played so that the game differs from the start position, to which a careless
        // refusal might fall back.
        EXPECT_EQ(run("position startpos moves d2d4\n"),
                  std::string("info string fen = ") + kept + "\n");
        // The isready in the same input proves that the interpreter carries on after the refusal;
        // as a game exists, it leaves that game alone.
        EXPECT_EQ(run(std::string(c.line) + "\nisready\n"),
                  std::string("info string position refused ") + c.refusal + "\nreadyok\n")
            << c.line;
        // Some rows hold valid moves before the bad one. With "e2e4 e7e5 zz99" a half-finished
        // line would leave ply 2, so ply 1 shows that nothing of the refused line stayed.
        EXPECT_EQ(shell::game_ply, 1) << c.line;
        EXPECT_EQ(game_fen(), kept) << c.line;
        // The link is checked as well because a line tried out in place could leave the right FEN
        // but a wrong chain between the records.
        EXPECT_EQ(shell::game[1].prev, &shell::game[0]) << c.line;
    }
    // With no game before it, a refused line leaves the start position.
    shell::game_set_up = 0;
    // A leftover ply while no game exists: the refusal has to set it back to 0 along with the
    // board, or the current record would be one that the new game has not filled.
    shell::game_ply = 5;
    EXPECT_EQ(run("position foo\n"),
              "info string position refused (startpos or fen must follow position): foo\n");
    EXPECT_EQ(shell::game_set_up, 1);
    EXPECT_EQ(shell::game_ply, 0);
    EXPECT_EQ(game_fen(), start_fen);
}

TEST_F(Uci, GameHoldsAtMost1023Moves) {
    // Four knight moves bring both sides back to the same position, so the line can be made as
    // long as needed with legal moves. The game must accept them although the position keeps
    // recurring.
    const char* cycle[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::string line = "position startpos moves";
    // 1030 moves are seven more than fit, yet one refusal is expected, for the first move that
    // finds no room.
    for (int i = 0; i < 1030; ++i) line += std::string(" ") + cycle[i % 4];
    std::string out = run(line + "\n");
    EXPECT_EQ(shell::game_ply, 1023);
    // The refused move is the one at index 1023, and 1023 % 4 = 3 picks f6g8. The last one played
    // is index 1022, which is f3g1: White's knight is home, Black's still stands on f6 and Black
    // is to move, as the FEN says. Unlike a malformed line, an overlong one keeps the moves that
    // fit.
    EXPECT_EQ(out, std::string("info string move ") + cycle[1023 % 4] +
                       " refused: the game holds 1023 moves at most\n"
                       "info string fen = rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b - -\n");
}

TEST_F(Uci, UnplayablePositionsAreRefusedAndTheGameKept) {
    // In the two king-capture rows the side to move already attacks the enemy king, as the rook on
    // e1 does the king on e8. The men are counted with promotions in mind, not just up to sixteen:
    // eleven knights need nine promotions and a side has eight pawns, so that row is refused with
    // only twelve black men on the board.
    const struct {
        const char* fen;
        const char* fault;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/K3K3 w - -", "white must have exactly one king"},
        {"8/8/8/8/8/8/8/4K3 w - -", "black must have exactly one king"},
        {"4kk2/8/8/8/8/8/8/4K3 b - -", "black must have exactly one king"},
        {"P3k3/8/8/8/8/8/8/4K3 w - -", "pawn on the first or last rank"},
        {"4k3/8/8/8/8/8/8/p3K3 b - -", "pawn on the first or last rank"},
        {"4k3/8/8/8/8/8/8/4R1K1 w - -", "the side to move can capture the king"},
        {"4k3/8/8/8/8/3n4/8/4K3 b - -", "the side to move can capture the king"},
        {"4k3/8/8/8/8/PPPPPPPP/PPPPPPPP/4K3 w - -", "more men than a game can have"},
        {"4k3/8/8/8/8/P7/PPPPPPPP/QQ2K3 w - -", "more men than a game can have"},
        {"nnnnknnn/nnnn4/8/8/8/8/8/4K3 b - -", "more men than a game can have"},
    };
    run("position startpos moves e2e4\n");
    for (const auto& c : cases) {
        // Moves are appended to the line, yet the refusal quotes the FEN alone: the position is
        // judged before a move is tried, so the fault named is that of the position and not of
        // e1e2.
        EXPECT_EQ(run(std::string("position fen ") + c.fen + " moves e1e2\n"),
                  std::string("info string position refused (") + c.fault + "): " + c.fen + "\n");
        EXPECT_EQ(shell::game_ply, 1);
        EXPECT_EQ(game_fen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b - -");
    }
    // The most a side can have: eight pawns promoted, or all pawns at home.
    for (const char* fen :
         {"qqqqkqqq/qq6/8/8/8/8/8/4K3 w - -", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -"})
        EXPECT_EQ(run(std::string("position fen ") + fen + "\n"),
                  std::string("info string fen = ") + fen + "\n");

    // With no game before it, a refused position leaves the start position.
    shell::game_set_up = 0;
    // The stale ply must be cleared here too, since an unplayable position is turned down for
    // other reasons than a malformed line.
    shell::game_ply = 7;
    run("position fen 8/8/8/8/8/8/8/8 w - -\n");
    EXPECT_EQ(shell::game_set_up, 1);
    EXPECT_EQ(shell::game_ply, 0);
    EXPECT_EQ(game_fen(), start_fen);
}

TEST_F(Uci, SetOptionRepliesPerOption) {
    // The rows run in order on the same engine, and the checks after the loop rely on the last
    // value of each option. Names are matched without regard to case, and the value may come
    // before the name. Numbers outside the range are clamped, not refused: MultiPV 300 becomes
    // 256, and Move Overhead -5 becomes 0. A check option is on just when the whole value reads
    // true in whatever case, so "true really" turns it off.
    const struct {
        const char* line;
        const char* reply;
    } cases[] = {
        {"setoption name Ponder value false", "info string Ponder off\n"},
        {"setoption name Ponder value TRUE", "info string Ponder on\n"},
        {"setoption name Ponder value true really", "info string Ponder off\n"},
        {"setoption name UCI_AnalyseMode value true",
         "info string uci_analysemode not recognized\n"},
        {"setoption name Clear Hash", "info string hash table cleared\n"},
        {"setoption name Clear Table", "info string clear table not recognized\n"},
        {"setoption name MultiPV value 0", "info string MultiPV 1\n"},
        {"setoption name multipv value 300", "info string MultiPV 256\n"},
        {"setoption name MultiPV value 1", "info string MultiPV 1\n"},
        {"setoption name Hash value 0",
         "info string Hash set to 0: searching without a hash table\n"},
        {"setoption value 3 name HASH", "info string Hash set to 3 MB\n"},
        {"setoption name Hash value -4",
         "info string Hash set to 0: searching without a hash table\n"},
        {"setoption name Move Overhead value 30", "info string Move Overhead set to 30 ms\n"},
        {"setoption name move overhead value -5", "info string Move Overhead set to 0 ms\n"},
        {"setoption name Move Overhead value 99999", "info string Move Overhead set to 5000 ms\n"},
        {"setoption name Move Overhead value 25", "info string Move Overhead set to 25 ms\n"},
        {"setoption name Hash value 1", "info string Hash set to 1 MB\n"},
        {"setoption name UCI_Chess960 value true", "info string UCI_Chess960 on\n"},
        {"setoption name uci_chess960 value false", "info string UCI_Chess960 off\n"},
        {"setoption name Search value modern", "info string Search modern\n"},
        {"setoption name Search value fancy",
         "info string Search refused (not one of classic modern): fancy\n"},
        {"setoption name search value CLASSIC", "info string Search classic\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(run(std::string(c.line) + "\n"), c.reply) << c.line;
    // The last Hash row asked for 1 MB, after rows that had set the size to 0.
    EXPECT_EQ(shell::hash_size, 1);
    EXPECT_EQ(shell::move_overhead_ms, 25);
    // A table must exist again at this point: Hash 0 had removed it earlier in the loop and a
    // later row brought it back.
    EXPECT_NE(search::tt.data, nullptr);
    // A negative size counts as 0, which leaves the data pointer null. Code that reads the table
    // has to allow for that, as searching without one is a permitted setting.
    run("setoption name Hash value -4\n");
    EXPECT_EQ(search::tt.data, nullptr);
    EXPECT_EQ(shell::hash_size, 0);
    run("setoption name Ponder value false\n");
    EXPECT_EQ(shell::ponder_option, 0);
    // The fixture does not reset this option, so the value 25 would otherwise reach later tests.
    shell::move_overhead_ms = shell::DEFAULT_MOVE_OVERHEAD_MS;
}

// Under a running search (the flag alone here), the options that change what
// it reads answer in one form and wait, each with the last value sent, and
// the others apply at once; once it has answered they are applied in the
// order of the listing with their usual replies, and a ucinewgame after them.
TEST_F(Uci, OptionsThatTheSearchReadsWaitForItsAnswer) {
    // Earlier tests leave different table sizes behind, so the size is noted instead of assumed.
    const int hash_before = shell::hash_size;
    // Hash is sent twice, 2 and then 3, and Threads comes before both, so that the output after
    // the search can show which value wins and in which order the options are applied. The waiting
    // reply does not repeat the value; 500 for SyzygyProbeDepth is accepted for now and clamped
    // later.
    const struct {
        const char* line;
        const char* reply;
    } under_search[] = {
        {"setoption name Threads value 2",
         "info string Threads will be set once the search has answered\n"},
        {"setoption name Hash value 2",
         "info string Hash will be set once the search has answered\n"},
        {"setoption name hash value 3",
         "info string Hash will be set once the search has answered\n"},
        {"setoption name Clear Hash",
         "info string Clear Hash will be set once the search has answered\n"},
        {"setoption name UCI_Chess960 value true",
         "info string UCI_Chess960 will be set once the search has answered\n"},
        {"setoption name SyzygyProbeDepth value 500",
         "info string SyzygyProbeDepth will be set once the search has answered\n"},
        {"setoption name Syzygy50MoveRule value false",
         "info string Syzygy50MoveRule will be set once the search has answered\n"},
        {"setoption name Move Overhead value 40", "info string Move Overhead set to 40 ms\n"},
        {"setoption name MultiPV value 3", "info string MultiPV 3\n"},
        {"setoption name BookVariety value 7", "info string BookVariety 7 cp\n"},
        {"setoption name Ponder value false", "info string Ponder off\n"},
        {"ucinewgame", ""},
    };
    // Cleared so that the ucinewgame at the end of the table leaves a visible trace: the flag must
    // stay 0 while the search runs and become 1 when the waiting work is done.
    shell::engine_worker().first_search = 0;
    shell::searching = 1;
    for (const auto& c : under_search)
        EXPECT_EQ(run(std::string(c.line) + "\n"), c.reply) << c.line;
    // From here to the first_search check, each waiting option must still have its old value,
    // since a reply that promises to wait does not prove that the setting was left alone.
    EXPECT_EQ(shell::hash_size, hash_before);
    EXPECT_EQ(shell::threads(), 1);
    EXPECT_EQ(shell::chess960_option, 0);
    EXPECT_EQ(search::tables.probe_depth, 1);
    EXPECT_TRUE(search::tables.rule50);
    EXPECT_EQ(shell::engine_worker().first_search, 0);
    // This one did not wait, so it already holds the new value while the flag is still up.
    EXPECT_EQ(shell::move_overhead_ms, 40);

    // The flag is still 1 during this call, so the function must carry the options out itself;
    // sending them back through the check for a running search would put them off again.
    std::string applied = test_support::capture_stdout([] { shell::apply_deferred_options(); });
    shell::searching = 0;
    // Hash appears once, with 3, because the later value replaced the earlier one. It precedes
    // Threads although it was sent after it: the order is that of the uci listing. The probe depth
    // of 500 is cut to 100 here.
    EXPECT_EQ(applied, "info string Hash set to 3 MB\n"
                       "info string Threads 2\n"
                       "info string hash table cleared\n"
                       "info string SyzygyProbeDepth 100\n"
                       "info string Syzygy50MoveRule false\n"
                       "info string UCI_Chess960 on\n");
    EXPECT_EQ(shell::hash_size, 3);
    EXPECT_EQ(shell::threads(), 2);
    // The ucinewgame was held back as well and prints nothing, so this flag is the sign that it
    // took effect.
    EXPECT_EQ(shell::engine_worker().first_search, 1);
    // Nothing waits any more.
    EXPECT_EQ(test_support::capture_stdout([] { shell::apply_deferred_options(); }), "");

    // Puts back the options the fixture does not reset. The searching flag went back to 0 above,
    // otherwise these lines would merely be queued.
    run("setoption name Threads value 1\nsetoption name UCI_Chess960 value false\n"
        "setoption name SyzygyProbeDepth value 1\nsetoption name Syzygy50MoveRule value true\n"
        "setoption name MultiPV value 1\nsetoption name BookVariety value 0\n"
        "setoption name Ponder value true\n");
    shell::move_overhead_ms = shell::DEFAULT_MOVE_OVERHEAD_MS;
}

// Under UCI_Chess960 a FEN may set up any start setup, and castling is the
// king taking its own rook, in and out; without it, positions and castling
// text are the standard ones.
TEST_F(Uci, Chess960SetupsAndCastlingText) {
    // The kings stand on g1 and g8, the rooks on the b and h files, and the letters HBhb name the
    // files of the rooks that may castle. King and rook are neighbours on the king's side, so g1h1
    // can be told from an ordinary king move only as the king taking its own rook. It ends with
    // the king on g1 and the rook on f1.
    const char* const any_setup = "position fen 1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w HBhb - 0 1";
    // Six half-moves that clear f1 and g1, so White may castle next; that is why the refusals
    // speak of move 7.
    const char* const italian = "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6";
    const struct {
        bool option;
        std::string line;
        const char* reply;
    } cases[] = {
        {true, std::string(any_setup) + " moves g1h1 g8b8",
         "info string fen = 2kr3r/pppppppp/8/8/8/8/PPPPPPPP/1R3RK1 w - -\n"},
        {true, std::string(italian) + " e1h1",
         "info string fen = r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b - -\n"},
        {true, std::string(italian) + " e1g1",
         "info string position refused (move 7, e1g1: no such move here)\n"},
        {false, std::string(italian) + " e1g1",
         "info string fen = r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b - -\n"},
        {false, std::string(italian) + " e1h1",
         "info string position refused (move 7, e1h1: no such move here)\n"},
        // Without the option the file letters grant nothing.
        {false, std::string(any_setup) + " moves g1h1",
         "info string position refused (move 1, g1h1: no such move here)\n"},
    };
    for (const auto& c : cases) {
        // Set directly instead of through setoption, so that the output holds nothing but the
        // reply to the position line.
        shell::chess960_option = c.option;
        EXPECT_EQ(run(c.line + "\n"), c.reply) << c.line;
    }

    // The answer writes castling in the form in force.
    search::SearchResult r{};
    // Squares count from a1 = 0 along the ranks: 4 is e1, 6 is g1, 60 is e8 and 58 is c8. The code
    // holds where the king lands, not where the rook stands, so the Chess960 form e1h1 has to be
    // worked out when the answer is written.
    r.best = board::make_code(4, 6, board::MT_CASTLE);
    r.ponder = board::make_code(60, 58, board::MT_CASTLE);
    const struct {
        bool option;
        const char* line;
        const char* answer;
    } answers[] = {
        {false, "position startpos", "bestmove e1g1 ponder e8c8\n"},
        {true, "position startpos", "bestmove e1h1 ponder e8a8\n"},
    };
    for (const auto& a : answers) {
        shell::chess960_option = a.option;
        // The position is set up before printing because the same two codes are to be written in
        // both forms for the game in force.
        run(std::string(a.line) + "\n");
        EXPECT_EQ(test_support::capture_stdout([&] { shell::print_answer(r, false); }), a.answer);
    }
    shell::chess960_option = 1;
    run(std::string(any_setup) + "\n");
    // In this setup the king already stands on g1, its castling target, so a code from 6 to 6
    // would show no movement. The code names 7, the rook's square h1, and the text must come out
    // as g1h1.
    r.best = board::make_code(6, 7, board::MT_CASTLE);
    // A ponder move of 0 means there is none, and the answer then ends after the best move.
    r.ponder = 0;
    EXPECT_EQ(test_support::capture_stdout([&] { shell::print_answer(r, false); }),
              "bestmove g1h1\n");
    // The fixture leaves this option alone; left on, it would make later games read and write
    // castling in the other form.
    shell::chess960_option = 0;
}

// Adds a private temporary directory to the interpreter fixture and restores the evaluation
// weights afterwards, because loading a personality file changes globals that later tests would
// read.
class Personality : public Uci {
  protected:
    void SetUp() override {
        Uci::SetUp();
        // mkdtemp writes the final name over the X letters in dir, so dir must be a writable
        // array. A failure here skips the test body, but TearDown still runs.
        ASSERT_NE(mkdtemp(dir), nullptr);
    }
    void TearDown() override {
        // The tables are built from the weights, so the defaults have to be back in place before
        // the rebuild.
        eval::set_default_params();
        eval::build_eval_tables();
        // rmdir removes only an empty directory, so the contents go first. Each test makes just
        // one of the two entries; the call for the other fails and its result is ignored.
        unlink(path("Strong Pawns.txt").c_str());
        rmdir(path("sub").c_str());
        rmdir(dir);
    }
    std::string path(const char* name) { return std::string(dir) + "/" + name; }
    // The template takes 23 characters and the closing zero, which fits in 32. Each test gets a
    // new fixture object, so the X letters are back each time.
    char dir[32] = "/tmp/OrloWeights.XXXXXX";
};

TEST_F(Personality, PathKeepsItsCaseAndBlanks) {
    // The capitals and the blank in the name are the point of the test: a value that was folded to
    // lower case or cut at the first blank would name a file that does not exist.
    std::string file = path("Strong Pawns.txt");
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("pval 900 1200\n", f);
    // Closing flushes the buffered text; without it the engine could read an empty file.
    fclose(f);

    // The network plays by default: the file is loaded and said to wait for
    // the 43-weight evaluation; with that evaluation on, it plays at once.
    EXPECT_EQ(run("setoption name personalityFile value " + file + "\n"),
              "info string personality file " + file +
                  " loaded: it takes effect with Use NNUE false (the network plays now)\n");
    EXPECT_EQ(eval::params[eval::P_PVAL], eval::pack(900, 1200));
    // The file names pval alone. A weight it does not mention reads as 0 after the load, so a
    // personality file has to list each weight it wants to keep.
    EXPECT_EQ(eval::params[eval::P_NVAL], eval::pack(0, 0));
    // Switching the network off first changes the reply to the short form, as the loaded weights
    // then count at once. The two commands are sent in one input and answered in order.
    EXPECT_EQ(run("setoption name Use NNUE value false\nsetoption name personalityFile value " +
                  file + "\n"),
              "info string Use NNUE off: the 43-weight evaluation\ninfo string personality "
              "file " +
                  file + " loaded\n");
}

// A file that cannot be read is reported as such and the weights in force stay.
TEST_F(Personality, UnreadableFileIsReportedAndTheWeightsStay) {
    // Gives the table a path that exists but is a directory, which has to be told apart from a
    // missing file.
    ASSERT_EQ(mkdir(path("sub").c_str(), 0700), 0);
    const struct {
        std::string value;
        std::string reply;
    } cases[] = {
        {path("missing.txt"), "personality file " + path("missing.txt") +
                                  " not loaded (no such file): the weights stay as they are"},
        {path("sub"), "personality file " + path("sub") +
                          " not loaded (it is a directory): the weights stay as they are"},
        {"/dev/null", "personality file /dev/null not loaded (not a regular file): the weights "
                      "stay as they are"},
        {"<empty>", "no personality file given: the weights stay as they are"},
        {"", "no personality file given: the weights stay as they are"},
    };
    // A recognisable pair put in by hand, so that a failed load which cleared the weights or reset
    // them would show after any row.
    eval::params[eval::P_PVAL] = eval::pack(777, 888);
    for (const auto& c : cases) {
        std::string line = "setoption name personalityFile";
        // For the empty value the word "value" is left out as well, so that row tests a setoption
        // with a name and nothing else. It must be answered like the "<empty>" placeholder.
        if (!c.value.empty()) line += " value " + c.value;
        EXPECT_EQ(run(line + "\n"), "info string " + c.reply + "\n") << c.value;
        EXPECT_EQ(eval::params[eval::P_PVAL], eval::pack(777, 888)) << c.value;
    }
}

TEST(GoParsing, LimitsFromTheWords) {
    // The limits are filled in the order in which the checks below read them, and times are in
    // seconds: wtime 60000 becomes 60. The two has_ flags keep a clock that was given with no time
    // left apart from one that was not given: "btime -1" yields 0 with the flag set. A negative
    // depth, however, is passed on as it is, and a missing or unreadable number counts as 0.
    const struct {
        const char* line;
        shell::GoLimits limits;
        int ponder;
    } cases[] = {
        {"go wtime 60000 btime 50000 winc 1000 binc 2000 movestogo 20",
         {60, 50, 1, 2, 0, 20, 0, 0, 1, 1},
         0},
        {"go movetime 2500 depth 7", {0, 0, 0, 0, 2.5, 0, 7, 0}, 0},
        {"go infinite ponder", {0, 0, 0, 0, 0, 0, 0, 1}, 1},
        // A clock below zero has run out: given, with no time left.
        {"go wtime -500 btime -1 movetime -20", {0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, 0},
        {"go searchmoves e2e4 depth 3", {0, 0, 0, 0, 0, 0, 3, 0}, 0},
        {"go depth", {0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"go btime", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0},
        {"go winc 10 wtime 900", {0.9, 0, 0.01, 0, 0, 0, 0, 0, 1, 0}, 0},
        {"go depth -3 movestogo x", {0, 0, 0, 0, 0, 0, -3, 0}, 0},
        {"go Depth 5", {0, 0, 0, 0, 0, 0, 0, 0}, 0},
        // A number beyond an int stops at its bound.
        {"go depth 99999999999999999999 movetime 10", {0, 0, 0, 0, 0.01, 0, 2147483647, 0}, 0},
    };
    for (const auto& c : cases) {
        // split_words needs a writable buffer, so the literal is copied first; the copy must live
        // as long as the words are used.
        std::string text = c.line;
        char* words[64];
        int n = core::split_words(text.data(), words, 63);
        shell::GoLimits g;
        // A leftover value that parse_go has to overwrite: "go infinite ponder" names no depth and
        // must still end with 0.
        g.depth = 99;
        // The ponder word is reported through the return value, not as one of the limits.
        EXPECT_EQ(shell::parse_go(words, n, g), c.ponder) << c.line;
        EXPECT_DOUBLE_EQ(g.wtime, c.limits.wtime) << c.line;
        EXPECT_DOUBLE_EQ(g.btime, c.limits.btime) << c.line;
        EXPECT_DOUBLE_EQ(g.winc, c.limits.winc) << c.line;
        EXPECT_DOUBLE_EQ(g.binc, c.limits.binc) << c.line;
        EXPECT_DOUBLE_EQ(g.movetime, c.limits.movetime) << c.line;
        EXPECT_EQ(g.movestogo, c.limits.movestogo) << c.line;
        EXPECT_EQ(g.depth, c.limits.depth) << c.line;
        EXPECT_EQ(g.infinite, c.limits.infinite) << c.line;
        EXPECT_EQ(g.has_wtime, c.limits.has_wtime) << c.line;
        EXPECT_EQ(g.has_btime, c.limits.has_btime) << c.line;
    }
}

TEST(GoParsing, AnalysisWords) {
    // The at column is an index into the words, with "go" as 0: in "go nodes 5000 searchmoves
    // a2a3" the move is word 4. The parser counts words up to the next keyword without judging
    // them, so zz99 is counted too and has to be dealt with by whoever reads the moves. The node
    // limit is 64 bits wide, since 99999999999 does not fit in 32.
    const struct {
        const char* line;
        uint64_t nodes;
        int mate, at, count, depth;
    } cases[] = {
        // The moves run to the next keyword.
        {"go searchmoves e2e4 d2d4 depth 3", 0, 0, 2, 2, 3},
        {"go nodes 5000 searchmoves a2a3", 5000, 0, 4, 1, 0},
        {"go searchmoves e2e4 zz99 mate 2", 0, 2, 2, 2, 0},
        {"go searchmoves", 0, 0, 2, 0, 0},
        {"go nodes -5 mate", 0, 0, 0, 0, 0},
        {"go nodes 99999999999 depth 4", 99999999999ull, 0, 0, 0, 4},
    };
    for (const auto& c : cases) {
        std::string text = c.line;
        char* words[64];
        int n = core::split_words(text.data(), words, 63);
        shell::GoLimits g;
        shell::parse_go(words, n, g);
        EXPECT_EQ(g.nodes, c.nodes) << c.line;
        EXPECT_EQ(g.mate, c.mate) << c.line;
        EXPECT_EQ(g.searchmoves_words, c.count) << c.line;
        // With no moves given the index refers to nothing, so it is compared only when there is at
        // least one word.
        if (c.count) {
            EXPECT_EQ(g.searchmoves_at, c.at) << c.line;
        }
        EXPECT_EQ(g.depth, c.depth) << c.line;
    }
}

TEST_F(Uci, GameChangesAreRefusedWhileASearchRuns) {
    // Must come before the flag is raised, or this line would itself be ignored.
    run("position startpos moves d2d4\n");
    shell::searching = 1;
    EXPECT_EQ(run("position startpos moves e2e4\ngo depth 1\n"),
              "info string position ignored: a search is running\n"
              "info string go ignored: a search is running\n");
    // The d-pawn is the one that moved, so the ignored line with e2e4 did not touch the game.
    EXPECT_EQ(game_fen(), "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b - -");
}

using UciDeathTest = Uci;

// Only quit and the end of input end the engine (a malformed line does not:
// see MalformedPositionLinesAreRefusedAndTheGameKept).
TEST_F(UciDeathTest, EndingCommandsAndEndOfInput) {
    // Each statement runs in a child process, so its changes do not reach the other tests. The
    // exit codes tell failures apart: 7 means that the engine returned when it should have ended,
    // 6 that the unfinished last line was not carried out. In that second case the first poll
    // handles the line and the next one finds the end of the input.
    EXPECT_EXIT(
        {
            run("quit\n");
            exit(7);
        },
        ::testing::ExitedWithCode(0), "");
    // The last line counts even without its line feed; then the input's end quits.
    EXPECT_EXIT(
        {
            shell::input_set_text("isready");
            shell::uci_poll();
            if (!shell::game_set_up) exit(6);
            shell::uci_poll();
            exit(7);
        },
        ::testing::ExitedWithCode(0), "");
    // Under a running search (a ponder search, which would wait for ever) the
    // end of input stops the search; once it has answered, the engine ends.
    EXPECT_EXIT(
        {
            search::tt_alloc(search::tt, 1);
            shell::input_set_text("position startpos\ngo ponder infinite\n");
            shell::uci_poll();
            shell::uci_poll();
            for (;;) {
                // The first poll after the input's end can only ask the search to stop; the exit
                // comes from a later one, once the answer is out. The loop has no way out of its
                // own, so a search that does not stop shows up as a test that hangs.
                shell::uci_poll();
                // A pause between the polls, so that the loop does not spin while the search
                // thread finishes.
                shell::input_wait(1);
            }
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
