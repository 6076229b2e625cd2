// What the diagnostics print: the bitboard drawings, the evasion and quiescence
// mismatch reports and the exchange-evaluation log.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "diag/bitboard_print.h"
#include "diag/verify.h"
#include "gen/helpers.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(BitboardPrint, DrawsRankEightFirst) {
    CaptureStdout();
    diag::print_bitboard(0x8000000000000001ull | (1ull << 12));
    EXPECT_EQ(GetCapturedStdout(), "\nBITS"
                                   "\n - - - - - - - #"
                                   "\n - - - - - - - -\n - - - - - - - -\n - - - - - - - -"
                                   "\n - - - - - - - -\n - - - - - - - -"
                                   "\n - - - - # - - -"
                                   "\n # - - - - - - -\n");
    CaptureStdout();
    diag::print_bitboards(0x3ull, 0x2ull | (1ull << 63));
    std::string out = GetCapturedStdout();
    EXPECT_EQ(out.substr(0, 23), "\nOK  \n\n - - - - - - - #");
    EXPECT_EQ(out.substr(out.size() - 18), "\n X # - - - - - -\n");
}

TEST(CheckEvasions, SilentWhenTheModesAgreeReportsWhenNot) {
    board::Position p = testutil::fen("4k3/8/8/3pP3/4K3/8/8/8 w - d6");
    CaptureStdout();
    EXPECT_EQ(diag::check_evasions(p), 0);
    EXPECT_EQ(GetCapturedStdout(), "");
    // Out of check the evasion mode has only king moves, so the counts differ.
    p = testutil::fen("");
    CaptureStdout();
    EXPECT_EQ(diag::check_evasions(p), 1);
    std::string out = GetCapturedStdout();
    EXPECT_EQ(out.rfind("Hey, move list size does not match!\nHey 0 is NOT in check!\n", 0), 0u);
    // Both lists follow, sorted by move code, each move in a six-wide column.
    EXPECT_NE(out.find("\nb1a3  b1c3  g1f3  g1h3  a2a3  "), std::string::npos) << out;
}

TEST(CheckQMoves, ReportsEachMissingMove) {
    CaptureStdout();
    EXPECT_EQ(diag::check_qmoves(testutil::fen("")), 0);
    EXPECT_EQ(GetCapturedStdout(), "");
    // A king on the edge unmasking its rook: the generator only hands out all
    // king moves from squares off the edge, so these discovered checks are not
    // in the list.
    CaptureStdout();
    EXPECT_EQ(diag::check_qmoves(testutil::fen("k7/8/8/8/K7/8/8/R7 w - -")), 3);
    EXPECT_EQ(GetCapturedStdout(), "\nHEY - move not found in list: a4b3"
                                   "\nHEY - move not found in list: a4b4"
                                   "\nHEY - move not found in list: a4b5");
}

TEST(SeeReport, BothValuesOfEveryMoveGoToTheLog) {
    board::Position p = testutil::fen("4k3/8/8/3n4/4P3/8/8/4K3 w - -");
    EXPECT_EQ(diag::see_report(p), 0) << "no log: nothing written, still compared";
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    core::log_file = f;
    EXPECT_EQ(diag::see_report(p), 0);
    core::log_file = nullptr;
    std::string log(4096, '\0');
    rewind(f);
    log.resize(fread(log.data(), 1, log.size(), f));
    fclose(f);
    EXPECT_EQ(log.rfind("\n---------[ see ]--------------\n mv = ", 0), 0u);
    EXPECT_NE(log.find(" mv = e4d5  see =   3     3\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" mv = e4e5  see =   0     0\n"), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - 3), "\n\n\n");
}

} // namespace
