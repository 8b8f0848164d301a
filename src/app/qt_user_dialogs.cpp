/*
 * Implements the UserDialogs calls with Qt dialogs parented to m_Parent. Messages appear in modal
 * boxes, except between BeginOutsideCall and EndOutsideCall, when one non-modal box collects that
 * call's texts and names the file. File choosers remember the last folder and return paths rebuilt
 * by NativePath. Number, port, audio option and progress requests go to their own dialogs, and a
 * cancel gives an empty result.
 */
#include "app/qt_user_dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStringList>

#include "app/audio_options_dlg.h"
#include "app/logic/ui_texts.h"
#include "app/native_path.h"
#include "app/number_dlg.h"
#include "app/port_set_dlg.h"
#include "app/progress_run.h"

namespace tamsel::app {

namespace {

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// The non-modal box is deleted here if it is still held; closing it also deletes it.
QtUserDialogs::~QtUserDialogs() { delete m_OutsideBox.data(); }

void QtUserDialogs::Show(QMessageBox::Icon icon, std::string_view text)
{
    // Outside a call, each message blocks in its own modal box.
    if (!m_OutsideFile) {
        QMessageBox box(icon, FromUtf8(kApplicationName), FromUtf8(text), QMessageBox::Ok, m_Parent);
        box.exec();
        return;
    }
    // One call's messages show together; the next call's replace them.
    m_CallTexts << FromUtf8(text);
    QString shown = m_CallTexts.join(QStringLiteral("\n\n"));
    // Bytes of the name that are not UTF-8 show as replacement characters.
    const QString file = FromUtf8(m_OutsideFile->native());
    // The file name is appended only when the text does not already contain it.
    if (!file.isEmpty() && !shown.contains(file)) shown += QStringLiteral("\n") + file;
    // A box still held is reused, with its icon and text replaced; otherwise a new non-modal one
    // is made that deletes itself on close.
    if (!m_OutsideBox) {
        m_OutsideBox = new QMessageBox(icon, FromUtf8(kApplicationName), shown, QMessageBox::Ok, m_Parent);
        m_OutsideBox->setWindowModality(Qt::NonModal);
        m_OutsideBox->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        m_OutsideBox->setIcon(icon);
        m_OutsideBox->setText(shown);
    }
    m_OutsideBox->show();
    // The box is shown and raised each time, so one hidden behind other windows comes forward.
    m_OutsideBox->raise();
}

void QtUserDialogs::BeginOutsideCall(const std::filesystem::path& file)
{
    m_OutsideFile = file;
    m_CallTexts.clear();
}

// Only the file is cleared; an open box stays up with its texts.
void QtUserDialogs::EndOutsideCall() { m_OutsideFile.reset(); }

std::vector<std::filesystem::path> QtUserDialogs::RunChooser(const FileChooserRequest& request, ChooserMode mode)
{
    const bool save = mode == ChooserMode::Save;
    // An empty initial folder falls back to the folder last chosen.
    const QString folder = request.initialFolder.empty() ? m_Folder : QFile::decodeName(request.initialFolder.c_str());
    QFileDialog chooser(m_Parent, QString::fromUtf8(save ? "名前を付けて保存" : "開く"), folder);
    chooser.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    chooser.setFileMode(save                            ? QFileDialog::AnyFile
                        : mode == ChooserMode::OpenMany ? QFileDialog::ExistingFiles
                                                        : QFileDialog::ExistingFile);
    QStringList filters;
    for (const std::string& filter : request.filters) filters << FromUtf8(filter);
    chooser.setNameFilters(filters);
    // The first filter is preselected.
    if (!filters.isEmpty()) chooser.selectNameFilter(filters.first());
    chooser.setDefaultSuffix(FromUtf8(request.defaultSuffix));
    if (!request.initialName.empty()) chooser.selectFile(FromUtf8(request.initialName));
    // Overwrite confirmation follows the request.
    chooser.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    // A cancel, or an acceptance with nothing chosen, gives an empty result and keeps the
    // remembered folder.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return {};
    // The first file's folder is remembered for the next chooser.
    m_Folder = QFileInfo(chooser.selectedFiles().first()).absolutePath();
    std::vector<std::filesystem::path> chosen;
    // Each name goes through NativePath, so file names that are not UTF-8 keep their bytes.
    for (const QString& file : chooser.selectedFiles()) chosen.push_back(NativePath(file));
    return chosen;
}

namespace {

std::optional<std::filesystem::path> First(std::vector<std::filesystem::path> chosen)
{
    // Nothing chosen gives no path; otherwise the first path is taken.
    if (chosen.empty()) return std::nullopt;
    return std::move(chosen.front());
}

}  // namespace

std::optional<std::filesystem::path> QtUserDialogs::ChooseFileToOpen(const FileChooserRequest& request)
{
    return First(RunChooser(request, ChooserMode::Open));
}

std::vector<std::filesystem::path> QtUserDialogs::ChooseFilesToOpen(const FileChooserRequest& request)
{
    return RunChooser(request, ChooserMode::OpenMany);
}

std::optional<std::filesystem::path> QtUserDialogs::ChooseFileToSave(const FileChooserRequest& request)
{
    return First(RunChooser(request, ChooserMode::Save));
}

std::optional<int> QtUserDialogs::ChoosePort(const std::vector<std::u16string>& ports, int current)
{
    QStringList names;
    for (const std::u16string& port : ports) names << QString::fromUtf16(port.data(), static_cast<qsizetype>(port.size()));
    CPortSetDlg dialog(names, current, m_Parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // This may be -1 when OK was pressed with no row selected.
    return dialog.Sel();
}

bool QtUserDialogs::RunWithProgress(std::string_view text, const ProgressWork& work)
{
    // The box's range matches the 0 to kProgressSteps scale that RunBehindProgressBox sets values
    // on.
    QProgressDialog box(FromUtf8(text), QString::fromUtf8("キャンセル"), 0, kProgressSteps, m_Parent);
    box.setWindowTitle(FromUtf8(kApplicationName));
    return RunBehindProgressBox(box, work);
}

std::optional<double> QtUserDialogs::ChooseNumber(const NumberRequest& request)
{
    CNumberDlg dialog(request, m_Parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Value();
}

std::optional<AudioFileOptions> QtUserDialogs::ChooseAudioFileOptions(const AudioFileOptions& offered, bool bitsApply,
                                                                      std::string_view heard, bool songLoops)
{
    CAudioOptionsDlg dialog(offered, bitsApply, heard, songLoops, m_Parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Options();
}

void QtUserDialogs::ShowWarning(std::string_view text) { Show(QMessageBox::Warning, text); }

void QtUserDialogs::ShowError(std::string_view text) { Show(QMessageBox::Critical, text); }

}  // namespace tamsel::app
