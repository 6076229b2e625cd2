// Subcommands of orlo-tools.  Each takes the arguments after its own name and
// returns the process exit status.
#pragma once

namespace tools {

int cmd_perft(int argc, char** argv);
int cmd_perft_keys(int argc, char** argv);
int cmd_check_evasions(int argc, char** argv);
int cmd_check_qmoves(int argc, char** argv);
int cmd_see_report(int argc, char** argv);
int cmd_print_bitboard(int argc, char** argv);
int cmd_eval(int argc, char** argv);
int cmd_bench(int argc, char** argv);
int cmd_book_init(int argc, char** argv);
int cmd_book_add_line(int argc, char** argv);
int cmd_book_build(int argc, char** argv);
int cmd_tune(int argc, char** argv);
int cmd_tune_filter(int argc, char** argv);
int cmd_wdl_fit(int argc, char** argv);
int cmd_datagen(int argc, char** argv);
int cmd_train(int argc, char** argv);

// Reads the network of a -net argument (a path, or "builtin") and sets
// network, the evaluation to play with (false for "off": the 43 weights); says
// why on standard error and returns false when a network is refused.
bool use_network_arg(const char* tool, const char* source, bool& network);

// Joins FEN fields given as one argument or as several into out (room for 256
// bytes); returns the number of arguments used.  No arguments give "" (the start
// position).  Stops at the first argument that starts with '-' after the fields.
int fen_from_args(int argc, char** argv, char* out);

} // namespace tools
