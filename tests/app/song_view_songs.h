/*
 * Builds the songs the song-view tests open: a Pellomar text song, a multi-channel SMF, a karaoke
 * SMF and an in-memory song with one huge lyric event. The SMF builders insert raw event bytes
 * into a CMidi at absolute ticks, 480 to a quarter note, pair each note-on with its note-off
 * through Note, close every track with an end-of-track meta event at one shared tick and save the
 * result. KaraokeWords lists the ticks and texts the karaoke file is built from.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/midi.h"
#include "songfile/song_file.h"
#include "song_files.h"
#include "text/code_page.h"

namespace tamsel::app::test {

// A Pellomar song on four lines: a melody, a bass, line 10 and drums on
// line 16. Every line key is written: an absent "6=" would be found inside "16=".
inline std::string PellomarSong()
{
    // Title and Builder are the header keys whose values the view shows in its window title.
    std::u16string lines = u"TimeBase=480\r\nTitle=夜想曲\r\nBuilder=山田 太郎\r\n"
                           u"0=--------------------------------\r\n"
                           u"1=A---C---E---H---A-------E-C-A---\r\n"
                           u"2=a-------f-------h-------a-------\r\n";
    for (const char16_t* empty : {u"3=", u"4=", u"5=", u"6=", u"7=", u"8=", u"9="}) lines += empty + std::u16string(u"\r\n");
    lines += u"10=----E-------H-------E-------H---\r\n";
    for (const char16_t* empty : {u"11=", u"12=", u"13=", u"14=", u"15="}) lines += empty + std::u16string(u"\r\n");
    lines += u"16=o-/-q-/-o-/-q-/-o-/-q-/-o-/-q-/-\r\n17=\r\n18=\r\n";
    return "PLMR\r\n" + Utf16ToAnsi(lines);
}

// The length is a single byte, so it is a valid length only for texts under 128 bytes.
inline std::vector<std::uint8_t> Meta(std::uint8_t type, const std::string& text)
{
    std::vector<std::uint8_t> bytes{0xFF, type, static_cast<std::uint8_t>(text.size())};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// The channel is ORed into the status byte, so it must be 0 to 15; the note-off sits length ticks
// later with velocity 0.
inline void Note(CMidi& song, int track, int channel, std::uint32_t tick, std::uint32_t length, int key, int velocity)
{
    const auto ch = static_cast<std::uint8_t>(channel);
    song.InsertMsg(tick, track, std::vector<std::uint8_t>{static_cast<std::uint8_t>(0x90 | ch), static_cast<std::uint8_t>(key),
                                                          static_cast<std::uint8_t>(velocity)});
    song.InsertMsg(tick + length, track,
                   std::vector<std::uint8_t>{static_cast<std::uint8_t>(0x80 | ch), static_cast<std::uint8_t>(key), 0});
}

// Five channels over four tracks: strings with a bank, piano chords, bass,
// drums, and a flute; 4/4 turning to 3/4 at bar 5 and a tempo change.
inline void WriteMultiChannelSmf(const std::filesystem::path& path)
{
    // Track 0 holds the meta events; tracks 1 to 4 hold the music.
    CMidi song(5, 480);
    song.InsertMsg(0, 0, Meta(0x03, "Multi"));
    // Time signature 4/4, the denominator given as the power of two 2.
    song.InsertMsg(0, 0, std::vector<std::uint8_t>{0xFF, 0x58, 0x04, 4, 2, 24, 8});
    // After four bars of 1920 ticks the meter becomes 3/4.
    song.InsertMsg(4 * 1920, 0, std::vector<std::uint8_t>{0xFF, 0x58, 0x04, 3, 2, 24, 8});
    // Tempo 0x07A120 is 500000 microseconds a quarter note, 120 quarter notes a minute.
    song.InsertMsg(4 * 1920, 0, std::vector<std::uint8_t>{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    // Four 4/4 bars of 1920 plus four 3/4 bars of 1440: 7680 + 5760 = 13440 ticks.
    const std::uint32_t end = 4 * 1920 + 4 * 1440;
    song.InsertMsg(0, 1, std::vector<std::uint8_t>{0xB0, 0x00, 0x08});
    song.InsertMsg(0, 1, std::vector<std::uint8_t>{0xC0, 0x30});
    song.InsertMsg(0, 2, std::vector<std::uint8_t>{0xC1, 0x00});
    song.InsertMsg(0, 3, std::vector<std::uint8_t>{0xC2, 0x21});
    song.InsertMsg(0, 4, std::vector<std::uint8_t>{0xC4, 0x49});
    // Notes keep to 1920-tick steps even after the meter change; 13440 / 1920 is 7, so steps 0 to
    // 6 fill the song exactly.
    for (std::uint32_t bar = 0; bar * 1920 < end; ++bar) {
        const std::uint32_t at = bar * 1920;
        Note(song, 1, 0, at, 1900, 55 + static_cast<int>(bar % 3) * 2, 70);
        for (int beat = 0; beat < 4; ++beat) {
            const std::uint32_t t = at + static_cast<std::uint32_t>(beat) * 480;
            Note(song, 2, 1, t, 400, 60 + (beat % 2) * 4, 60 + beat * 15);
            Note(song, 2, 1, t, 400, 67, 50);
            Note(song, 3, 2, t, 460, 36 + static_cast<int>(bar % 4) * 2, 100);
            // Channel index 9 is MIDI channel 10, the drums: 36 or 38 on each beat, 42 on each
            // off-beat.
            Note(song, 4, 9, t, 60, beat % 2 == 0 ? 36 : 38, 110);
            Note(song, 4, 9, t + 240, 60, 42, 80);
        }
        // Channel index 4, the fifth channel, so the song uses channels 1, 2, 3, 5 and 10.
        Note(song, 4, 4, at + 240, 700, 76 + static_cast<int>(bar % 5), 120);
    }
    for (int track = 0; track < 5; ++track) song.InsertMsg(end, track, std::vector<std::uint8_t>{0xFF, 0x2F, 0x00});
    SaveStandardMidiFile(song, path);
}

// A small karaoke file: "@" headers, words as text events with "\" and "/"
// breaks, and a melody that sings them.
struct KaraokeWord {
    std::uint32_t tick;
    const char* text;
};
inline const std::vector<KaraokeWord>& KaraokeWords()
{
    static const std::vector<KaraokeWord> words = {
        {480, "\\Twin"}, {720, "kle, "}, {960, "twin"}, {1200, "kle, "}, {1440, "lit"}, {1680, "tle "},
        {1920, "star"},  {2880, "/How "}, {3120, "I "},   {3360, "won"},  {3600, "der "}, {3840, "what "},
        {4080, "you "},  {4320, "are"},   {5280, "\\Up "}, {5520, "a"},    {5760, "bove "}, {6000, "the "},
        {6240, "world"},
    };
    return words;
}

inline void WriteKaraokeSmf(const std::filesystem::path& path)
{
    // Track 0 takes the karaoke marker, track 1 the headers and words, track 2 the melody.
    CMidi song(3, 480);
    song.InsertMsg(0, 0, Meta(0x01, "@KMIDI KARAOKE FILE"));
    song.InsertMsg(0, 1, Meta(0x01, "@LENGL"));
    song.InsertMsg(0, 1, Meta(0x01, "@TTwinkle"));
    for (const KaraokeWord& word : KaraokeWords()) {
        song.InsertMsg(word.tick, 1, Meta(0x01, word.text));
        // One note per word; its key comes from tick / 240 mod 8, so the word at 480 gets 60 + 2 =
        // 62.
        Note(song, 2, 0, word.tick, 220, 60 + static_cast<int>(word.tick / 240 % 8), 90);
    }
    // 7200 lies past the last word at 6240 and its 220-tick note.
    for (int track = 0; track < 3; ++track) song.InsertMsg(7200, track, std::vector<std::uint8_t>{0xFF, 0x2F, 0x00});
    SaveStandardMidiFile(song, path);
}

// A song whose second lyric is one line of 10 MB: words and spaces, no
// line break. The first two syllables are sung before it, over a melody.
inline CMidi HugeLyricSong()
{
    std::string text;
    text.reserve(10'000'000);
    // Alternates the two phrases until there are at least 10,000,000 bytes; the last phrase may
    // pass that count by a few bytes.
    for (std::uint32_t i = 0; text.size() < 10'000'000; ++i) text += i % 3 == 0 ? "twinkle " : "little star ";
    CMidi song(2, 480);
    song.InsertMsg(0, 1, Meta(0x05, "Twin"));
    song.InsertMsg(240, 1, Meta(0x05, "kle "));
    std::vector<std::uint8_t> huge{0xFF, 0x05};
    // The length is a four-byte variable-length quantity: bits from shifts 21, 14 and 7 with the
    // continuation bit, then the low seven bits; about 10,000,000 fits well under 2^28.
    for (int shift = 21; shift > 0; shift -= 7) huge.push_back(static_cast<std::uint8_t>(0x80 | ((text.size() >> shift) & 0x7F)));
    huge.push_back(static_cast<std::uint8_t>(text.size() & 0x7F));
    huge.insert(huge.end(), text.begin(), text.end());
    // The huge lyric comes at tick 960, after the syllables at 0 and 240.
    song.InsertMsg(960, 1, huge);
    // Eight notes 240 ticks apart, at 0 to 1680, all ending before the end of track at 1920.
    for (std::uint32_t i = 0; i < 8; ++i) Note(song, 1, 0, i * 240, 220, 60 + static_cast<int>(i % 5), 90);
    for (int track = 0; track < 2; ++track) song.InsertMsg(1920, track, std::vector<std::uint8_t>{0xFF, 0x2F, 0x00});
    return song;
}

}  // namespace tamsel::app::test
