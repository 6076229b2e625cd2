// The data reader: one labelled position a line, in the bracket form or as EPD.
#include "tune/data.h"

#include <cstdlib>
#include <cstring>

#include "board/attacks.h"
#include "board/general/bitboard.h"

namespace tune {

namespace {

constexpr int MAX_FIELDS = 6;
constexpr size_t MAX_FIELD = 96;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

const char* skip_blanks(const char* t) {
    while (*t && is_blank(*t)) ++t;
    return t;
}

bool all_digits(const char* t) {
    if (!*t) return false;
    for (; *t; ++t)
        if (*t < '0' || *t > '9') return false;
    return true;
}

// The spellings of a result: what a bracket or a c9 operation may hold.
struct Spelling {
    const char* text;
    float result;
};
const Spelling bracket_results[] = {{"1.0", 1.0f}, {"1", 1.0f},   {"0.5", 0.5f},
                                    {"1/2", 0.5f}, {"0.0", 0.0f}, {"0", 0.0f}};
const Spelling c9_results[] = {{"1-0", 1.0f}, {"0-1", 0.0f}, {"1/2-1/2", 0.5f}};

template <size_t N>
bool spelled(const Spelling (&table)[N], const char* text, size_t len, float& result) {
    for (const Spelling& s : table)
        if (strlen(s.text) == len && strncmp(s.text, text, len) == 0) {
            result = s.result;
            return true;
        }
    return false;
}

// The c9 operation of an EPD line: an opcode word standing alone (at the start
// or after a blank or ';').  Null when there is none.
const char* find_c9(const char* line) {
    for (const char* t = strstr(line, "c9"); t; t = strstr(t + 1, "c9")) {
        bool starts = t == line || is_blank(t[-1]) || t[-1] == ';';
        if (starts && (is_blank(t[2]) || t[2] == '"')) return t;
    }
    return nullptr;
}

// The board field: eight ranks of eight squares, piece letters and digits only.
bool board_field_ok(const char* f) {
    int ranks = 1, squares = 0;
    for (; *f; ++f) {
        if (*f == '/') {
            if (squares != 8) return false;
            ++ranks;
            squares = 0;
        } else if (*f >= '1' && *f <= '8') {
            squares += *f - '0';
        } else if (strchr("PNBRQKpnbrqk", *f)) {
            ++squares;
        } else {
            return false;
        }
        if (squares > 8) return false;
    }
    return ranks == 8 && squares == 8;
}

bool castling_field_ok(const char* f) {
    if (strcmp(f, "-") == 0) return true;
    for (; *f; ++f)
        if (!strchr("KQkq", *f)) return false;
    return true;
}

bool ep_field_ok(const char* f) {
    if (strcmp(f, "-") == 0) return true;
    return f[0] >= 'a' && f[0] <= 'h' && (f[1] == '3' || f[1] == '6') && f[2] == '\0';
}

// Splits [begin, end) at blanks into at most MAX_FIELDS fields (more is an
// error for the bracket form, EPD operations for the other); returns the count.
int split_fields(const char* begin, const char* end, char (&fields)[MAX_FIELDS][MAX_FIELD],
                 bool& extra) {
    int n = 0;
    extra = false;
    const char* t = begin;
    while (true) {
        while (t < end && is_blank(*t)) ++t;
        if (t >= end) break;
        const char* w = t;
        while (t < end && !is_blank(*t)) ++t;
        if (n == MAX_FIELDS || size_t(t - w) >= MAX_FIELD) {
            extra = true;
            break;
        }
        memcpy(fields[n], w, size_t(t - w));
        fields[n][t - w] = '\0';
        ++n;
    }
    return n;
}

// Reads the position fields into out.pos; returns why they are not a position.
const char* read_position(const char* begin, const char* end, bool epd, Sample& out) {
    char fields[MAX_FIELDS][MAX_FIELD];
    bool extra = false;
    int n = split_fields(begin, end, fields, extra);
    if (n < 4) return "fewer than four FEN fields";
    // An EPD record's operations follow its four fields; a FEN's clocks are
    // digits.  Anything else before a bracketed result is not a FEN.
    int used = 4;
    while (used < n && all_digits(fields[used])) ++used;
    if (!epd && (used < n || extra)) return "unexpected text between the FEN and the result";
    if (!board_field_ok(fields[0])) return "the board field is not eight ranks of eight squares";
    if (strcmp(fields[1], "w") != 0 && strcmp(fields[1], "b") != 0)
        return "the side to move is neither w nor b";
    if (!castling_field_ok(fields[2])) return "bad castling field";
    if (!ep_field_ok(fields[3])) return "bad en-passant field";

    char fen[MAX_FIELDS * MAX_FIELD] = "";
    for (int i = 0; i < used; ++i) {
        if (i) strcat(fen, " ");
        strcat(fen, fields[i]);
    }
    if (const char* fault = board::read_fen(out.pos, fen)) return fault;
    return position_fault(out.pos);
}

} // namespace

const char* position_fault(const board::Position& p) {
    for (int side = 0; side < 2; ++side)
        if (board::popcount(p.pieces[side][board::KING]) != 1)
            return "each side needs exactly one king";
    const board::Bitboard back_ranks = 0xFF000000000000FFull;
    if ((p.pieces[0][board::PAWN] | p.pieces[1][board::PAWN]) & back_ranks)
        return "a pawn on the first or last rank";
    if (board::in_check(p, (p.ctm & 1) ^ 1)) return "the side not to move is in check";
    return nullptr;
}

const char* read_sample(const char* line, Sample& out) {
    const char* t = skip_blanks(line);
    if (*t == '\0' || *t == '#') return "";

    const char* end = nullptr;
    bool epd = false;
    if (const char* open = strchr(t, '[')) {
        const char* close = strchr(open, ']');
        if (!close) return "no ']' after the result";
        if (*skip_blanks(close + 1)) return "unexpected text after the result";
        if (!spelled(bracket_results, open + 1, size_t(close - open - 1), out.result))
            return "the result is not [1.0], [0.5] or [0.0]";
        end = open;
    } else if (const char* c9 = find_c9(t)) {
        const char* q = skip_blanks(c9 + 2);
        if (*q != '"') return "the c9 operation has no quoted result";
        const char* close = strchr(q + 1, '"');
        if (!close) return "the c9 result has no closing quote";
        if (!spelled(c9_results, q + 1, size_t(close - q - 1), out.result))
            return "the c9 result is not \"1-0\", \"0-1\" or \"1/2-1/2\"";
        end = c9;
        epd = true;
    } else {
        return "no result (a bracketed [1.0], [0.5], [0.0] or an EPD c9 operation)";
    }
    return read_position(t, end, epd, out);
}

DataSummary read_samples(FILE* in, const char* name, std::vector<Sample>& out, FILE* err,
                         std::vector<std::string>* texts) {
    DataSummary sum{0, 0, 0};
    char* line = nullptr;
    size_t cap = 0;
    ssize_t len;
    Sample s;
    while ((len = getline(&line, &cap, in)) >= 0) {
        ++sum.lines;
        while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = '\0';
        // A NUL inside the line would hide the rest of it from the reader.
        const char* why =
            strlen(line) != size_t(len) ? "a NUL byte in the line" : read_sample(line, s);
        if (why == nullptr) {
            out.push_back(s);
            if (texts) texts->emplace_back(line);
            ++sum.samples;
        } else if (*why) {
            fprintf(err, "%s:%ld: %s\n", name, sum.lines, why);
            ++sum.malformed;
        }
    }
    free(line);
    return sum;
}

} // namespace tune
