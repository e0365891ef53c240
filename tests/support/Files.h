// Fixture files: reading and writing them whole, the names in a folder, and
// whether anyone still holds one open. Paths are UTF-8.
#pragma once

#include "Bytes.h"

#include <set>
#include <string>

namespace ZandorvikTest {

// The separator of the system's paths, as the programs write them.
#ifdef _WIN32
inline const std::string Sep = "\\";
#else
inline const std::string Sep = "/";
#endif

// Both raise ESupportError when the file cannot be read or written.
TBytes ReadFile(const std::string& Path);
void WriteFile(const std::string& Path, const TBytes& Bytes);
// True for anything at Path, a dangling symbolic link included.
bool PathExists(const std::string& Path);
// Raises ESupportError when the folder can neither be made nor is there.
void MakeDirectory(const std::string& Path);
// The names of everything directly in Folder.
std::set<std::string> NamesIn(const std::string& Folder);

// True when a file exists at Path and nobody holds it open: on Windows it can
// be opened with no sharing; elsewhere no descriptor of this process refers
// to it. False for a missing path, which proves nothing about handles.
bool HeldByNobody(const std::string& Path);

} // namespace ZandorvikTest
