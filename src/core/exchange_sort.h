// The exchange sort that orders root moves, builder candidates and book lines.
#pragma once

namespace core {

// For every i and every later j, swaps the two when better(a[j], a[i]).  The
// best element comes first; elements that compare equal do NOT keep their
// order in general (a better element swapped forward sends the one it
// displaces behind its equals).  The search's move order, and with it every
// result, depends on exactly this tie behaviour: do not replace it by a stable
// or a library sort.
template <class T, class Better> void exchange_sort(T* a, int n, Better better) {
    for (int i = 0; i < n - 1; i++)
        for (int j = i + 1; j < n; j++)
            if (better(a[j], a[i])) {
                T t = a[i];
                a[i] = a[j];
                a[j] = t;
            }
}

} // namespace core
