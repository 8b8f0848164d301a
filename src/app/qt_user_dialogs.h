#pragma once

#include <filesystem>
#include <optional>

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/logic/user_dialogs.h"

namespace tamsel::app {

// The commands' dialogs as real Qt dialogs, modal over `parent`.
class QtUserDialogs final : public UserDialogs {
public:
    explicit QtUserDialogs(QWidget* parent = nullptr) : m_Parent(parent) {}
    ~QtUserDialogs() override;
    QtUserDialogs(const QtUserDialogs&) = delete;
    QtUserDialogs& operator=(const QtUserDialogs&) = delete;
    void SetParent(QWidget* parent) { m_Parent = parent; }

    std::optional<std::filesystem::path> ChooseFileToOpen(const FileChooserRequest& request) override;
    std::vector<std::filesystem::path> ChooseFilesToOpen(const FileChooserRequest& request) override;
    std::optional<std::filesystem::path> ChooseFileToSave(const FileChooserRequest& request) override;
    std::optional<int> ChoosePort(const std::vector<std::u16string>& ports, int current) override;
    bool RunWithProgress(std::string_view text, const ProgressWork& work) override;
    std::optional<double> ChooseNumber(const NumberRequest& request) override;
    std::optional<AudioFileOptions> ChooseAudioFileOptions(const AudioFileOptions& offered, bool bitsApply, std::string_view heard,
                                                           bool songLoops) override;
    void ShowWarning(std::string_view text) override;
    void ShowError(std::string_view text) override;
    // Messages of a call from outside show in one box that does not block,
    // naming the file; a later one takes over the box.
    void BeginOutsideCall(const std::filesystem::path& file) override;
    void EndOutsideCall() override;

private:
    enum class ChooserMode { Open, OpenMany, Save };
    std::vector<std::filesystem::path> RunChooser(const FileChooserRequest& request, ChooserMode mode);

    void Show(QMessageBox::Icon icon, std::string_view text);

    QPointer<QWidget> m_Parent;
    std::optional<std::filesystem::path> m_OutsideFile;  // while a call from outside runs
    QPointer<QMessageBox> m_OutsideBox;
    QStringList m_CallTexts;  // the messages of the call from outside that runs
    // Both choosers open where the last one was left, for this run only.
    QString m_Folder;
};

}  // namespace tamsel::app
