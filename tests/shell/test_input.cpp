// Line input over a real non-blocking pipe on descriptor 0, and over a test text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "shell/input.h"

namespace {

using shell::MAX_LINE;

// Puts the read end of a pipe on descriptor 0 for the length of a test.
class PipeInput : public ::testing::Test {
  protected:
    int saved_stdin = -1;
    int writer = -1;

    void SetUp() override {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        saved_stdin = dup(0);
        dup2(fds[0], 0);
        close(fds[0]);
        writer = fds[1];
        ASSERT_EQ(shell::input_init(), 1);
        shell::input_set_text(nullptr);
    }
    void TearDown() override {
        if (writer >= 0) close(writer);
        dup2(saved_stdin, 0);
        close(saved_stdin);
        shell::input_set_text(nullptr);
    }
    void send(const std::string& text) {
        ASSERT_EQ(write(writer, text.data(), text.size()), ssize_t(text.size()));
    }
    void hang_up() {
        close(writer);
        writer = -1;
    }
    // The next line, or "<none>" when no complete line is waiting.
    std::string next() {
        static char line[MAX_LINE];
        return shell::input_line(line) ? std::string(line) : std::string("<none>");
    }
};

TEST_F(PipeInput, HalfLineWaitsForItsEnd) {
    EXPECT_EQ(next(), "<none>");
    send("isre");
    EXPECT_EQ(next(), "<none>");
    EXPECT_EQ(shell::input_closed(), 0);
    send("ady\nuci\npos");
    EXPECT_EQ(next(), "isready\n");
    EXPECT_EQ(next(), "uci\n");
    EXPECT_EQ(next(), "<none>");
    send("ition startpos\n");
    EXPECT_EQ(next(), "position startpos\n");
}

TEST_F(PipeInput, LongLineIsCutAndItsRestIsTheNextLine) {
    std::string head(MAX_LINE - 1, 'a');
    send(head + "bcd\n");
    EXPECT_EQ(next(), head);
    EXPECT_EQ(next(), "bcd\n");
    // A line of exactly the longest length: its line feed arrives alone.
    send(head + "\n");
    EXPECT_EQ(next(), head);
    EXPECT_EQ(next(), "\n");
    // One shorter fits whole.
    send(head.substr(1) + "\n");
    EXPECT_EQ(next(), head.substr(1) + "\n");
}

TEST_F(PipeInput, EndOfInputDeliversTheUnterminatedLastLine) {
    send("isready\nquit");
    hang_up();
    EXPECT_EQ(next(), "isready\n");
    EXPECT_EQ(shell::input_closed(), 0);
    EXPECT_EQ(next(), "quit");
    EXPECT_EQ(shell::input_closed(), 1);
    EXPECT_EQ(next(), "<none>");
    shell::input_wait(60000); // returns at once: nothing more can come
}

TEST_F(PipeInput, WaitReturnsWhenInputArrives) {
    send("uci\n");
    shell::input_wait(60000);
    EXPECT_EQ(next(), "uci\n");
}

TEST(TextInput, TextServesLinesThenEnds) {
    shell::input_set_text("a\n\nb");
    char line[MAX_LINE];
    ASSERT_EQ(shell::input_line(line), 1);
    EXPECT_STREQ(line, "a\n");
    ASSERT_EQ(shell::input_line(line), 1);
    EXPECT_STREQ(line, "\n");
    ASSERT_EQ(shell::input_line(line), 1);
    EXPECT_STREQ(line, "b");
    EXPECT_EQ(shell::input_line(line), 0);
    EXPECT_EQ(shell::input_closed(), 1);
    shell::input_set_text(nullptr);
}

} // namespace
