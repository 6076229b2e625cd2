// The win/draw/loss fit: the points are first gathered into groups of equal
// score and material (a data set of a million positions holds a few tens of
// thousands of them), so that every step of the fit is quick whatever the
// size of the data.
#include "tune/wdl_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "search/scores.h"

namespace tune {

namespace {

// offset[0], offset[1], scale[0], scale[1], offset_bend, scale_bend, shift
constexpr int PARAMS = 7;
// A probability is never taken below this in a logarithm: a draw the
// bounded offset makes impossible still costs a finite loss.
constexpr double MIN_PROBABILITY = 1e-15;
constexpr int MAX_STEPS = 200;
constexpr int MAX_HALVINGS = 40;
constexpr double MIN_IMPROVEMENT = 1e-13; // of the mean loss, nats
// The Armijo rule's share of the predicted decrease a step must deliver.
constexpr double SUFFICIENT_DECREASE = 1e-4;

struct Group {
    int score;
    int material;
    double count[3]; // by outcome
};

// Equal (score, material) points counted together; the certain outcomes left out.
std::vector<Group> gather(const WdlPoint* points, size_t n) {
    std::vector<WdlPoint> sorted;
    sorted.reserve(n);
    for (size_t i = 0; i < n; ++i)
        if (std::abs(points[i].score) <= search::DECIDED_SCORE) sorted.push_back(points[i]);
    std::sort(sorted.begin(), sorted.end(), [](const WdlPoint& a, const WdlPoint& b) {
        return a.score != b.score ? a.score < b.score : a.material < b.material;
    });
    std::vector<Group> groups;
    for (const WdlPoint& p : sorted) {
        if (groups.empty() || groups.back().score != p.score ||
            groups.back().material != p.material)
            groups.push_back({p.score, p.material, {0, 0, 0}});
        groups.back().count[p.outcome] += 1;
    }
    return groups;
}

void to_params(const search::WdlModel& m, double* t) {
    t[0] = m.offset[0], t[1] = m.offset[1], t[2] = m.scale[0], t[3] = m.scale[1];
    t[4] = m.offset_bend, t[5] = m.scale_bend, t[6] = m.shift;
}

search::WdlModel from_params(const double* t) {
    return {.offset = {t[0], t[1]},
            .scale = {t[2], t[3]},
            .offset_bend = t[4],
            .scale_bend = t[5],
            .shift = t[6]};
}

// The probabilities of the three outcomes of a group and their gradients in
// the seven constants.
struct GroupChances {
    double p[3];
    double grad[3][PARAMS];
};

GroupChances chances_of(const search::WdlModel& m, const Group& g) {
    const search::WdlCurve c = search::wdl_curve(m, g.material);
    const search::WdlChances w = search::wdl_chances(c, g.score);
    const double x =
        double(std::clamp(g.material, 0, search::WDL_FULL_MATERIAL)) / search::WDL_FULL_MATERIAL;
    // How the offset and the steepness move with each constant (not at all
    // where the lower bound holds them); the shift is a constant of its own.
    double da[PARAMS] = {}, db[PARAMS] = {}, dc[PARAMS] = {};
    const double bend = search::wdl_bend_weight(g.material);
    if (!c.offset_bounded) da[0] = 1 - x, da[1] = x, da[4] = bend;
    if (!c.scale_bounded) db[2] = 1 - x, db[3] = x, db[5] = bend;
    dc[6] = 1;
    const double t = g.score + c.shift;
    const double u = (t - c.offset) / c.scale, v = (-t - c.offset) / c.scale;
    const double sw = w.win * (1 - w.win), sl = w.loss * (1 - w.loss);
    const double dw_da = -sw / c.scale, dw_db = -sw * u / c.scale, dw_dc = sw / c.scale;
    const double dl_da = -sl / c.scale, dl_db = -sl * v / c.scale, dl_dc = -sl / c.scale;
    GroupChances out;
    out.p[WDL_WIN] = w.win;
    out.p[WDL_LOSS] = w.loss;
    out.p[WDL_DRAW] = 1 - w.win - w.loss;
    for (int k = 0; k < PARAMS; ++k) {
        out.grad[WDL_WIN][k] = dw_da * da[k] + dw_db * db[k] + dw_dc * dc[k];
        out.grad[WDL_LOSS][k] = dl_da * da[k] + dl_db * db[k] + dl_dc * dc[k];
        out.grad[WDL_DRAW][k] = -out.grad[WDL_WIN][k] - out.grad[WDL_LOSS][k];
    }
    return out;
}

double loss_of_groups(const search::WdlModel& m, const std::vector<Group>& groups, double total) {
    double sum = 0;
    for (const Group& g : groups) {
        const GroupChances c = chances_of(m, g);
        for (int o = 0; o < 3; ++o)
            if (g.count[o] > 0) sum -= g.count[o] * std::log(std::max(c.p[o], MIN_PROBABILITY));
    }
    return total > 0 ? sum / total : 0;
}

// The mean loss's gradient and its expected Hessian (the Fisher information,
// positive semi-definite wherever the model is evaluated).
void gradient_and_fisher(const search::WdlModel& m, const std::vector<Group>& groups, double total,
                         double* grad, double (*fisher)[PARAMS]) {
    std::fill(grad, grad + PARAMS, 0.0);
    for (int i = 0; i < PARAMS; ++i) std::fill(fisher[i], fisher[i] + PARAMS, 0.0);
    for (const Group& g : groups) {
        const GroupChances c = chances_of(m, g);
        const double n = g.count[0] + g.count[1] + g.count[2];
        for (int o = 0; o < 3; ++o) {
            const double p = std::max(c.p[o], MIN_PROBABILITY);
            for (int i = 0; i < PARAMS; ++i) {
                grad[i] -= g.count[o] / p * c.grad[o][i];
                for (int j = 0; j < PARAMS; ++j)
                    fisher[i][j] += n / p * c.grad[o][i] * c.grad[o][j];
            }
        }
    }
    for (int i = 0; i < PARAMS; ++i) {
        grad[i] /= total;
        for (int j = 0; j < PARAMS; ++j) fisher[i][j] /= total;
    }
}

// Solves a x = b by elimination with partial pivoting; a is overwritten.
// A pivot of zero (a constant the data does not move) leaves its unknown 0.
void solve(double (*a)[PARAMS], double* b, double* x) {
    for (int col = 0; col < PARAMS; ++col) {
        int best = col;
        for (int r = col + 1; r < PARAMS; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[best][col])) best = r;
        std::swap(a[col], a[best]);
        std::swap(b[col], b[best]);
        if (a[col][col] == 0) continue;
        for (int r = col + 1; r < PARAMS; ++r) {
            const double f = a[r][col] / a[col][col];
            for (int k = col; k < PARAMS; ++k) a[r][k] -= f * a[col][k];
            b[r] -= f * b[col];
        }
    }
    for (int row = PARAMS - 1; row >= 0; --row) {
        double s = b[row];
        for (int k = row + 1; k < PARAMS; ++k) s -= a[row][k] * x[k];
        x[row] = a[row][row] != 0 ? s / a[row][row] : 0;
    }
}

} // namespace

WdlPoint wdl_point(const Sample& s, int white_score) {
    const bool black = (s.pos.ctm & 1) != 0;
    int outcome = s.result > 0.75f ? WDL_WIN : s.result < 0.25f ? WDL_LOSS : WDL_DRAW;
    if (black) outcome = 2 - outcome;
    return {black ? -white_score : white_score, search::wdl_material(s.pos), outcome};
}

double wdl_log_loss(const search::WdlModel& model, const WdlPoint* points, size_t n) {
    std::vector<Group> groups = gather(points, n);
    double total = 0;
    for (const Group& g : groups) total += g.count[0] + g.count[1] + g.count[2];
    return loss_of_groups(model, groups, total);
}

double wdl_frequency_loss(const WdlPoint* freq, size_t freq_n, const WdlPoint* points, size_t n) {
    double count[3] = {0, 0, 0};
    for (size_t i = 0; i < freq_n; ++i) count[freq[i].outcome] += 1;
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum -= std::log(std::max(count[points[i].outcome] / double(freq_n), MIN_PROBABILITY));
    return n ? sum / double(n) : 0;
}

WdlFitResult fit_wdl(const WdlPoint* points, size_t n, const search::WdlModel& start) {
    const std::vector<Group> groups = gather(points, n);
    double total = 0;
    for (const Group& g : groups) total += g.count[0] + g.count[1] + g.count[2];
    double t[PARAMS];
    to_params(start, t);
    WdlFitResult r{start, loss_of_groups(start, groups, total), 0, false};
    if (total == 0) {
        r.converged = true;
        return r;
    }
    for (; r.steps < MAX_STEPS; ++r.steps) {
        double grad[PARAMS], fisher[PARAMS][PARAMS], step[PARAMS], rhs[PARAMS];
        gradient_and_fisher(from_params(t), groups, total, grad, fisher);
        // A touch of ridge keeps the system solvable when two constants move
        // the curves alike (all positions at one material, say).
        double trace = 0;
        for (int i = 0; i < PARAMS; ++i) trace += fisher[i][i];
        for (int i = 0; i < PARAMS; ++i) {
            fisher[i][i] += 1e-9 * trace / PARAMS;
            rhs[i] = -grad[i];
        }
        solve(fisher, rhs, step);
        double slope = 0;
        for (int i = 0; i < PARAMS; ++i) slope += grad[i] * step[i];
        if (!(slope < 0)) {
            r.converged = true;
            break;
        }
        double length = 1, next[PARAMS], next_loss = r.loss;
        int halvings = 0;
        for (; halvings < MAX_HALVINGS; ++halvings, length *= 0.5) {
            for (int i = 0; i < PARAMS; ++i) next[i] = t[i] + length * step[i];
            next_loss = loss_of_groups(from_params(next), groups, total);
            if (next_loss <= r.loss + SUFFICIENT_DECREASE * length * slope) break;
        }
        if (halvings == MAX_HALVINGS) {
            r.converged = true;
            break;
        }
        const double gain = r.loss - next_loss;
        std::copy(next, next + PARAMS, t);
        r.loss = next_loss;
        if (gain < MIN_IMPROVEMENT) {
            r.converged = true;
            ++r.steps;
            break;
        }
    }
    r.model = from_params(t);
    return r;
}

Calibration calibrate(const int* predicted, const bool* happened, size_t n) {
    Calibration c{};
    double predicted_sum[10] = {}, happened_count[10] = {};
    for (size_t i = 0; i < n; ++i) {
        const int group = std::clamp(predicted[i] / 100, 0, 9);
        c.groups[group].count++;
        predicted_sum[group] += predicted[i];
        happened_count[group] += happened[i] ? 1 : 0;
    }
    for (int g = 0; g < 10; ++g) {
        CalibrationGroup& row = c.groups[g];
        if (row.count == 0) continue;
        row.predicted = predicted_sum[g] / 10.0 / double(row.count);
        row.observed = 100.0 * happened_count[g] / double(row.count);
    }
    return c;
}

CalibrationCheck check_calibration(const Calibration& c, long min_count, double tolerance) {
    CalibrationCheck out{0, 0, true};
    for (const CalibrationGroup& g : c.groups) {
        if (g.count < min_count) continue;
        out.groups_checked++;
        const double off = std::fabs(g.observed - g.predicted);
        out.worst = std::max(out.worst, off);
        if (off > tolerance) out.passed = false;
    }
    return out;
}

} // namespace tune
