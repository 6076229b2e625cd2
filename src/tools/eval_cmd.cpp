// orlo-tools eval [-personality FILE] [-net FILE|builtin] FEN: the static
// evaluation of one position, in centipawns for the side to move, printed
// alone on the last line; with -net the network's score.
#include <cstdio>
#include <cstring>

#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/params.h"
#include "tools/commands.h"

namespace tools {

int cmd_eval(int argc, char** argv) {
    const char* personality = nullptr;
    const char* net = nullptr;
    char fen[256] = "";
    bool have_fen = false;
    for (int i = 0; i < argc;) {
        if (strcmp(argv[i], "-personality") == 0 || strcmp(argv[i], "-net") == 0) {
            if (i + 1 >= argc) {
                fprintf(stderr,
                        "usage: orlo-tools eval [-personality FILE] [-net FILE|builtin] FEN\n");
                return 2;
            }
            (argv[i][1] == 'p' ? personality : net) = argv[i + 1];
            i += 2;
        } else if (!have_fen) {
            i += fen_from_args(argc - i, argv + i, fen);
            have_fen = true;
        } else {
            fprintf(stderr, "orlo-tools eval: unexpected argument %s\n", argv[i]);
            return 2;
        }
    }
    if (personality != nullptr) eval::load_personality(personality);
    bool network = false;
    if (net != nullptr && !use_network_arg("eval", net, network)) return 1;

    static board::Position p;
    if (const char* fault = board::read_fen(p, fen)) {
        fprintf(stderr, "Error in ctm for fen \"%.254s\": %s\n", fen, fault);
        return 1;
    }
    // The reader leaves the incremental sums alone; the evaluation needs them exact.
    p.psq = eval::compute_psq(p);
    p.phase = eval::compute_phase(p);

    char text[96];
    board::write_fen(p, text);
    static eval::EvalCaches caches;
    eval::use_network(caches, network);
    printf("fen %s\n%d\n", text, eval::evaluate(p, caches));
    return 0;
}

} // namespace tools
