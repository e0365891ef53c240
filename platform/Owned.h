// The one owner of a system resource: a handle, a descriptor, a window. It is
// move-only, so that exactly one owner ever releases the resource; moving
// empties the source; the destructor releases quietly and never throws.
// Where a failure to release matters (the close of a file being written),
// the caller takes the value with Release and reports what the system says.
//
// TTraits gives the kind of resource:
//   using TValue = ...;                          the handle's type
//   static TValue Empty() noexcept;              the value that owns nothing
//   static bool Valid(TValue Value) noexcept;    whether Value is a resource
//   static void Close(TValue Value) noexcept;    gives a valid one back
#pragma once

#include <utility>

namespace Zandorvik {

template <class TTraits>
class TOwned {
public:
    using TValue = typename TTraits::TValue;

    TOwned() noexcept = default;
    explicit TOwned(TValue Value) noexcept : FValue(Value) {}
    TOwned(const TOwned&) = delete;
    TOwned& operator=(const TOwned&) = delete;
    TOwned(TOwned&& Other) noexcept : FValue(Other.Release()) {}
    TOwned& operator=(TOwned&& Other) noexcept
    {
        if (this != &Other)
            Reset(Other.Release());
        return *this;
    }
    ~TOwned() { Reset(); }

    TValue Get() const noexcept { return FValue; }
    bool Valid() const noexcept { return TTraits::Valid(FValue); }

    // The value, no longer owned: the caller closes it.
    TValue Release() noexcept { return std::exchange(FValue, TTraits::Empty()); }

    // Closes what is owned, and owns Value instead. The old value stays
    // in place while it closes: a window being destroyed is still its
    // owner's for the messages its destruction sends.
    void Reset(TValue Value = TTraits::Empty()) noexcept
    {
        if (Valid())
            TTraits::Close(FValue);
        FValue = Value;
    }

private:
    TValue FValue = TTraits::Empty();
};

} // namespace Zandorvik
