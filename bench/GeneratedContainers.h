// The containers the benchmark measures: what a game ships, what a modder
// makes of many small files, and what a hostile user hands the program.
#pragma once

#include "ContainerWriter.h"

#include <cstdint>
#include <string>

namespace ZandorvikBench {

// Entries of 1 KiB to 256 KiB of data, a mix of sprites, records, text and
// incompressible bytes, filling a file of exactly FileSize bytes.
TChainedContainer GenerateRealistic(const std::string& Path, std::int64_t FileSize, std::uint64_t Seed);

// A container of what a modder makes of a few small files: 1 to 5 entries
// of 0.5 to 8 KiB of data, IMD or FMB by turns.
TChainedContainer GenerateSmall(const std::string& Path, std::uint64_t Seed);

// Count entries of 0 to 64 bytes of data each.
TChainedContainer GenerateTiny(const std::string& Path, std::int64_t Count);

// An IMD container of 64 bytes: one entry with R = 0 and L = 0, and a count
// of 2^31 - 1, so that the walk packs the same header again and again.
void GenerateEndlessEmptyEntry(const std::string& Path);

// An IMD container of one entry with DataLength incompressible bytes and
// R = 0, and a count of 2^31 - 1: each pass of the walk copies all of them.
void GenerateEndlessEntry(const std::string& Path, std::int32_t DataLength);

// Count FMB entries of 16 bytes of data each, back to back, whose chain runs
// through them in file order or, Shuffled, in an order that jumps about the
// whole file.
void GenerateChain(const std::string& Path, std::int32_t Count, bool Shuffled);

// A mebibyte of Count FMB entries one header apart, each of whose data runs
// to the end of the file, then one entry whose data length is 2^31 - 1: a
// walk that copies every byte packs nearly 2 GiB before its read falls short.
void GenerateReadingToTheEnd(const std::string& Path, std::int32_t Count);

// A .tbl of a gibibyte of zeros behind a header that promises 12,345 bytes.
void GenerateInflatingTable(const std::string& Path);

} // namespace ZandorvikBench
