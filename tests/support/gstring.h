// GLib's newly allocated strings as std::string.
#pragma once

#include <glib.h>

#include <string>

namespace testsupport {

// The text of `text`, which is freed; "" for null.
inline std::string TakeGString(gchar* text) {
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

}  // namespace testsupport
