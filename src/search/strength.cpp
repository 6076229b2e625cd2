#include "search/strength.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace search {

namespace {

// The calibrated points of the mapping (each one's match is in the record
// of results, "Limited strength"): between two of them the node budget moves
// geometrically and the spread linearly; the lines are the lower point's.
// The floor, 1350, is not measured itself: it began as the setting that
// scored about 1320 against the reference's 1400 with the first network, and
// its budget is cut with 1400's whenever a stronger network lifts 1400 out of
// its band, so that it stays below 1400's.
struct StrengthPoint {
    int elo;
    double nodes;
    int lines;
    int spread;
};

constexpr StrengthPoint STRENGTH_POINTS[] = {
    {1350, 900, 4, 54},   {1400, 1100, 4, 52}, {1800, 5600, 3, 33},  {2000, 26000, 3, 20},
    {2200, 42000, 2, 12}, {2400, 42000, 1, 0}, {2600, 120000, 1, 0},
};

} // namespace

StrengthPlan strength_plan(int elo) {
    constexpr int n = int(std::size(STRENGTH_POINTS));
    elo = std::clamp(elo, STRENGTH_POINTS[0].elo, STRENGTH_POINTS[n - 1].elo);
    int i = 0;
    while (i + 2 < n && elo > STRENGTH_POINTS[i + 1].elo) ++i;
    const StrengthPoint& a = STRENGTH_POINTS[i];
    const StrengthPoint& b = STRENGTH_POINTS[i + 1];
    const double t = double(elo - a.elo) / double(b.elo - a.elo);
    StrengthPlan plan;
    plan.nodes = uint64_t(std::lround(a.nodes * std::pow(b.nodes / a.nodes, t)));
    plan.lines = t >= 1.0 ? b.lines : a.lines;
    plan.spread = int(std::lround(a.spread + (b.spread - a.spread) * t));
    return plan;
}

int pick_weak_line(const int* scores, int count, int spread, double draw) {
    if (count <= 1 || spread <= 0) return 0;
    count = std::min(count, MAX_WEAK_LINES);
    double weight[MAX_WEAK_LINES];
    double total = 0;
    for (int i = 0; i < count; ++i) {
        weight[i] = std::exp(-double(scores[0] - scores[i]) / double(spread));
        total += weight[i];
    }
    double target = draw * total;
    for (int i = 0; i < count; ++i) {
        if (target < weight[i]) return i;
        target -= weight[i];
    }
    return 0; // a draw rounded past the last weight
}

} // namespace search
