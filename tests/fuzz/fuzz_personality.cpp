// The personality-file loader on arbitrary bytes.  Whatever weights it reads,
// the tables built from them and the evaluation and search that use them must
// stay clear of undefined behaviour, and the search must still answer a legal
// move.  The built-in weights are restored after every input.
#include <unistd.h>

#include "board/move.h"
#include "eval/evaluate.h"
#include "eval/params.h"
#include "harness.h"
#include "search/driver.h"
#include "search/tt.h"

namespace {

// Openings, middle games and endings, so that every evaluation term is reached.
const char* const positions[] = {
    "",
    "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2N2N2/PPPP1PPP/R1BQK2R w KQkq - 4 5",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "2r3k1/pp3ppp/8/3p4/3P4/8/PP3PPP/2R3K1 b - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/4k3/8/4P3/4K3/8/8 w - - 0 1",
    "8/8/8/3k4/8/8/2BNK3/8 w - - 0 1",
    "6k1/5ppp/8/8/8/8/1q3PPP/3Q2K1 w - - 0 1",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::start_engine();
    const char* path = fuzz::write_scratch("personality", data, size);
    eval::load_personality(path);
    unlink(path);
    search::tt_clear(search::tt);
    eval::clear_caches(fuzz::caches());
    for (const char* fen : positions) {
        board::Position p;
        board::read_fen(p, fen);
        p.psq = eval::compute_psq(p);
        p.phase = eval::compute_phase(p);
        eval::evaluate(p, fuzz::caches());
    }
    board::Position root;
    board::read_fen(root, positions[2]);
    char answer[16];
    fuzz::search_answer(root, 2, answer, sizeof answer);
    if (!fuzz::is_legal_text(root, answer)) fuzz::fail("bestmove is not a legal move:", answer);
    eval::set_default_params();
    eval::build_eval_tables();
    search::tt_clear(search::tt);
    eval::clear_caches(fuzz::caches());
    return 0;
}
