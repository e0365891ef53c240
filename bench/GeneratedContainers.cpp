#include "GeneratedContainers.h"

#include "Containers.h"
#include "Files.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace ZandorvikBench {

namespace {

constexpr std::int64_t KiB = 1024;
constexpr std::int32_t EndlessCount = std::numeric_limits<std::int32_t>::max();

// Small integers as a sprite or tile header holds them.
std::vector<std::int32_t> HeaderFields(TRandom& Random, std::int64_t Index, TContent Content)
{
    return {
        static_cast<std::int32_t>(Index % 4096),
        static_cast<std::int32_t>(Content),
        static_cast<std::int32_t>(8 * (1 + Random.Below(64))),
        static_cast<std::int32_t>(8 * (1 + Random.Below(64))),
        static_cast<std::int32_t>(Random.Below(1024)) - 512,
        static_cast<std::int32_t>(Random.Below(1024)) - 512,
        static_cast<std::int32_t>(Random.Below(16)),
        static_cast<std::int32_t>(1 + Random.Below(8)),
        static_cast<std::int32_t>(Random.Below(4)),
        0,
        0,
        1,
    };
}

} // namespace

TChainedContainer GenerateRealistic(const std::string& Path, std::int64_t FileSize, std::uint64_t Seed)
{
    static const unsigned Weights[4] = {35, 30, 20, 15};
    TContainerWriter Writer(Path, Zandorvik::ImdKind);
    TRandom Random(Seed);
    for (;;) {
        const std::int64_t Room = FileSize - 4 - Writer.Size() - Zandorvik::ImdKind.HeaderLength;
        if (Room < 1 * KiB)
            break;
        const TContent Content = PickContent(Random, Weights);
        const std::int64_t Length = std::min(Room, Random.LogUniform(1 * KiB, 256 * KiB));
        Writer.PutHeader(HeaderFields(Random, Writer.Entries(), Content), static_cast<std::int32_t>(Length));
        TDataMaker Maker(Content, Random);
        Writer.PutData(Maker, Length);
    }
    return Writer.Finish(FileSize);
}

TChainedContainer GenerateTiny(const std::string& Path, std::int64_t Count)
{
    static const unsigned Weights[4] = {40, 0, 30, 30};
    TContainerWriter Writer(Path, Zandorvik::ImdKind);
    TRandom Random(0x54494E59);
    for (std::int64_t Index = 0; Index < Count; ++Index) {
        const TContent Content = PickContent(Random, Weights);
        const std::int32_t Length = static_cast<std::int32_t>(Random.Below(65));
        Writer.PutHeader(HeaderFields(Random, Index, Content), Length);
        TDataMaker Maker(Content, Random);
        Writer.PutData(Maker, Length);
    }
    return Writer.Finish(0);
}

void GenerateEndlessEmptyEntry(const std::string& Path)
{
    const int H = Zandorvik::ImdKind.HeaderLength;
    ZandorvikTest::WriteFile(Path, ZandorvikTest::Container("IMD ", ZandorvikTest::Header(H, 0, 0, 1), EndlessCount));
}

void GenerateEndlessEntry(const std::string& Path, std::int32_t DataLength)
{
    const int H = Zandorvik::ImdKind.HeaderLength;
    TRandom Random(0x484F5354);
    ZandorvikTest::TBytes Data(static_cast<std::size_t>(DataLength));
    TDataMaker(TContent::Random, Random).Fill(Data.data(), Data.size());
    ZandorvikTest::WriteFile(
        Path, ZandorvikTest::Container("IMD ", ZandorvikTest::EntryWithRecordLength(H, 0, Data, 1), EndlessCount));
}

} // namespace ZandorvikBench
