// Wine's Unix side, for the drop tests: the Unix path of a Windows path, and
// a Unix program run through Wine. Both throw where there is no Wine.
#pragma once

#include <string>
#include <vector>

namespace ZandorvikGui {

std::string UnixPath(const std::wstring& Path);
// Starts Program with Arguments, neither waited for nor watched: Wine gives
// no handle to a Unix program.
void StartUnixProgram(const std::wstring& Program, const std::vector<std::string>& Arguments);
// A file:// URI of a Unix path, escaped as RFC 3986 asks.
std::string FileUri(const std::string& UnixPath);

} // namespace ZandorvikGui
