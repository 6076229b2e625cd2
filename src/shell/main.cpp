// Program entry: builds the tables, reads the command line, then serves UCI
// commands until told to quit or until the front end goes away.  `orlo bench
// [DEPTH]` runs the fixed search benchmark instead and exits: a match runner
// checks a build by its last line, the node count.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/general/tables.h"
#include "book/book.h"
#include "core/log.h"
#include "core/settings.h"
#include "diag/bench.h"
#include "eval/startup.h"
#include "search/tt.h"
#include "shell/commandline.h"
#include "shell/input.h"
#include "shell/search_thread.h"
#include "shell/uci.h"

namespace {

// How long an idle engine sleeps at most between looks at its input; any input
// wakes it at once, so this only bounds a wait that nothing ends.
constexpr int IDLE_WAIT_MS = 1000;

} // namespace

int main(int argc, char** argv) {
    board::init_tables();
    if (argc >= 2 && strcmp(argv[1], "bench") == 0) {
        eval::init_keys_and_evaluation();
        return diag::bench_command(argc - 2, argv + 2, stdout, stderr);
    }
    if (!shell::input_init()) {
        fprintf(stderr, "Error with fcntl\n");
        exit(1);
    }
    setbuf(stdin, nullptr);
    setbuf(stdout, nullptr);

    core::settings.log[0] = '\0';
    if (shell::parse_command_line(argc, argv, shell::option_table) != 0) {
        shell::print_usage(argv[0]);
        return -1;
    }
    shell::clamp_settings();

    if (core::settings.log[0]) {
        core::log_file = fopen(core::settings.log, "a+");
        if (core::log_file) setbuf(core::log_file, nullptr);
    }

    eval::init_keys_and_evaluation();
    fprintf(stderr, "Orlo Version %s\n", shell::version_text);

    if (core::settings.report) return book::book_report("orlo.book") == 0 ? 0 : -1;

    if (shell::hash_size != 0 && !search::tt_alloc(search::tt, shell::hash_size)) {
        printf("info string no memory for a %d MB hash table, running without one\n",
               shell::hash_size);
        fflush(stdout);
        shell::hash_size = 0;
    }

    for (;;) {
        shell::uci_poll();
        shell::input_wait(IDLE_WAIT_MS);
    }
}
