// Shared pieces of the fuzz harnesses: engine start-up without the UCI loop,
// a guard that turns the engine ending the process into a return, and the
// legal-move checks the harnesses use as their oracle.
#pragma once
#include <cstddef>
#include <cstdint>

#include "board/position.h"
#include "eval/evaluate.h"

namespace fuzz {

// Nodes a harness search may spend; the engine itself never sets a cap.
constexpr uint64_t NODE_CAP = 20000;

// Builds every table and a 1 MB transposition table, and sends standard output
// to a scratch file that the harness can read back (see the capture below).
// Safe to call more than once.
void start_engine();

// Empties the captured standard output.
void begin_capture();
// The move of the last "bestmove" line written since begin_capture, or "" when
// there is none.
void captured_bestmove(char* out, int cap);
// With ORLO_FUZZ_VERBOSE set, copies what was captured to standard error.
void show_capture();
// Searches root to the given number of iterations (at most NODE_CAP nodes) from
// a fresh history and table, as the engine would, and writes its bestmove text.
void search_answer(const board::Position& root, int iterations, char* out, int cap,
                   bool network = false);
// The evaluation caches of the harness's search state.
eval::EvalCaches& caches();

// Points the engine's input at a text of empty lines, so that a search the
// harness runs directly finds nothing to do when it polls, instead of taking
// the end of the input for the front end going away.
void quiet_input();

// Runs fn(arg).  Returns -1 when it came back normally, otherwise the status the
// engine passed to exit() (quit, a fatal input error, end of input).
int run_guarded(void (*fn)(void*), void* arg);

// The legal moves of p, through the complete list and make move.  out holds 256.
int legal_moves(const board::Position& p, board::Move* out);

// Does text name a legal move of p?
bool is_legal_text(const board::Position& p, const char* text);

// The positions the engine agrees to play from: one king per side, no pawn on
// the first or last rank, the side to move cannot capture the king, and no side
// has more pawns and promoted men than eight.
bool playable(const board::Position& p);

// Prints the message on standard error and aborts, so that the fuzzer keeps
// the input.
[[noreturn]] void fail(const char* what, const char* detail);

// Copies data into a zero-terminated buffer of cap bytes (cut to fit).
void to_text(const uint8_t* data, size_t size, char* out, size_t cap);

// Writes data to a per-process scratch file and returns its path; the caller
// removes it when done.
const char* write_scratch(const char* tag, const uint8_t* data, size_t size);

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
