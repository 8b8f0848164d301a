#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::app {

// What the open and save choosers are asked to show.
struct FileChooserRequest {
    // The type list (UTF-8), each a label with its name patterns in
    // brackets, "Standard MIDI Files (*.mid)"; the first is preselected.
    std::vector<std::string> filters;
    std::string defaultSuffix;        // appended to a typed name without one; empty: none
    std::string initialName;          // offered file name; empty: none
    bool confirmOverwrite = false;    // ask before accepting an existing file
    std::filesystem::path initialFolder{};  // where the chooser opens; empty: where the last one was left
};

// What a small dialog asking for one number shows (texts in UTF-8).
struct NumberRequest {
    std::string title;
    std::string label;  // with its mnemonic, "速度(&S):"
    double minimum = 0;
    double maximum = 0;
    double step = 1;
    int decimals = 0;
    std::string suffix;  // after the number, " %"
    double value = 0;
};

// How an audio file is written: the sample rate, and for WAV and FLAC the
// bits of a sample (Ogg Vorbis has none).
struct AudioFileOptions {
    int sampleRate = 44100;  // 44100 or 48000
    int bits = 16;           // 16 or 24
    // The song as written (speed 1, no transposition, full volume, every
    // channel) rather than as it is heard now.
    bool asWritten = false;
    // For a song that marks its own loop: times its loop plays, then the
    // seconds of the fade-out after it.
    int loops = 2;
    int fadeSeconds = 8;
    friend bool operator==(const AudioFileOptions&, const AudioFileOptions&) = default;
};

// The modal parts of the user interface that the commands use. The window
// realises them with real dialogs; the tests answer and record them.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    // The chosen file's full path, or nothing when the user cancels.
    virtual std::optional<std::filesystem::path> ChooseFileToOpen(const FileChooserRequest& request) = 0;
    virtual std::optional<std::filesystem::path> ChooseFileToSave(const FileChooserRequest& request) = 0;
    // Open's chooser, which takes several files; none when the user cancels.
    virtual std::vector<std::filesystem::path> ChooseFilesToOpen(const FileChooserRequest& request)
    {
        auto chosen = ChooseFileToOpen(request);
        if (!chosen) return {};
        return {std::move(*chosen)};
    }

    // The sound-source list, in port order with `current` selected. Gives
    // the position chosen with OK (-1 when none is selected), or nothing
    // when the user cancels.
    virtual std::optional<int> ChoosePort(const std::vector<std::u16string>& ports, int current) = 0;

    // Runs `work` on a worker thread while a modal box shows `text`, the
    // progress `work` reports (0 to 1) and a Cancel button; the window stays
    // responsive. Cancel asks `work` to stop and waits for it. True when the
    // user did not cancel; what `work` throws is thrown here. Without a
    // box of its own it runs `work` in place.
    using ProgressWork = std::function<void(std::stop_token stop, const std::function<void(double)>& report)>;
    virtual bool RunWithProgress(std::string_view text, const ProgressWork& work)
    {
        static_cast<void>(text);
        work({}, [](double) {});
        return true;
    }
    // The number chosen with OK, within the request's range, or nothing
    // when the user cancels.
    virtual std::optional<double> ChooseNumber(const NumberRequest& request) = 0;

    // The audio file's options, starting from `offered`; `bitsApply` is false
    // where the format has no choice of bits (Ogg Vorbis); `heard` lists the
    // playback settings the file is rendered with unless it is rendered as
    // written; `songLoops`: the song marks its own loop, and the loops and
    // the fade are asked too. Nothing when the user cancels.
    virtual std::optional<AudioFileOptions> ChooseAudioFileOptions(const AudioFileOptions& offered, bool bitsApply,
                                                                   std::string_view heard, bool songLoops) = 0;

    // A message of the program (UTF-8): one OK button, the warning icon.
    virtual void ShowWarning(std::string_view text) = 0;
    // An error that ended a command early (UTF-8), such as a file that
    // could not be read or deleted: one OK button, the error icon.
    virtual void ShowError(std::string_view text) = 0;

    // The messages between these two answer a call of another program (the
    // desktop's player controls) about `file` (empty: none), not something
    // the user did in the window. They must not wait for OK: the caller waits
    // on the answer, and calls may come faster than boxes are closed.
    virtual void BeginOutsideCall(const std::filesystem::path& file) { static_cast<void>(file); }
    virtual void EndOutsideCall() {}
};

// Where the commands put the song's texts for the user to see.
class SongView {
public:
    virtual ~SongView() = default;
    virtual void ShowSongTexts(const std::u16string& title, const std::u16string& copyright,
                               const std::u16string& comment) = 0;
};

}  // namespace tamsel::app
