/*
 * Prepares and runs the pigz baseline. AppendPackedTable rebuilds the packed table as one stream:
 * the container's trailing 4-byte count first, then its body from offset 4. WritePackedTable puts
 * that stream in a file of its own, ready for RunPigzLimit, which compresses it through the shell.
 * HavePigz decides beforehand whether the baseline can run at all.
 */
#include "LimitCommands.h"

#include "BenchError.h"

#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace ZandorvikBench {

bool HavePigz()
{
    return std::system("command -v pigz >/dev/null 2>&1") == 0;
}

void AppendPackedTable(const TChainedContainer& Container, TDescriptor& Out)
{
    TDescriptor In = OpenFile(Container.Path, O_RDONLY);
    unsigned char Count[4];
    // The count is the file's last 4 bytes, yet it leads the packed table, so it is read and
    // written before the body.
    if (::pread(In.Get(), Count, sizeof Count, Container.FileSize - 4) != static_cast<ssize_t>(sizeof Count))
        ThrowSystemError("read " + Container.Path);
    Out.Write(Count, sizeof Count);
    std::vector<unsigned char> Chunk(1 << 20);
    // The body starts at offset 4 and is copied in 1 MiB chunks; pread may return fewer bytes than
    // asked, so At advances by what came back.
    for (std::int64_t At = 4; At < 4 + Container.BodyLength;) {
        const std::size_t Want =
            static_cast<std::size_t>(std::min<std::int64_t>(4 + Container.BodyLength - At, Chunk.size()));
        const ssize_t Got = ::pread(In.Get(), Chunk.data(), Want, At);
        // A return of 0 means the file ended before BodyLength bytes were read, which is thrown
        // like a read error.
        if (Got <= 0)
            ThrowSystemError("read " + Container.Path);
        Out.Write(Chunk.data(), static_cast<std::size_t>(Got));
        At += Got;
    }
}

void WritePackedTable(const TChainedContainer& Container, const std::string& PackedPath)
{
    TDescriptor Packed = OpenFile(PackedPath, O_WRONLY | O_CREAT | O_TRUNC);
    AppendPackedTable(Container, Packed);
    Packed.Close();
}

TChildRun RunPigzLimit(const std::string& PackedPath, const std::string& OutPath)
{
    // The paths go as arguments, never into the command's text.
    const TChildRun Done =
        RunProgram({"/bin/sh", "-c", "pigz -z -1 -p 1 <\"$1\" >\"$2\" && sync -f \"$2\"", "sh", PackedPath, OutPath});
    if (!Done.Succeeded())
        throw EBenchError("pigz failed: " + Done.Output);
    return Done;
}

} // namespace ZandorvikBench
