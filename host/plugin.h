// The plug-in side of the host interface, compiled into every deliverable.
//
// Load order:
//   1. The dynamic loader runs the plug-in's static initialisers.
//   2. The host calls VORNPluginMain(resolver): the resolver is kept in gResolver, interface
//      version 9 is announced through "RegisterPluginVersion", then PluginEntry registers the
//      plug-in's records. Nothing is registered before the version is announced.
//   3. From then on every host service is reached by name through a wrapper below, which asks
//      the resolver once and caches the answer.
//
// Why the odd rules: hosts older than 5.9 read 12-byte method entries, so the registration
// wrappers hand such hosts a shrunk copy of each method table (see departures.cpp).
#pragma once

#include "host/records.h"
#include "host/types.h"

typedef void* (*VORNResolver)(const char* entryName);

extern "C" {
VORN_EXPORT extern VORNResolver gResolver;     // set once, by VORNPluginMain
VORN_EXPORT void VORNPluginMain(VORNResolver resolver);
VORN_EXPORT void PluginEntry();                // each deliverable writes its own
}

VORN_EXPORT void* HCallResolver(const char* entryName);   // gResolver(name), never cached

#include "host/wrappers.h"

// Computed inside the plug-in, without a host call.
VORN_EXPORT void* VORNGetControlData(VORNcontrolInstanceStruct* instance, VORNcontrol* control);
VORN_EXPORT void* VORNGetClassData(VORNobjectStruct* object, VORNclassDefinition* cls);
VORN_EXPORT void SetClassConsoleSafe(VORNclassDefinition* cls);
VORN_EXPORT uint32_t VORNstringToOSType(VORNstringStruct* s);
