// The trainer's record reader on arbitrary bytes.  It must read nothing
// outside the buffer, count a torn last record, and refuse a bad record with
// a reason; every record it accepts must give feature indices within the
// network's inputs and an output bucket of the network's (checked by
// evaluating the float model of the widest, bucketed network with a weight
// vector of exactly its size), exactly one king a side, and a FEN that the
// engine reads.
#include <cstring>
#include <memory>
#include <vector>

#include "board/position.h"
#include "harness.h"
#include "train/check.h"
#include "train/model.h"
#include "train/records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::start_engine();
    const size_t whole = size / train::RECORD_BYTES;
    std::vector<train::Record> out(whole);
    const train::ParseReport rep = train::parse_records(data, size, out.data());
    if (rep.torn_bytes != size % train::RECORD_BYTES) fuzz::fail("torn bytes miscounted", "");
    if (rep.ok != (rep.records == whole)) fuzz::fail("records miscounted", "");
    if (!rep.ok && (rep.bad_record != rep.records || rep.why[0] == '\0'))
        fuzz::fail("a refusal without its record or reason", rep.why);

    // The float model's weights, on the heap at exactly their size, so that
    // an index beyond the inputs reads outside them.
    const train::Architecture arch{eval::NET_WIDE, eval::NET_MAX_BUCKETS};
    static std::unique_ptr<float[]> weights;
    if (!weights) {
        weights.reset(new float[arch.params()]);
        for (size_t i = 0; i < arch.params(); ++i) weights[i] = float(i % 13) / 256.0f;
    }
    for (size_t i = 0; i < rep.records; ++i) {
        const train::Record& r = out[i];
        uint16_t white[train::MAX_PIECES], black[train::MAX_PIECES];
        const int n = train::record_features(r, white, black);
        if (n != r.pieces || n > train::MAX_PIECES) fuzz::fail("piece count", "");
        int kings = 0;
        for (int k = 0; k < n; ++k) {
            if (white[k] >= train::INPUTS || black[k] >= train::INPUTS) fuzz::fail("feature", "");
            kings += (white[k] % 384) / 64 == 5;
        }
        if (kings != 2) fuzz::fail("kings", "");
        if (r.result > 2 || r.stm > 1) fuzz::fail("result or side to move", "");
        const int bucket = train::record_bucket(r, arch);
        if (bucket < 0 || bucket >= arch.buckets) fuzz::fail("output bucket", "");
        train::model_output(weights.get(), arch, bucket, r.stm ? black : white,
                            r.stm ? white : black, n);
        const std::string fen = train::record_fen(r);
        board::Position p;
        if (const char* fault = board::read_fen(p, fen.c_str())) fuzz::fail(fault, fen.c_str());
    }
    return 0;
}
