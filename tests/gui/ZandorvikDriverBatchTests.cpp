// Window tests of the rebuilds of several containers at once: each runs in
// turn, a failure among them stops none of the others, and the batch ends
// with one box that names the failed ones.
#include "ZandorvikDriverFixture.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace ZandorvikGui;

namespace {

enum class TContent { Container, Truncated, Absent };

struct TBatchFile {
    std::wstring Name; // in the scratch folder
    TContent Content;
};

struct TBatchCase {
    const char* Name;
    std::vector<TBatchFile> Files; // given on the command line, in this order
    std::wstring Text;             // of the box that ends the batch
};

void PrintTo(const TBatchCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

std::vector<TBatchCase> BatchCases()
{
    std::vector<TBatchFile> Absent;
    std::wstring Named;
    for (int Index = 1; Index <= 12; ++Index) {
        const std::wstring Name = L"map" + std::to_wstring(Index) + L".imd";
        Absent.push_back({Name, TContent::Absent});
        if (Index <= 10)
            Named += Name + L": File Not Exists!\n";
    }
    return {
        {"FailuresAmongSuccesses",
         {{L"a.imd", TContent::Container},
          {L"absent.imd", TContent::Absent},
          {L"short map.imd", TContent::Truncated},
          {L"b.fmb", TContent::Container}},
         L"absent.imd: File Not Exists!\nshort map.imd: Stream read error.\n\n2 of 4 succeeded."},
        {"TenNamedTheRestCounted", Absent, Named + L"and 2 more\n\n0 of 12 succeeded."},
    };
}

class ZandorvikBatch : public ZandorvikWindow, public testing::WithParamInterface<TBatchCase> {
protected:
    // The program starts in the test, with its arguments.
    void SetUp() override {}
};

TEST_P(ZandorvikBatch, EndsWithOneBoxNamingEachFailure)
{
    const TBatchCase& Case = GetParam();
    std::vector<std::wstring> Arguments;
    std::vector<std::wstring> Paths;
    for (const TBatchFile& File : Case.Files) {
        const std::wstring Path = Folder / File.Name;
        if (File.Content == TContent::Container)
            WriteFile(Path, ImdContainer().Bytes);
        if (File.Content == TContent::Truncated)
            WriteFile(Path, ZandorvikTest::MakeContainer("IMD ", 56, {{Sequence(3, 1), 0}}, 2).Bytes);
        Paths.push_back(Path);
        Arguments.push_back(L"\"" + Path + L"\"");
    }
    Start(Arguments);
    Program->WaitForText(Edit1(), PathBoxText(Paths));

    Program->Click(Button2());
    const HWND Box = Program->WaitForBox();
    const TMessageBoxView View = Program->ReadBox(Box);
    EXPECT_EQ(View.Text, Case.Text);
    EXPECT_EQ(View.Caption, L"Zandorvik");
    EXPECT_EQ(View.Icon, TBoxIcon::Stop);
    EXPECT_EQ(View.Buttons, std::vector<std::wstring>{L"OK"});
    EXPECT_EQ(View.Owner, Main()) << "the box is not the application's failure box";
    EXPECT_FALSE(IsWindowEnabled(Main())) << "the main window is enabled under the box";
    // Every container has been run, and has let go of its files.
    for (std::size_t Index = 0; Index < Paths.size(); ++Index) {
        SCOPED_TRACE(Utf16ToUtf8(Paths[Index]));
        if (Case.Files[Index].Content == TContent::Container)
            ExpectTable(TableOf(Paths[Index]), ImdContainer().Packed);
        else
            EXPECT_FALSE(PathExists(TableOf(Paths[Index])));
        if (Case.Files[Index].Content != TContent::Absent) {
            EXPECT_TRUE(HeldByNobody(Paths[Index])) << "the container is still open";
        }
    }

    Program->DismissBox(Box);
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(Main()) != FALSE; })) << "the window stays disabled";
    EXPECT_EQ(WindowText(Edit1()), PathBoxText(Paths));
    EXPECT_TRUE(IsWindowEnabled(Button2()));
}

INSTANTIATE_TEST_SUITE_P(CommandLine, ZandorvikBatch, testing::ValuesIn(BatchCases()),
                         [](const testing::TestParamInfo<TBatchCase>& Info) { return Info.param.Name; });

} // namespace
