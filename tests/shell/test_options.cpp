// The option records: their `uci` lines, the reading of a setoption value for
// each type, and the rows of the engine's own table.
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <strings.h>

#include "shell/options.h"

namespace {

// Checks how option records are listed and how the text of a setoption becomes a number and a
// text. The first two tests use records built here, whose callback does nothing, so no engine
// setting is touched. The last walks the engine's own table and checks the rules that a new row
// must keep.
void ignore(const shell::OptionValue&) {}

using shell::Option;
using shell::OptionType;

// For a check the default is held in number, where 1 is listed as true.
const Option check_on{.name = "Ponder", .type = OptionType::CHECK, .number = 1, .apply = ignore};
const Option spin{.name = "Move Overhead",
                  .type = OptionType::SPIN,
                  .number = 10,
                  .min = 0,
                  .max = 5000,
                  .apply = ignore};
// Differs from spin in above_max_tried: 1000000 is kept although the maximum is 4096, while spin
// brings 99999 down to 5000. The minimum still holds, so -4 becomes 0.
const Option spin_tried{.name = "Hash",
                        .type = OptionType::SPIN,
                        .number = 32,
                        .min = 0,
                        .max = 4096,
                        .above_max_tried = true,
                        .apply = ignore};
// The default is held in text, not as an index. A value that is read gives its index among the
// choices, so "modern" becomes 1.
const Option combo{.name = "Search",
                   .type = OptionType::COMBO,
                   .text = "classic",
                   .choices = {"classic", "modern"},
                   .apply = ignore};
const Option button{.name = "Clear Hash", .type = OptionType::BUTTON, .apply = ignore};
const Option text{
    .name = "EvalFile", .type = OptionType::STRING, .text = "<built-in>", .apply = ignore};

TEST(OptionRecords, ListingLineOfEachType) {
    const struct {
        const Option& o;
        const char* line;
    } cases[] = {
        {check_on, "option name Ponder type check default true"},
        {spin, "option name Move Overhead type spin default 10 min 0 max 5000"},
        {combo, "option name Search type combo default classic var classic var modern"},
        {button, "option name Clear Hash type button"},
        {text, "option name EvalFile type string default <built-in>"},
    };
    for (const auto& c : cases) {
        char line[256];
        shell::format_option(c.o, line, sizeof line);
        EXPECT_STREQ(line, c.line);
    }
    // A line longer than its buffer is cut, never overrun.
    char short_line[20];
    // Twenty bytes hold 19 characters and the terminating null, so the cut falls right after the
    // space behind "Search".
    shell::format_option(combo, short_line, sizeof short_line);
    EXPECT_STREQ(short_line, "option name Search ");
}

TEST(OptionRecords, ValuesAreReadForTheirType) {
    const struct {
        const Option& o;
        const char* given;
        // When false, number and text in the row are fillers that the loop does not compare.
        bool accepted;
        int number;
        // A spin keeps the text as it was given even when the number was limited, as with "99999"
        // and 5000. A combo gives the spelling of its choice, so "Modern" becomes "modern".
        const char* text;
    } cases[] = {
        {check_on, "TRUE", true, 1, "true"},
        {check_on, "false", true, 0, "false"},
        {check_on, "true really", true, 0, "false"}, // anything but true is off
        {spin, "30", true, 30, "30"},
        {spin, "-5", true, 0, "-5"},
        {spin, "99999", true, 5000, "99999"},
        {spin, "many", true, 0, "many"},
        {spin_tried, "1000000", true, 1000000, "1000000"},
        {spin_tried, "-4", true, 0, "-4"},
        {combo, "Modern", true, 1, "modern"},
        {combo, "classic", true, 0, "classic"},
        {combo, "fast", false, 0, ""},
        {combo, "", false, 0, ""},
        {text, "/tmp/My Weights.txt", true, 0, "/tmp/My Weights.txt"},
        {button, "", true, 0, ""},
    };
    for (const auto& c : cases) {
        // The reader takes both forms: the lowered one lets "TRUE" and "Modern" match, and the
        // given one keeps the capitals of a file path.
        std::string lowered = c.given;
        for (char& ch : lowered) ch = char(tolower(ch));
        shell::OptionValue v;
        EXPECT_EQ(shell::read_option_value(c.o, c.given, lowered.c_str(), v), c.accepted)
            << c.o.name << " " << c.given;
        if (!c.accepted) continue;
        EXPECT_EQ(v.number, c.number) << c.o.name << " " << c.given;
        EXPECT_STREQ(v.text, c.text) << c.o.name << " " << c.given;
    }
}

// Each row can be found by its name in any letter case, and its default is a
// value it accepts as it stands: a row added with a default outside its range
// or choices would list a value the engine does not take.
TEST(OptionTable, RowsAreConsistent) {
    ASSERT_LE(shell::option_count, shell::MAX_OPTIONS);
    std::set<std::string> names;
    for (int i = 0; i < shell::option_count; ++i) {
        const Option& o = shell::options[i];
        std::string lowered = o.name;
        for (char& ch : lowered) ch = char(tolower(ch));
        // Names are compared lowered, so two rows that differ only in letter case count as a
        // duplicate.
        EXPECT_TRUE(names.insert(lowered).second) << o.name;
        // The lookup must return this very row, not merely some row.
        EXPECT_EQ(shell::find_option(lowered.c_str()), i) << o.name;
        EXPECT_NE(o.apply, nullptr) << o.name;
        if (o.type == OptionType::SPIN) {
            EXPECT_LE(o.min, o.number) << o.name;
            EXPECT_LE(o.number, o.max) << o.name;
        }
        if (o.type == OptionType::COMBO) {
            shell::OptionValue v;
            // The default is passed as the lowered form too, without being lowered first.
            EXPECT_TRUE(shell::read_option_value(o, o.text, o.text, v)) << o.name;
        }
    }
    EXPECT_EQ(shell::find_option("clear hash"), shell::find_option("CLEAR HASH"));
    // The start of a name is not enough to find its option.
    EXPECT_EQ(shell::find_option("clear"), -1);
    EXPECT_EQ(shell::find_option(""), -1);
}

} // namespace
