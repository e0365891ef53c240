// The rebuild of one large container on 1, 2 and every processor it may
// use, against today's single zlib stream on as many and against pigz on as
// many: the figures of the exact parallel deflate.
#pragma once

#include <string>

namespace ZandorvikBench {

// Runs zandorvik-cli at Cli on the containers it generates in Directory,
// Runs rounds of interleaved runs, and prints each figure with its goal.
// False when a rebuild fails or writes a stream that is not zlib's of its
// packed table, byte for byte.
bool CoresFigure(const std::string& Cli, int Runs, const std::string& Directory);

} // namespace ZandorvikBench
