// Reading a written network back into the engine and comparing its scores.
#include "train/check.h"

#include <cmath>
#include <memory>

#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/nnue_network.h"
#include "eval/params.h"
#include "train/model.h"

namespace train {

// Checks a written network by loading it into the engine and scoring the same records in three
// ways: with the engine, with the trainer's float model, and with the file's integers computed in
// doubles. The engine takes a position as text, so record_fen first unpacks each record into a
// FEN, while the other two work on the trainer's own feature lists. The distance to the float
// model shows the rounding loss and is only reported; the distance to the file's own weights
// decides the result.
std::string record_fen(const Record& r) {
    static const char letters[] = "pnbrqk";
    char board[64] = {};
    int k = 0;
    // Clearing the lowest set bit visits the occupied squares in rising order, and k counts the
    // pieces in that same order to find each one's nibble.
    for (uint64_t b = r.occ; b; b &= b - 1, ++k) {
        // Two pieces share a byte, the even k in the low half. The low three bits hold the kind
        // from 1 to 6 and bit 3 is set for black: code 10 gives index 1 and a black knight "n",
        // code 2 a white "N".
        const int code = (r.nibbles[k >> 1] >> ((k & 1) * 4)) & 15;
        const char c = letters[(code & 7) - 1];
        board[__builtin_ctzll(b)] = code >> 3 ? c : char(c - 'a' + 'A');
    }
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = board[rank * 8 + file];
            if (!c) {
                ++empty;
                continue;
            }
            // A run of empty squares is written before the piece that ends it, and after the loop
            // if it reaches the edge: a lone white king on file 4 gives "4K3".
            if (empty) fen += char('0' + empty);
            empty = 0;
            fen += c;
        }
        if (empty) fen += char('0' + empty);
        if (rank) fen += '/';
    }
    // Castling rights and the en passant square are written as absent and the move counters as
    // fixed values.
    return fen + (r.stm ? " b" : " w") + " - - 0 1";
}

namespace {

// The float model with the file's integers as its weights, in doubles.
double dequantised_cp(const eval::Network& q, int bucket, const uint16_t* us, const uint16_t* them,
                      int n) {
    const double qa = eval::NET_QA, qb = q.qb;
    const int h = q.hidden;
    const int16_t* out = eval::output_weights(q, bucket);
    // The output bias is stored in units of both scales multiplied, so it is divided by both; the
    // weights below carry one scale each.
    double y = double(q.out_b[bucket]) / (qa * qb);
    for (int half = 0; half < 2; ++half) {
        // The side to move comes first and uses the first h output weights, the other side the
        // next h. Swapping them would score the position from the wrong side.
        const uint16_t* f = half ? them : us;
        for (int j = 0; j < h; ++j) {
            double a = 0;
            for (int i = 0; i < n; ++i) a += eval::feature_weights(q, f[i])[j] / qa;
            a += q.ft_b[j] / qa;
            // Clipped to 0..1 and then squared: a sum of 0.5 contributes 0.25 of its output
            // weight, 1.7 counts as 1, and a negative sum adds nothing.
            a = a < 0 ? 0 : a > 1 ? 1 : a;
            y += a * a * (out[half * h + j] / qb);
        }
    }
    return y * SCALE;
}

} // namespace

// Stops at the first failure with its reason on out. idx selects which n records are compared. The
// network read from path is installed in the engine and is still installed on return.
bool check_network_file(const std::string& path, const float* w, const Architecture& arch,
                        const Record* records, const uint32_t* idx, size_t n, FILE* out) {
    std::unique_ptr<eval::Network> net(new eval::Network);
    char why[160];
    if (!eval::read_network_file(path.c_str(), *net, why, sizeof why)) {
        fprintf(out, "check: %s does not read back: %s\n", path.c_str(), why);
        return false;
    }
    // The loops below use the file's sizes for its weights and arch for the features and buckets,
    // so the two must agree before anything is scored.
    if (net->hidden != arch.hidden || net->buckets != arch.buckets) {
        fprintf(out, "check: %s reads back as %d hidden and %d buckets, not %d and %d\n",
                path.c_str(), net->hidden, net->buckets, arch.hidden, arch.buckets);
        return false;
    }
    if (net->mirrored != arch.mirrored) {
        fprintf(out, "check: %s reads back with %s inputs, not %s ones\n", path.c_str(),
                net->mirrored ? "mirrored" : "plain", arch.mirrored ? "mirrored" : "plain");
        return false;
    }
    eval::install_network(*net);
    std::unique_ptr<eval::EvalCaches> caches(new eval::EvalCaches);
    // Cleared after the new network is installed, so the first evaluation starts from a known
    // state; the caches are then shared by all positions.
    eval::clear_caches(*caches);
    double sum = 0, worst = 0, layout = 0;
    for (size_t i = 0; i < n; ++i) {
        const Record& r = records[idx[i]];
        const std::string fen = record_fen(r);
        board::Position p;
        if (const char* fault = board::read_fen(p, fen.c_str())) {
            fprintf(out, "check: the engine does not read %s: %s\n", fen.c_str(), fault);
            return false;
        }
        p.psq = eval::compute_psq(p);
        p.phase = eval::compute_phase(p);
        const double engine = eval::network_evaluate(p, *caches);
        uint16_t white[MAX_PIECES], black[MAX_PIECES];
        // The trainer's own features: the engine's mirroring is checked
        // against them.
        const int pieces = record_inputs(r, arch, white, black);
        const uint16_t* us = r.stm ? black : white;
        const uint16_t* them = r.stm ? white : black;
        const int bucket = record_bucket(r, arch);
        const double model = double(model_output(w, arch, bucket, us, them, pieces)) * SCALE;
        const double exact = dequantised_cp(*net, bucket, us, them, pieces);
        sum += std::fabs(engine - model);
        worst = std::fmax(worst, std::fabs(engine - model));
        // Both sides use the same integers, so this difference leaves out what was lost in
        // quantising the float weights.
        layout = std::fmax(layout, std::fabs(engine - exact));
    }
    // Only layout counts here, with room for the engine's integer rounding: 6 cp from the float
    // model but 0.8 cp from the file's weights still passes.
    const bool ok = layout < 1.5;
    fprintf(out,
            "check: the engine's evaluation (%s read back) vs the float model on %zu positions: "
            "mean |diff| %.2f cp, max %.2f cp (quantisation error); vs the file's weights in "
            "floats: max %.2f cp: %s\n",
            path.c_str(), n, n ? sum / double(n) : 0.0, worst, layout,
            ok ? "ok" : "FAILED (the file does not hold the model)");
    return ok;
}

} // namespace train
