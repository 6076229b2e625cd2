// The human-readable position dump, for the log file and for standard output.
#include <cstdio>
#include <cstring>

#include "board/move.h"
#include "board/position.h"
#include "core/log.h"

namespace board {

// The dump text: a header line and the board, rank 8 first.
static void format_dump(const Position& p, char* out, int size) {
    // rights holds at most four castling characters, as in KQkq, plus the terminator.
    char before[8], last[8], rights[5];
    if (p.prev)
        move_to_text(p.prev->last, before);
    else
        strcpy(before, "N/A");
    move_to_text(p.last, last);
    write_castling(p, rights, CASTLING_LETTERS);

    // len is the write offset for every later piece. snprintf returns the length it wanted, so
    // size - len stays positive only because the header and eight rows of 17 characters fit the
    // callers' 512 bytes.
    int len =
        snprintf(out, size, "\n-----[ CTM = %d   INCHECK = %d   last: %s %s   rights: %s]-----",
                 p.ctm, p.incheck, before, last, rights);
    for (int r = 7; r >= 0; --r) {
        len += snprintf(out + len, size - len, "\n");
        for (int f = 0; f < 8; ++f) {
            int s = r * 8 + f;
            char letter = '-';
            // '-' also means not found yet, so the scan ends at the first type whose set holds s.
            for (int t = PAWN; t <= KING && letter == '-'; ++t) {
                if (p.pieces[WHITE][t] & bit(s))
                    letter = dump_white[t];
                else if (p.pieces[BLACK][t] & bit(s))
                    letter = dump_black[t];
            }
            len += snprintf(out + len, size - len, " %c", letter);
        }
    }
    snprintf(out + len, size - len, "\n\n");
}

void dump_position(const Position& p) {
    if (!core::log_file) return;
    char text[512];
    format_dump(p, text, sizeof text);
    core::log_write("%s", text);
}

void print_position(const Position& p) {
    char text[512];
    format_dump(p, text, sizeof text);
    fputs(text, stdout);
    // Flushed so that the board shows at once even when stdout is buffered.
    fflush(stdout);
}

} // namespace board
