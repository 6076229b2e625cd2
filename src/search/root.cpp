// The root search: one iteration of the driver over the root's own move list,
// and the book builder's variant that also collects the near-best moves.
#include "search/root.h"

#include <cstdio>
#include <cstdlib>

#include "board/general/tables.h"
#include "gen/staged.h"
#include "search/driver.h"
#include "search/noderules.h"
#include "search/pvsearch.h"
#include "search/zwsearch.h"

namespace search {

RootMove root_list[256];
int root_count = 0;

namespace {

struct Candidate {
    board::Move move;
    int score;
};

// Legal moves of the root in generation order, all scored 0.  The rejected
// moves are not nodes, and the node count of the search starts here.
void build_root_list(board::Position& root) {
    root_count = 0;
    gen::MoveGen g;
    gen::gen_init(root, g, gen::GEN_FULL, 0, 0, 0);
    board::Position child;
    for (board::Move m = gen::gen_next(g); m; m = gen::gen_next(g)) {
        if (!board::make_move(root, child, m)) continue;
        if (board::in_check(child, root.ctm & 1)) {
            board::node_count--;
            continue;
        }
        if (root_count < 256) root_list[root_count++] = {m, 0};
    }
    board::node_count = 0;
}

void sort_first_iteration() {
    for (int i = 0; i < root_count - 1; i++)
        for (int j = i + 1; j < root_count; j++)
            if (root_list[j].score > root_list[i].score) {
                RootMove t = root_list[i];
                root_list[i] = root_list[j];
                root_list[j] = t;
            }
    // One move clearly better than the rest (or the only one) may be played early.
    if (root_count == 1)
        easy_move = root_list[0].move;
    else if (root_count >= 2 && root_list[0].score - 150 > root_list[1].score)
        easy_move = root_list[0].move;
    else
        easy_move = 0;
}

void best_to_front(board::Move best) {
    int s = 0;
    while (s < root_count && root_list[s].move != best) s++;
    if (s == root_count) {
        fprintf(stderr, "search: assertion failed: lst[s].mv == pv[0]\n");
        abort();
    }
    RootMove t = root_list[s];
    for (; s > 0; s--) root_list[s] = root_list[s - 1];
    root_list[0] = t;
}

// One iteration.  With cand_out set, the later iterations search every move
// but the first with a window reaching margin + 1 below alpha and collect the
// moves within margin of alpha; nothing is printed then.
int search_root(board::Position& root, int depth, int alpha, int beta, board::Move* pv,
                board::Move* cand_out, int margin) {
    root.reduction = 0.0;
    best_changes = 0;
    if (node_entry()) return 0;
    pv[0] = 0;

    const int plies = depth / 2;
    const int us = root.ctm & 1;
    if (plies == 1) build_root_list(root);
    const board::Bitboard passed = passed_squares(root);
    const bool collect = cand_out != nullptr && plies > 1;

    int best = -INFINITE_SCORE, legal = 0, ncand = 0;
    Candidate cands[256];
    board::Position child;
    board::Move line[PV_LENGTH];

    for (int i = 0; i < root_count; i++) {
        board::Move m = root_list[i].move;
        board::make_move(root, child, m);
        child.reduced = 0;
        if (board::in_check(child, us)) {
            board::node_count--;
            continue;
        }
        child.incheck = board::in_check(child, us ^ 1);
        legal++;

        int score;
        if (is_repetition(child)) {
            score = 0;
            line[0] = 0;
        } else {
            int d = depth + root_extension(child, m, us, passed) - 2;
            child.reduction = board::log_table[legal];
            if (plies == 1) {
                score = -pvs_search(child, -INFINITE_SCORE, INFINITE_SCORE, d, 1, line);
                root_list[i].score = score;
            } else if (cand_out) {
                if (legal == 1)
                    score = -pvs_search(child, -INFINITE_SCORE, INFINITE_SCORE, d, 1, line);
                else
                    score = -pvs_search(child, -beta, -(alpha - margin - 1), d, 1, line);
            } else if (legal == 1) {
                score = -pvs_search(child, -beta, -alpha, d, 1, line);
            } else {
                child.reduction = 0.0;
                score = -zw_search(child, -alpha, d, 1, line, 0);
                if (alpha < score && score < beta)
                    score = -pvs_search(child, -beta, -alpha, d, 1, line);
            }
            if (abort_search) return 0;
        }

        if (collect && (legal == 1 || score >= alpha - margin)) cands[ncand++] = {m, score};

        if (score > best) {
            set_line(pv, m, line);
            best_changes++;
            if (plies > 4 && !cand_out && !quiet_root && !silent) {
                char text[PV_LENGTH * 6 + 1];
                board::pv_to_text(pv, text);
                print_info(plies, score, text);
            }
            best = score;
            if (score >= beta) break;
            if (score > alpha) alpha = score;
        }
        if (abort_search) return 0;
    }
    if (abort_search) return 0;

    if (plies == 1)
        sort_first_iteration();
    else if (pv[0]) // an empty list (no legal move) has nothing to reorder
        best_to_front(pv[0]);

    if (cand_out) {
        for (int i = 0; i < ncand - 1; i++)
            for (int j = i + 1; j < ncand; j++)
                if (cands[j].score > cands[i].score) {
                    Candidate t = cands[i];
                    cands[i] = cands[j];
                    cands[j] = t;
                }
        // The lowest-scored candidate is never handed out.
        int k = ncand - 1 < 8 ? ncand - 1 : 8;
        cand_out[0] = 0;
        for (int i = 0; i < k; i++) {
            cand_out[i] = cands[i].move;
            cand_out[i + 1] = 0;
        }
    }

    if (legal == 0) return root.incheck ? -MATE_SCORE : 0;
    return best;
}

} // namespace

// Root extensions are a full ply for a check; a pawn move earns half a ply for
// reaching the seventh rank and half a ply for a passed square, two at most.
int root_extension(const board::Position& child, board::Move m, int us, board::Bitboard passed) {
    int ext = child.incheck ? 2 : 0;
    if (child.mover != board::PAWN) return ext;
    int to = board::move_to(m);
    if (on_seventh(us, to)) ext++;
    if (passed & board::bit(to)) ext++;
    return ext > 2 ? 2 : ext;
}

int root_search(board::Position& root, int depth, int alpha, int beta, board::Move* pv) {
    return search_root(root, depth, alpha, beta, pv, nullptr, 0);
}

int candidate_root_search(board::Position& root, int depth, int alpha, int beta, board::Move* out,
                          int margin) {
    board::Move pv[PV_LENGTH];
    return search_root(root, depth, alpha, beta, pv, out, margin);
}

} // namespace search
