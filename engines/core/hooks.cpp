#include "hooks.h"

namespace standin {

gchar* HookText(View& view) { return g_strdup(view.text().c_str()); }

bool HookImage(View& view, const std::vector<std::shared_ptr<Resource>>& resources, int index, StandinImageInfo* info) {
    if (!info || index < 0 || index >= static_cast<int>(resources.size())) return false;
    const Resource& r = *resources[index];
    info->url = r.url().c_str();
    info->bytes = r.received();
    info->closed = r.closed();
    info->status = r.closed() ? r.status() : -1;
    info->is_image = r.kind() == ResourceKind::Image;
    info->state = static_cast<StandinImageState>(view.imageState(r, &info->width, &info->height));
    return true;
}

}  // namespace standin
