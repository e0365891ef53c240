// libFuzzer target: the exact parallel deflate against zlib's own deflate,
// byte for byte. The first input byte picks a thread count (1 to 8) and a
// cut (chunk, warm-up, overlap, reach); the rest describes the table, so
// that a few bytes make one of megabytes with matches at every distance:
//
//   0x00-0x3F n   the next n + 1 bytes as they are
//   0x40-0x7F n   a copy of 16 (n + 1) bytes from the distance the next two
//                 bytes give (little-endian, plus one), overlapping or not
//   0x80-0xBF n   64 (n + 1) times the next byte
//   0xC0-0xFF n   the last D bytes again, n + 1 times (D: the next two bytes
//                 plus one): data that repeats within the window or past it
//
// up to 2 MiB. At the end it prints how many bytes it compared.
#include "ExactDeflate.h"
#include "Require.h"

#include "DeflateStreams.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace Zandorvik;
using namespace ZandorvikTest;

constexpr std::size_t MaxTable = 2 << 20;

const TExactDeflateSettings Cuts[] = {
    {1, 4 << 10, 0, 0, 0},
    {2, 4 << 10, 33 << 10, 1 << 10, 8 << 10},
    {3, 8 << 10, 40 << 10, 4 << 10, 32 << 10},
    {4, 16 << 10, 96 << 10, 16 << 10, 64 << 10},
    {5, 64 << 10, 96 << 10, 16 << 10, 32 << 10},
    {6, 4 << 10, 96 << 10, 0, 0},
    {7, 32 << 10, 64 << 10, 2 << 10, 16 << 10},
    {8, 64 << 10, 33 << 10, 16 << 10, 64 << 10},
};
constexpr std::size_t CutCount = sizeof Cuts / sizeof Cuts[0];

std::uint64_t Compared = 0;
std::uint64_t Streams = 0;

void Report()
{
    std::printf("ExactDeflateFuzzer: compared %llu bytes in %llu streams with zlib's, byte for byte\n",
                static_cast<unsigned long long>(Compared), static_cast<unsigned long long>(Streams));
}

std::vector<unsigned char> Table(const std::uint8_t* Data, std::size_t Size)
{
    std::vector<unsigned char> Out;
    std::size_t At = 0;
    const auto Next = [&]() -> unsigned { return At < Size ? Data[At++] : 0; };
    while (At < Size && Out.size() < MaxTable) {
        const unsigned Op = Next();
        const unsigned N = (Op & 0x3F) + 1;
        switch (Op >> 6) {
        case 0:
            for (unsigned I = 0; I < N && At < Size; ++I)
                Out.push_back(Data[At++]);
            break;
        case 1: {
            const std::size_t Distance = (Next() | Next() << 8) + 1u;
            if (Distance > Out.size())
                break;
            for (unsigned I = 0; I < 16 * N; ++I) {
                const unsigned char Byte = Out[Out.size() - Distance];
                Out.push_back(Byte);
            }
            break;
        }
        case 2:
            Out.insert(Out.end(), 64 * N, static_cast<unsigned char>(Next()));
            break;
        default: {
            const std::size_t Distance = std::min<std::size_t>((Next() | Next() << 8) + 1u, Out.size());
            for (std::size_t I = 0; I < N * Distance && Out.size() < MaxTable; ++I) {
                const unsigned char Byte = Out[Out.size() - Distance];
                Out.push_back(Byte);
            }
        }
        }
    }
    if (Out.size() > MaxTable)
        Out.resize(MaxTable);
    return Out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    static std::unique_ptr<TExactDeflate> Engines[CutCount];
    static const bool Registered = std::atexit(Report) == 0;
    (void)Registered;
    if (Size == 0)
        return 0;
    const std::size_t Cut = Data[0] % CutCount;
    if (!Engines[Cut])
        Engines[Cut] = std::make_unique<TExactDeflate>(Cuts[Cut]);
    TExactDeflate& Engine = *Engines[Cut];
    const std::vector<unsigned char> Input = Table(Data + 1, Size - 1);

    REQUIRE(ExactDeflate(Engine, Input.data(), Input.size()) == ZlibDeflate(Input.data(), Input.size()));
    Compared += Input.size();
    ++Streams;
    return 0;
}
