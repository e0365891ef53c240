// A chain of folders deeper than the system takes a whole path (PATH_MAX;
// on Windows MAX_PATH), with a container at its bottom. Made and removed
// through descriptors on POSIX, through the long form "\\?\" on Windows,
// where plain paths cannot reach it.
#pragma once

#include "Bytes.h"

#include <string>

namespace ZandorvikTest {

class TDeepTree {
public:
    // Under the folder Top; ESupportError when it cannot be made.
    TDeepTree(const std::string& Top, const TBytes& Container);
    // Removes the chain and everything in it.
    ~TDeepTree();
    TDeepTree(const TDeepTree&) = delete;
    TDeepTree& operator=(const TDeepTree&) = delete;

    // The container's path as a walk from Top spells it.
    const std::string& Container() const { return FContainer; }
    // The first folder of the chain, directly in Top.
    std::string First() const;

private:
    std::string FTop;
    std::string FName;
    int FLevels;
    std::string FContainer;
};

} // namespace ZandorvikTest
