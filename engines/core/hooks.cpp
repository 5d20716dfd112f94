/*
 * Hands a view's text and one resource's load state to C callers.
 */
#include "hooks.h"

#include "guard.h"

namespace standin {

gchar* HookText(View& view) {
    // The caller owns the copy and releases it with g_free; null if building it threw.
    return Guarded<gchar*>(nullptr, [&] { return g_strdup(view.Text().c_str()); });
}

bool HookImage(View& view, const std::vector<std::shared_ptr<Resource>>& resources, int index, StandinImageInfo* info) {
    if (!info || index < 0 || index >= static_cast<int>(resources.size())) return false;
    const Resource& r = *resources[index];
    info->url = r.Url().c_str();
    info->bytes = r.Received();
    info->closed = r.Closed();
    // Until the resource closes, -1 stands in for its status.
    info->status = r.Closed() ? r.Status() : -1;
    info->is_image = r.Kind() == ResourceKind::Image;
    info->state = static_cast<StandinImageState>(view.GetImageState(r, &info->width, &info->height));
    return true;
}

}  // namespace standin
