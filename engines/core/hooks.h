// The parts of the test hooks that are the same in every engine.
#pragma once

#include <memory>
#include <vector>

#include "standin/hooks.h"
#include "view.h"

namespace standin {

gchar* HookText(View& view);
bool HookImage(View& view, const std::vector<std::shared_ptr<Resource>>& resources, int index, StandinImageInfo* info);

}  // namespace standin
