// Runs a piece of code with one of the standard streams sent to a temporary
// file, and hands back what it wrote.
#pragma once
#include <cstdio>
#include <string>
#include <unistd.h>

namespace test_support {

template <class F> std::string capture_fd(int fd, F&& f) {
    fflush(stdout);
    fflush(stderr);
    FILE* tmp = tmpfile();
    int saved = dup(fd);
    dup2(fileno(tmp), fd);
    f();
    fflush(stdout);
    fflush(stderr);
    dup2(saved, fd);
    close(saved);
    std::string text;
    rewind(tmp);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, tmp)) > 0) text.append(buf, n);
    fclose(tmp);
    return text;
}

template <class F> std::string capture_stdout(F&& f) {
    return capture_fd(1, f);
}
template <class F> std::string capture_stderr(F&& f) {
    return capture_fd(2, f);
}

} // namespace test_support
