#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "io/file.h"
#include "io/mapped_file.h"
#include "temp_folder.h"

namespace tamsel {
namespace {

using MappedFileTest = test::TempFolderTest;

// Whatever the file holds and wherever the file stands after a look at its
// first bytes, the mapping is the whole file; an empty file cannot be mapped
// and gives no bytes.
TEST_F(MappedFileTest, GivesTheWholeFileFromItsStart)
{
    for (const std::string& contents : {std::string("MThd\0\0\0\6 and more", 18), std::string(70'000, 'x'), std::string()}) {
        const auto path = m_Folder / "song";
        std::ofstream(path, std::ios::binary).write(contents.data(), static_cast<std::streamsize>(contents.size()));
        File file = File::OpenForReading(path);
        char magic[4];
        file.Read(magic, sizeof magic);
        const MappedFile mapped(file);
        EXPECT_EQ(std::string(mapped.Bytes().begin(), mapped.Bytes().end()), contents) << contents.size() << " bytes";
    }
}

}  // namespace
}  // namespace tamsel
