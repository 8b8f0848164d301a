// The window's commands remember opened files in the user's settings file:
// these tests keep theirs in a folder of their own, made at start and
// removed at exit, so that no test touches the real one.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class PrivateConfig {
public:
    PrivateConfig()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tamsel-config-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        m_Folder = pattern;
        ::setenv("XDG_CONFIG_HOME", m_Folder.c_str(), 1);
    }
    ~PrivateConfig()
    {
        std::error_code error;
        if (!m_Folder.empty()) std::filesystem::remove_all(m_Folder, error);
    }
    PrivateConfig(const PrivateConfig&) = delete;
    PrivateConfig& operator=(const PrivateConfig&) = delete;

private:
    std::filesystem::path m_Folder;
};

const PrivateConfig g_Config;

}  // namespace
