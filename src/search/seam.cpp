// The one choice of the search kind: each kind's calls, as its folder
// declares them.
#include "search/seam.h"

#include "search/classic/root.h"
#include "search/modern/modern.h"

namespace search {

namespace {

constexpr SearchCalls CLASSIC = {classic::begin, classic::iteration, &classic::ROOT_MOVES};
constexpr SearchCalls MODERN = {modern::begin, modern::iteration, &modern::ROOT_MOVES};

} // namespace

const SearchCalls& search_calls(SearchKind kind) {
    return kind == SearchKind::modern ? MODERN : CLASSIC;
}

} // namespace search
