// A folder of its own under the system's temporary folder, removed with
// everything in it when the object goes.
#pragma once

#include <string>
#include <vector>

namespace ZandorvikTest {

class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    // UTF-8, without a trailing separator. On Windows the long form, so that
    // paths built here compare equal to those the program and its dialog show.
    const std::string& Path() const { return FRoot; }
    std::string operator/(const std::string& Name) const;
    // The names of everything directly in the folder, sorted.
    std::vector<std::string> Names() const;

private:
    std::string FRoot;
};

} // namespace ZandorvikTest
