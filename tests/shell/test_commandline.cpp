// The command-line parser and its messages.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "shell/commandline.h"
#include "support/capture.h"

namespace {

using core::settings;

// Feeds argument lists to the command-line parser and checks its return value, its standard error
// and the variables it writes. The lists go through parse(), which turns them into a C argv and
// captures the messages. Accepted options write to the global settings, so the fixture puts those
// back before each of its tests. One test passes a table of its own that points at local
// variables, and the usage text is checked without the fixture.
struct ParseCase {
    std::vector<std::string> args; // after the program name
    int result;
    const char* message; // standard error
};

int parse(const std::vector<std::string>& args, std::string& err,
          const shell::OptionSpec* table = shell::option_table) {
    // argv needs writable characters, so the pointers go into this copy, which lives until the
    // parser has returned. The loop takes each string by reference; pointers into loop copies
    // would dangle.
    std::vector<std::string> keep = args;
    std::vector<char*> argv = {const_cast<char*>("orlo")};
    for (std::string& a : keep) argv.push_back(a.data());
    argv.push_back(nullptr);
    int r = 0;
    // The count leaves out the closing null pointer: for {"-log"} argv holds three entries and the
    // parser is told two.
    err = test_support::capture_stderr(
        [&] { r = shell::parse_command_line(int(argv.size()) - 1, argv.data(), table); });
    return r;
}

class CommandLine : public ::testing::Test {
  protected:
    void SetUp() override { settings = core::Settings{"", 0, 0, 0, 0, 10, 14}; }
};

TEST_F(CommandLine, ErrorsNameWhatWasWrong) {
    // Argument numbers in the messages start at 1 after the program name, so in "-cpu 1 5" the
    // stray 5 is argument 3. "-report" takes no value, so the missing argument in its row is that
    // of "-hd2".
    const ParseCase cases[] = {
        {{"-help"}, 1, "Error. option -help not found.\n"},
        {{"-lmr", "1"}, 1, "Error. option -lmr not found.\n"},
        {{"-ckq", "1"}, 1, "Error. option -ckq not found.\n"},
        {{"-nmp", "0"}, 1, "Error. option -nmp not found.\n"},
        {{"log", "x"}, 1, "Error in command line processing.  option expected at argument 1\n"},
        {{"-cpu", "1", "5"},
         1,
         "Error in command line processing.  option expected at argument 3\n"},
        {{"-log"}, 1, "Error.  No argument.\n"},
        {{"-report", "-hd2"}, 1, "Error.  No argument.\n"},
        {{"-hd1", "6", "-HD2", "9", "-Razor", "3"}, 0, ""},
    };
    for (const ParseCase& c : cases) {
        std::string err;
        EXPECT_EQ(parse(c.args, err), c.result) << c.args[0];
        EXPECT_EQ(err, c.message) << c.args[0];
    }
}

TEST_F(CommandLine, ValuesReachTheirSettings) {
    std::string err;
    ASSERT_EQ(parse({"-HD1", "6", "-hd2", "9", "-omt", "5", "-report", "-cpu", "1", "-log",
                     "engine.log", "-cpu", "0", "-razor", "20"},
                    err),
              0);
    EXPECT_EQ(settings.hd1, 6);
    EXPECT_EQ(settings.hd2, 9);
    EXPECT_EQ(settings.omt, 5);
    EXPECT_EQ(settings.report, 1);
    EXPECT_EQ(settings.cpu, 0); // the later occurrence wins
    EXPECT_STREQ(settings.log, "engine.log");
    EXPECT_EQ(settings.razor, 20);
    // Parsing stores 20 as given; only this call brings it down to 8. The -3 further on passes
    // through it unchanged.
    shell::clamp_settings();
    EXPECT_EQ(settings.razor, 8);

    // Numbers read their leading digits, or 0.
    ASSERT_EQ(parse({"-hd1", "7x", "-hd2", "abc", "-razor", "-3", "-cpu", "99999999999"}, err), 0);
    EXPECT_EQ(settings.hd1, 7);
    EXPECT_EQ(settings.hd2, 0);
    // The given number does not fit an int and ends at the largest one instead of wrapping.
    EXPECT_EQ(settings.cpu, 2147483647);
    shell::clamp_settings();
    EXPECT_EQ(settings.razor, -3);
}

TEST_F(CommandLine, LongLogNameIsCutToFit) {
    std::string err;
    ASSERT_EQ(parse({"-log", std::string(700, 'L')}, err), 0);
    // One byte of the array stays reserved for the terminating null.
    EXPECT_EQ(std::string(settings.log), std::string(sizeof settings.log - 1, 'L'));
}

TEST_F(CommandLine, TableKindsDecideWhatIsTaken) {
    double real = 0;
    int untouched = 42;
    // The table is passed without a length, so the closing row with the null target marks its end.
    // Kind 9 stands for a row the parser cannot interpret.
    const shell::OptionSpec table[] = {
        {"ratio", &real, shell::OPT_REAL, 0},
        {"noop", &untouched, shell::OPT_NONE, 0},
        {"odd", &untouched, 9, 0},
        {"", nullptr, shell::OPT_NONE, 0},
    };
    std::string err;
    EXPECT_EQ(parse({"-ratio", "2.5", "-noop", "-RATIO", "0.25"}, err, table), 0);
    // Both spellings reach the same row, so 0.25 replaces 2.5.
    EXPECT_DOUBLE_EQ(real, 0.25);
    EXPECT_EQ(untouched, 42);
    // A value after an option that takes none is not an option.
    EXPECT_EQ(parse({"-noop", "3"}, err, table), 1);
    EXPECT_EQ(err, "Error in command line processing.  option expected at argument 2\n");
    EXPECT_EQ(parse({"-odd"}, err, table), 1);
    EXPECT_EQ(err, "Error.  Do not understand command line switch.");
}

TEST(Usage, ListsTheAdvertisedOptions) {
    std::string text = test_support::capture_stderr([] { shell::print_usage("./orlo"); });
    EXPECT_EQ(text, "\nusage: ./orlo {options} \n\n"
                    "  -log FILE      log file name\n"
                    "  -cpu {0|1}     cpu time?\n"
                    "  -help          display this help message\n"
                    "  -lmr {1|0}     use late move reductions\n"
                    "  -ckq {1|0}     use checks in quies\n"
                    "  -nmp {1|0}     use null move pruning\n"
                    "\n");
}

} // namespace
