// A POSIX file descriptor, closed when the object goes.
#pragma once

#include <utility>

#include <unistd.h>

namespace Zandorvik {

// Owns one descriptor and can only be moved, since declaring the move members removes the copy
// members.
class TDescriptor {
public:
    // -1 owns nothing.
    explicit TDescriptor(int Descriptor = -1) : FDescriptor(Descriptor) {}
    ~TDescriptor()
    {
        if (FDescriptor >= 0)
            close(FDescriptor);
    }
    TDescriptor(TDescriptor&& Other) noexcept : FDescriptor(std::exchange(Other.FDescriptor, -1)) {}
    TDescriptor& operator=(TDescriptor&& Other) noexcept
    {
        // The swap hands this object's old descriptor to Other, which closes it when it goes.
        std::swap(FDescriptor, Other.FDescriptor);
        return *this;
    }
    int Get() const { return FDescriptor; }
    // Gives the descriptor up without closing it, and the caller owns it from then on.
    int Release() { return std::exchange(FDescriptor, -1); }

private:
    int FDescriptor;
};

} // namespace Zandorvik
