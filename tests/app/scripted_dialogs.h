/*
 * Stands in for the user in command tests: each dialog method records its request in a public
 * vector and takes the front of the matching answer queue, so a test fills the queues before it
 * acts and reads the vectors after. Answers are used in call order, one per dialog shown. The
 * chooser of several files and the progress run hand over to the base UserDialogs when nothing is
 * scripted for them. Warnings and errors are only recorded.
 */
#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/logic/user_dialogs.h"

namespace tamsel::app::test {

// Answers the commands' dialogs from queues the test fills, and records
// what each dialog was asked to show. An empty queue answers Cancel.
class ScriptedDialogs : public UserDialogs {
public:
    // One entry per ChooseFileToOpen call, front first; a nullopt entry scripts a Cancel partway
    // through a sequence.
    std::deque<std::optional<std::filesystem::path>> openAnswers;
    // Answers of Open's chooser of several files; while empty, openAnswers answer it.
    std::deque<std::vector<std::filesystem::path>> openManyAnswers;
    std::deque<std::optional<std::filesystem::path>> saveAnswers;
    std::deque<std::optional<int>> portAnswers;
    std::deque<std::optional<double>> numberAnswers;
    std::deque<std::optional<AudioFileOptions>> audioOptionAnswers;

    // ChooseFileToOpen always adds here, in call order; ChooseFilesToOpen adds only while
    // openManyAnswers holds an answer.
    std::vector<FileChooserRequest> openRequests;
    std::vector<FileChooserRequest> saveRequests;
    struct PortRequest {
        std::vector<std::u16string> ports;
        int current;
    };
    std::vector<PortRequest> portRequests;
    std::vector<NumberRequest> numberRequests;
    // Keeps the arguments of one ChooseAudioFileOptions call.
    struct AudioOptionRequest {
        AudioFileOptions offered;
        bool bitsApply;
        std::string heard;
        bool songLoops = false;
    };
    std::vector<AudioOptionRequest> audioOptionRequests;
    std::vector<std::string> progressTexts;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;

    std::optional<std::filesystem::path> ChooseFileToOpen(const FileChooserRequest& request) override
    {
        openRequests.push_back(request);
        return Next(openAnswers);
    }
    std::vector<std::filesystem::path> ChooseFilesToOpen(const FileChooserRequest& request) override
    {
        // With no scripted list the base class answers, and the request is not recorded here.
        if (openManyAnswers.empty()) return UserDialogs::ChooseFilesToOpen(request);
        openRequests.push_back(request);
        // Moved out before pop_front, because popping destroys the front element.
        auto answer = std::move(openManyAnswers.front());
        openManyAnswers.pop_front();
        return answer;
    }
    std::optional<std::filesystem::path> ChooseFileToSave(const FileChooserRequest& request) override
    {
        saveRequests.push_back(request);
        return Next(saveAnswers);
    }
    std::optional<int> ChoosePort(const std::vector<std::u16string>& ports, int current) override
    {
        portRequests.push_back({ports, current});
        return Next(portAnswers);
    }
    std::optional<double> ChooseNumber(const NumberRequest& request) override
    {
        numberRequests.push_back(request);
        return Next(numberAnswers);
    }
    std::optional<AudioFileOptions> ChooseAudioFileOptions(const AudioFileOptions& offered, bool bitsApply,
                                                           std::string_view heard, bool songLoops) override
    {
        // The string_view is copied into a string so the record stays valid after the caller's
        // text is gone.
        audioOptionRequests.push_back({offered, bitsApply, std::string(heard), songLoops});
        return Next(audioOptionAnswers);
    }
    bool RunWithProgress(std::string_view text, const ProgressWork& work) override
    {
        progressTexts.emplace_back(text);
        // Only the text is recorded; running the work and its result are left to the base class.
        return UserDialogs::RunWithProgress(text, work);
    }
    void ShowWarning(std::string_view text) override { warnings.emplace_back(text); }
    void ShowError(std::string_view text) override { errors.emplace_back(text); }

private:
    template <typename T>
    static std::optional<T> Next(std::deque<std::optional<T>>& answers)
    {
        if (answers.empty()) return std::nullopt;
        // A scripted nullopt comes back as nullopt, just as an empty queue does.
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

}  // namespace tamsel::app::test
