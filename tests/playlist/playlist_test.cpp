/*
 * Checks how Playlist picks the next song. It covers what AtSongEnd, SkipForward and SkipBack
 * return and make current under each RepeatMode, how entries a predicate calls unplayable are
 * stepped over, and how Remove, Move and Insert keep the current song. It also checks that seeded
 * shuffle plays every song exactly once per round. Entries are named "/songs/N.mid" by their first
 * index, so Name can still identify a song by its stem after edits move it. The parameterized
 * suites run over tables of cases, and PrintTo makes gtest show a case by its name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "playlist/playlist.h"

namespace tamsel {
namespace {

using namespace std::chrono_literals;

// Each stem is the entry's index at creation, so after edits the stem, not the position, tells
// which song it is.
Playlist ListOf(std::size_t count)
{
    Playlist list;
    for (std::size_t i = 0; i < count; ++i) list.Add({"/songs/" + std::to_string(i) + ".mid", std::nullopt, std::nullopt});
    return list;
}

// A nullopt index gives "stop", so an ended play can be compared as a string like any song.
std::string Name(const Playlist& list, std::optional<std::size_t> index)
{
    return index ? list.Entries()[*index].path.stem().string() : "stop";
}

// A next of nullopt means play stops at the song end.
struct EndCase {
    const char* name;
    RepeatMode repeat;
    std::size_t current;
    std::optional<std::size_t> next;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class SongEndTest : public ::testing::TestWithParam<EndCase> {};

// AtSongEnd both returns the next index and makes it current. Current is only checked when play
// goes on.
TEST_P(SongEndTest, NextSongFollowsTheRepeatMode)
{
    Playlist list = ListOf(3);
    list.SetRepeat(GetParam().repeat);
    list.SetCurrent(GetParam().current);
    EXPECT_EQ(list.AtSongEnd(), GetParam().next);
    if (GetParam().next) {
        EXPECT_EQ(list.Current(), GetParam().next);
    }
}

// With three songs, for example, WholeList at index 2 wraps to 0, while Off at index 2 stops.
// OneSong returns the same index, even on the last song.
INSTANTIATE_TEST_SUITE_P(Playlist, SongEndTest,
                         ::testing::Values(EndCase{"OffGoesOn", RepeatMode::Off, 0, 1},
                                           EndCase{"OffStopsAfterTheLast", RepeatMode::Off, 2, std::nullopt},
                                           EndCase{"OneSongRepeatsIt", RepeatMode::OneSong, 1, 1},
                                           EndCase{"OneSongRepeatsTheLast", RepeatMode::OneSong, 2, 2},
                                           EndCase{"WholeListGoesOn", RepeatMode::WholeList, 1, 2},
                                           EndCase{"WholeListWraps", RepeatMode::WholeList, 2, 0}));

// SkipForward does not repeat under OneSong. From 1 it goes to 2, and from the last song it stops.
// After WholeList is set, it wraps to 0.
TEST(Playlist, SkipForwardLeavesARepeatedSong)
{
    Playlist list = ListOf(3);
    list.SetRepeat(RepeatMode::OneSong);
    list.SetCurrent(1);
    EXPECT_EQ(list.SkipForward(), 2u);
    EXPECT_EQ(list.SkipForward(), std::nullopt);
    list.SetRepeat(RepeatMode::WholeList);
    EXPECT_EQ(list.SkipForward(), 0u);
}

// elapsed is how far into the current song the skip happens.
struct BackCase {
    const char* name;
    RepeatMode repeat;
    std::size_t current;
    std::chrono::nanoseconds elapsed;
    std::size_t expected;
};

void PrintTo(const BackCase& c, std::ostream* out) { *out << c.name; }

class SkipBackTest : public ::testing::TestWithParam<BackCase> {};

// SkipBack returns the chosen index and makes it current.
TEST_P(SkipBackTest, EarlyGoesBackLateRestarts)
{
    Playlist list = ListOf(3);
    list.SetRepeat(GetParam().repeat);
    list.SetCurrent(GetParam().current);
    EXPECT_EQ(list.SkipBack(GetParam().elapsed), GetParam().expected);
    EXPECT_EQ(list.Current(), GetParam().expected);
}

// The boundary is 3 s. At 2999 ms SkipBack goes to the song before, and at 3 s it restarts the
// current song. The first song restarts under Off, wraps to the last under WholeList, and goes
// back normally under OneSong.
INSTANTIATE_TEST_SUITE_P(
    Playlist, SkipBackTest,
    ::testing::Values(BackCase{"AtTheStart", RepeatMode::Off, 1, 0s, 0}, BackCase{"JustBeforeThree", RepeatMode::Off, 1, 2999ms, 0},
                      BackCase{"AtThree", RepeatMode::Off, 1, 3s, 1}, BackCase{"Later", RepeatMode::Off, 2, 95s, 2},
                      BackCase{"FirstSongRestarts", RepeatMode::Off, 0, 1s, 0},
                      BackCase{"FirstSongWrapsUnderWholeList", RepeatMode::WholeList, 0, 1s, 2},
                      BackCase{"OneSongStillGoesBack", RepeatMode::OneSong, 2, 1s, 1}));

// A missing file is stepped over and never stops the list; a list of none
// that play stops instead of going round for ever.
TEST(Playlist, UnplayableEntriesAreSkipped)
{
    // Of five songs, 1, 2 and 4 count as unplayable. From 0 play steps over 1 and 2 to reach 3,
    // then steps over 4 and wraps to 0. A skip back from 0 wraps over 4 to 3.
    Playlist list = ListOf(5);
    const std::set<std::size_t> missing{1, 2, 4};
    const auto playable = [&](std::size_t i) { return !missing.contains(i); };
    list.SetRepeat(RepeatMode::WholeList);
    EXPECT_EQ(list.Start(playable), 0u);
    EXPECT_EQ(list.AtSongEnd(playable), 3u);
    EXPECT_EQ(list.AtSongEnd(playable), 0u);
    EXPECT_EQ(list.SkipBack(0s, playable), 3u);

    list.SetRepeat(RepeatMode::OneSong);
    list.SetCurrent(1);  // picked, then its file went
    // An unplayable current song is not repeated under OneSong; play moves on to the next playable
    // one.
    EXPECT_EQ(list.AtSongEnd(playable), 3u);

    list.SetRepeat(RepeatMode::WholeList);
    const auto none = [](std::size_t) { return false; };
    // With nothing playable, play stops under WholeList and under shuffle alike.
    EXPECT_EQ(list.AtSongEnd(none), std::nullopt);
    EXPECT_EQ(list.Start(none), std::nullopt);
    list.SetShuffle(true, 7);
    EXPECT_EQ(list.AtSongEnd(none), std::nullopt);
}

TEST(Playlist, EditsKeepTheCurrentSong)
{
    // Trace: songs 0..4 with 2 current. Remove(0) gives 1,2,3,4. Move(1,3) gives 1,3,4,2.
    // Move(0,3) gives 3,4,2,1. Insert(0) gives new,3,4,2,1. Song "2" stays current throughout.
    Playlist list = ListOf(5);
    list.SetCurrent(2);
    list.Remove(0);
    EXPECT_EQ(Name(list, list.Current()), "2");
    list.Move(1, 3);  // the current song itself
    EXPECT_EQ(Name(list, list.Current()), "2");
    list.Move(0, 3);  // a song from before it to after it
    EXPECT_EQ(Name(list, list.Current()), "2");
    list.Insert(0, {"/songs/new.mid", std::nullopt, std::nullopt});
    EXPECT_EQ(Name(list, list.Current()), "2");
    std::vector<std::string> names;
    for (const PlaylistEntry& entry : list.Entries()) names.push_back(entry.path.stem().string());
    EXPECT_EQ(names, (std::vector<std::string>{"new", "3", "4", "2", "1"}));
    // Both calls name index 5 in a list of five, one past the end.
    EXPECT_THROW(list.Remove(5), std::out_of_range);
    EXPECT_THROW(list.Move(0, 5), std::out_of_range);
}

// The playing song removed: nothing is current, but what followed it comes
// next and what came before it is the song before.
TEST(Playlist, RemovingThePlayingSongKeepsItsPlace)
{
    // Start and one song end make the second song of the order play. before and after are its
    // neighbours in play order, and they are read before Remove changes the indices.
    for (const bool shuffle : {false, true}) {
        Playlist list = ListOf(4);
        list.SetShuffle(shuffle, 3);
        list.Start();
        const std::size_t playing = *list.AtSongEnd();
        const auto order = shuffle ? list.PlayOrder() : std::vector<std::size_t>{0, 1, 2, 3};
        const std::string before = Name(list, order[0]);
        const std::string after = Name(list, order[2]);

        list.Remove(playing);
        EXPECT_EQ(list.Current(), std::nullopt) << shuffle;
        // The copy lets both AtSongEnd and SkipBack start from the same state after the removal.
        Playlist back = list;
        EXPECT_EQ(Name(list, list.AtSongEnd()), after) << shuffle;
        // 10 s is past the 3-second mark, yet with nothing current, SkipBack goes to the song
        // before.
        EXPECT_EQ(Name(back, back.SkipBack(10s)), before) << shuffle;
    }
    // The removed song's place is kept as a position: an entry inserted there comes next. Once the
    // list is emptied, play stops.
    Playlist list = ListOf(3);
    list.SetCurrent(1);
    list.Remove(1);
    list.Insert(1, {"/songs/new.mid", std::nullopt, std::nullopt});
    EXPECT_EQ(Name(list, list.AtSongEnd()), "new");
    list.Remove(0);
    list.Remove(0);
    list.Remove(0);
    EXPECT_EQ(list.AtSongEnd(), std::nullopt);
}

// Calls AtSongEnd up to `songs` times and stops early at the first nullopt.
std::vector<std::size_t> PlayRound(Playlist& list, std::size_t songs)
{
    std::vector<std::size_t> played;
    for (std::size_t i = 0; i < songs; ++i) {
        const auto next = list.AtSongEnd();
        if (!next) break;
        played.push_back(*next);
    }
    return played;
}

// Takes the vector by value so the sort leaves the caller's copy alone. Returns true only when the
// sorted indices are exactly 0..size-1.
bool IsPermutation(std::vector<std::size_t> played, std::size_t size)
{
    std::sort(played.begin(), played.end());
    for (std::size_t i = 0; i < played.size(); ++i) {
        if (played[i] != i) return false;
    }
    return played.size() == size;
}

// Covers sizes from 1 to 57 with 20 seeds each. The first round is Start plus size-1 song ends.
// Each of the three rounds after it must also be a permutation, and no round may begin with the
// song that ended the one before.
TEST(Playlist, ShufflePlaysEverySongOnceBeforeAnyRepeats)
{
    for (const std::size_t size : {1u, 2u, 3u, 10u, 57u}) {
        for (std::uint64_t seed = 0; seed < 20; ++seed) {
            Playlist list = ListOf(size);
            list.SetRepeat(RepeatMode::WholeList);
            list.SetShuffle(true, seed);
            std::size_t last = *list.Start();
            std::vector<std::size_t> round{last};
            auto rest = PlayRound(list, size - 1);
            round.insert(round.end(), rest.begin(), rest.end());
            ASSERT_TRUE(IsPermutation(round, size)) << size << " " << seed;
            last = round.back();
            for (int again = 0; again < 3; ++again) {
                round = PlayRound(list, size);
                ASSERT_TRUE(IsPermutation(round, size)) << size << " " << seed;
                if (size > 1) {
                    EXPECT_NE(round.front(), last) << "a song twice in a row across rounds";
                }
                last = round.back();
            }
        }
    }
    // Picking song 4 counts it as played, so without repeat the ten calls yield only the other
    // five songs and then stop.
    Playlist once = ListOf(6);
    once.SetShuffle(true, 11);
    once.SetCurrent(4);
    const auto round = PlayRound(once, 10);
    EXPECT_EQ(round.size(), 5u) << "without repeat a shuffled list stops after every song played once";
    EXPECT_EQ(std::count(round.begin(), round.end(), 4u), 0);
}

TEST(Playlist, ShuffleIsDrawnFromItsSeed)
{
    // The order is read without Start, straight from SetShuffle.
    const auto order = [](std::uint64_t seed) {
        Playlist list = ListOf(30);
        list.SetShuffle(true, seed);
        return list.PlayOrder();
    };
    EXPECT_EQ(order(5), order(5));
    EXPECT_NE(order(5), order(6));
}

// Turning shuffle on mid-song, picking songs and editing the list during a
// round still plays each song once: none twice, none left out.
TEST(Playlist, ShuffleRoundSurvivesPicksAndEdits)
{
    // Eight songs with 3 current when shuffle is turned on, so 3 counts as played. After two song
    // ends, song 3 is picked again, and then the song last in play order is picked.
    for (std::uint64_t seed = 0; seed < 30; ++seed) {
        Playlist list = ListOf(8);
        list.SetCurrent(3);
        list.SetShuffle(true, seed);
        std::multiset<std::string> played{Name(list, list.Current())};
        played.insert(Name(list, list.AtSongEnd()));
        played.insert(Name(list, list.AtSongEnd()));
        // Pick a song already played and one not yet played.
        list.SetCurrent(3);
        const std::size_t unplayed = list.PlayOrder().back();
        list.SetCurrent(unplayed);
        played.insert(Name(list, list.Current()));
        list.Add({"/songs/added.mid", std::nullopt, std::nullopt});
        // dropped is the last song in play order, or the one before it when the added song is
        // last, so the added song is never the one removed.
        const std::size_t dropped = list.PlayOrder().back() == list.Size() - 1 ? list.PlayOrder()[list.Size() - 2]
                                                                                : list.PlayOrder().back();
        const std::string droppedName = Name(list, dropped);
        list.Remove(dropped);
        list.Move(0, list.Size() - 1);
        // Plays to the end of the round. The multiset keeps duplicates, so a song played twice
        // would show up in the comparison.
        for (auto next = list.AtSongEnd(); next; next = list.AtSongEnd()) played.insert(Name(list, next));

        std::multiset<std::string> expected{"0", "1", "2", "3", "4", "5", "6", "7", "added"};
        expected.erase(droppedName);
        EXPECT_EQ(played, expected) << seed;
    }
}

TEST(Playlist, ShuffleOffKeepsTheSongAndGoesOnInListOrder)
{
    Playlist list = ListOf(6);
    list.SetShuffle(true, 9);
    const std::size_t playing = *list.Start();
    list.SetShuffle(false);
    EXPECT_EQ(list.Current(), playing);
    // With shuffle off, play goes on in list order from the kept song, and stops when that song is
    // the last of the six.
    EXPECT_EQ(list.AtSongEnd(), playing + 1 < 6 ? std::optional<std::size_t>(playing + 1) : std::nullopt);
}

}  // namespace
}  // namespace tamsel
