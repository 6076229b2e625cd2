// orlo-tools: developer diagnostics, the evaluation probe, the benchmark and the
// opening-book tools, the weight tuner, the training-data generator and the
// network trainer.
#include <cstdio>
#include <cstring>

#include "board/general/tables.h"
#include "eval/startup.h"
#include "tools/commands.h"

namespace {

// Maps the first command-line word to a tool and runs it. main builds the shared board and
// evaluation tables, then scans one constant table for a row whose name equals that word. The
// matching function receives only the arguments after the name, and its return value becomes the
// exit status. The help text is printed from the same table, so a new row makes a tool both
// reachable and documented.
struct Subcommand {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* usage;
};

// Names are compared whole and the first match wins, so each name must stay unique. usage()
// indents just the start of each text, so continuation lines carry their own spaces after the
// newline.
const Subcommand subcommands[] = {
    {"perft", tools::cmd_perft, "perft DEPTH [FEN]          leaf count of the legal-move tree"},
    {"perft-keys", tools::cmd_perft_keys,
     "perft-keys DEPTH [FEN]     perft that checks the hash keys"},
    {"check-evasions", tools::cmd_check_evasions,
     "check-evasions FEN         compare evasions with the full list"},
    {"check-qmoves", tools::cmd_check_qmoves,
     "check-qmoves FEN           check the quiescence move list"},
    {"see-report", tools::cmd_see_report,
     "see-report -log FILE FEN   both exchange evaluations of every move"},
    {"print-bitboard", tools::cmd_print_bitboard,
     "print-bitboard A [B]       print one or two bitboards (hex)"},
    {"eval", tools::cmd_eval,
     "eval [-personality FILE] [-net FILE|builtin] FEN   static evaluation"},
    {"bench", tools::cmd_bench,
     "bench [DEPTH] [-search S] [-net FILE|builtin]   fixed search benchmark (S: classic, modern)"},
    {"book-init", tools::cmd_book_init,
     "book-init PATH             create a book holding the start position"},
    {"book-add-line", tools::cmd_book_add_line, "book-add-line PATH MOVE... enter a line of moves"},
    {"book-build", tools::cmd_book_build, "book-build PATH [-budget N] [-plies L]   grow the book"},
    {"tune", tools::cmd_tune,
     "tune DATA -out FILE [-start FILE] [-weights A,B] [-threads N] [-passes N]\n"
     "      [-min-gain X] [-holdout PERCENT]   fit the weights to game results"},
    {"tune-filter", tools::cmd_tune_filter,
     "tune-filter DATA -out FILE [-threads N]   keep the quiet labelled positions"},
    {"wdl-fit", tools::cmd_wdl_fit,
     "wdl-fit DATA -out FILE|-print|-check [-records] [-net FILE|builtin|off]\n"
     "      [-holdout PERCENT] [-threads N]   fit the win/draw/loss model to game results"},
    {"datagen", tools::cmd_datagen,
     "datagen OUT -games N -nodes N [-threads T] [-seed S] [-random-plies P]\n"
     "      [-chess960 PERCENT] [-hash MB] [-search classic|modern]\n"
     "      [-net FILE|builtin|off]   self-play training records"},
    {"train", tools::cmd_train,
     "train DATA... -out FILE [-epochs N] [-lambda L] [-threads T] [-batch N] [-lr R]\n"
     "      [-lr-end F] [-holdout PERCENT] [-seed S] [-name NAME] [-max-positions N]\n"
     "      [-eval-scale K] [-init FILE] [-resume FILE.ckpt] [-hidden 256|512]\n"
     "      [-buckets 1|8] [-mirror] [-holdout-files N] [-warmup STEPS]\n"
     "      train the network\n"
     "  train DATA... -measure -init FILE [-holdout PERCENT|-holdout-files N]\n"
     "      [-lambda L] [-eval-scale K] [-seed S] [-threads T] [-max-positions N]\n"
     "      a network's loss on the records, nothing written"},
};

// Goes to stderr, which keeps the help apart from results that tools print on stdout.
void usage() {
    fprintf(stderr, "usage: orlo-tools SUBCOMMAND ARGS...\n\n");
    for (const Subcommand& c : subcommands) fprintf(stderr, "  %s\n", c.usage);
}

} // namespace

int main(int argc, char** argv) {
    // Without this check argv[1] below would be a null pointer.
    if (argc < 2) {
        usage();
        return 2;
    }
    // Both calls come before the dispatch, because the tools go straight to positions and
    // evaluation without setting up tables themselves.
    board::init_tables();
    eval::init_keys_and_evaluation();
    // For "orlo-tools perft 5" the tool gets argc 1 and argv[0] "5", so tools index their own
    // arguments from 0.
    for (const Subcommand& c : subcommands)
        if (strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
    fprintf(stderr, "orlo-tools: unknown subcommand %s\n", argv[1]);
    usage();
    return 2;
}
