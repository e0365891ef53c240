// Stands on a form for the visual-styles manifest that the executable carries
// as a resource; the manifest does its work when the program loads, so the
// component has nothing to do.
#pragma once

#include "Component.h"

namespace Zandorvik::Toolkit {

class TXPManifest : public TComponent {};

} // namespace Zandorvik::Toolkit
