// Installing: `cmake --install` of the tests' own build puts the program, its desktop entry and
// its icons where a freedesktop desktop looks for them, and the installed program carries its
// resources inside it.
#include "platform/interface/BBitmap.h"
#include "platform/translation/BTranslationUtils.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

TEST(Install, PutsTheDesktopFilesInPlace)
{
    TestTree tree;
    std::string prefix = tree.Folder("prefix");
    int status = -1;
    std::string errors;
    std::string out = RunProgram({MURVATEK_CMAKE, "--install", MURVATEK_BUILD_DIR, "--prefix",
                                  prefix},
                                 &status, &errors);
    ASSERT_EQ(status, 0) << out << errors;

    struct stat program;
    ASSERT_EQ(stat((prefix + "/bin/murvatek").c_str(), &program), 0);
    EXPECT_TRUE(program.st_mode & S_IXUSR);
    // The resources are arrays inside the program, not files beside it.
    std::string binary = ReadFile(prefix + "/bin/murvatek");
    EXPECT_NE(binary.find(std::string("application/x-vnd.Korvanta.Murvatek\0", 36)),
              std::string::npos);
    EXPECT_NE(binary.find(std::string("TRUEVISION-XFILE.\0", 18)), std::string::npos);

    std::string desktop = ReadFile(prefix + "/share/applications/murvatek.desktop");
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nName=Murvatek\n",
                             "\nExec=murvatek\n", "\nIcon=murvatek\n",
                             "\nComment=Publish a folder tree as HTML index pages\n",
                             "\nCategories=Utility;FileTools;Network;WebDevelopment;\n"})
        EXPECT_NE(desktop.find(line), std::string::npos) << line;

    // Each size's folder must hold the picture of that size.
    for (int32 size : {16, 32, 48}) {
        std::string side = std::to_string(size);
        std::string path = prefix + "/share/icons/hicolor/" + side + "x" + side + "/apps/murvatek.png";
        std::unique_ptr<BBitmap> icon(BTranslationUtils::GetBitmapFile(path.c_str()));
        ASSERT_TRUE(icon) << path;
        EXPECT_EQ(icon->Width(), size);
        EXPECT_EQ(icon->Height(), size);
    }
    std::string svg = ReadFile(prefix + "/share/icons/hicolor/scalable/apps/murvatek.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("viewBox=\"0 0 48 48\""), std::string::npos);
}

} // namespace
