// What every part of a form is. A component belongs to one form for the
// form's whole life, so it is neither copied nor moved; events hand their
// handler the component that raised them.
#pragma once

#include <functional>

namespace Zandorvik::Toolkit {

class TComponent {
public:
    TComponent() = default;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    virtual ~TComponent() = default;
};

using TNotifyEvent = std::function<void(TComponent& Sender)>;

} // namespace Zandorvik::Toolkit
