// The one choice of the search kind: each kind's calls, as its folder
// declares them, and what a fresh search asks of every kind.
#include "search/seam.h"

#include "search/classic/ordering.h"
#include "search/classic/root.h"
#include "search/modern/histories.h"
#include "search/modern/modern.h"

namespace search {

namespace {

constexpr SearchCalls CLASSIC = {classic::begin, classic::iteration, &classic::ROOT_MOVES};
constexpr SearchCalls MODERN = {modern::begin, modern::iteration, &modern::ROOT_MOVES};

} // namespace

const SearchCalls& search_calls(SearchKind kind) {
    return kind == SearchKind::modern ? MODERN : CLASSIC;
}

void forget_histories(Worker& w) {
    classic::clear_history(w.classic.history);
    modern::clear_histories(w.modern.history);
}

} // namespace search
