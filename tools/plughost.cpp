// plughost: runs the plug-ins in the stand-in host from the command line.
//   plughost list                 load both plug-ins and print what each registered
//   plughost view TARGET [...]    show a page in the viewer control (see view_command.cpp)
//   plughost inet METHOD [...]    call one of the codec methods (see inet_command.cpp)
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "testhost/testhost.h"
#include "tools/options.h"
#include "tools/plugins.h"

// These are linked in from their own source files; tools/inet_missing.cpp supplies a
// RunInetCommand that just reports and returns 2, and two definitions in one build would clash.
int RunInetCommand(int argc, char** argv);
int RunViewCommand(int argc, char** argv);

namespace {

// The stream decides the exit status: help that was asked for goes to stdout with 0, a usage error
// to stderr with 2.
int Usage(FILE* out) {
    fprintf(out,
            "usage: plughost list\n"
            "       plughost view TARGET [--backend gtkhtml|gecko] [--screenshot FILE.png] [--size WIDTHxHEIGHT]\n"
            "                            [--timeout SECONDS]   (plughost view --help)\n"
            "       plughost inet METHOD [options] [DATA | --file PATH | -]   (plughost inet --help)\n"
            "       plughost --version\n");
    return out == stderr ? 2 : 0;
}

// Prints the registrations from index `from` to the end, so a caller that noted the count before a
// load gets just what that load added.
void PrintRegistrations(const testhost::Host& host, size_t from) {
    for (size_t i = from; i < host.Plugins().registrations.size(); ++i) {
        const testhost::Registration& r = host.Plugins().registrations[i];
        if (r.kind == "control") {
            // kind tells which type record points to, so it must be tested before the cast; other
            // kinds are printed without touching record.
            const VORNcontrol* c = static_cast<const VORNcontrol*>(r.record);
            printf("  control \"%s\": %d methods, %d events, default size %ux%u\n", c->name, c->methodCount,
                   c->eventCount, c->defaultWidth, c->defaultHeight);
            for (int32_t m = 0; m < c->methodCount; ++m) printf("    method \"%s\"\n", c->methods[m].declaration);
            for (int32_t e = 0; e < c->eventCount; ++e) printf("    event  \"%s\"\n", c->events[e].declaration);
        } else if (r.kind == "class") {
            const VORNclassDefinition* c = static_cast<const VORNclassDefinition*>(r.record);
            printf("  class \"%s\" derived from \"%s\"\n", c->name, c->superName ? c->superName : "");
        } else {
            printf("  %s \"%s\"\n", r.kind.c_str(), r.name.c_str());
        }
    }
}

int List() {
    testhost::Host& host = testhost::Host::Get();
    host.SetKeepReleased(false);
    int status = 0;
    for (const char* name : {"htmlviewer", "inetstandards"}) {
        std::string path = plughost::PluginPath(name), error;
        // The host's lists span both plug-ins, so their sizes are noted before the load to
        // separate this plug-in's entries from earlier ones.
        size_t from = host.Plugins().registrations.size();
        size_t logFrom = host.Plugins().log.size();
        if (!host.Plugins().Load(path, &error)) {
            fprintf(stderr, "plughost: cannot load %s: %s\n", path.c_str(), error.c_str());
            // One failed load makes the final status 1, but the other plug-in is still tried.
            status = 1;
            continue;
        }
        bool announced = false;
        // Starts at logFrom, or the second plug-in would be credited with the first one's
        // announcement.
        for (size_t i = logFrom; i < host.Plugins().log.size(); ++i) announced |= host.Plugins().log[i] == "RegisterPluginVersion(9)";
        printf("%s (%s)%s\n", name, path.c_str(), announced ? ": interface version 9" : "");
        if (host.Plugins().registrations.size() == from) printf("  (registered nothing)\n");
        PrintRegistrations(host, from);
    }
    return status;
}

// "plughost list" takes only --help and --version, through the parser every command uses.
int RunListCommand(int argc, char** argv) {
    bool done = false;
    // The setters return true, so parsing goes on after --help and a later bad word still ends in
    // a usage error.
    const std::vector<plughost::Option> options = {
        {"--help", nullptr, [&](const char*, std::string*) { return Usage(stdout), done = true; }},
        {"--version", nullptr, [&](const char*, std::string*) { return fputs(plughost::kVersionText, stdout), done = true; }},
    };
    std::vector<const char*> operands;
    std::string error;
    if (!plughost::ParseOptions(argc, argv, 1, options, &operands, &error) || !operands.empty()) {
        // An unexpected operand is not a parser error, so error is still empty then and the fixed
        // text is used.
        fprintf(stderr, "plughost list: %s\n", error.empty() ? "takes no arguments" : error.c_str());
        return Usage(stderr);
    }
    return done ? 0 : List();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage(stderr);
    std::string command = argv[1];
    // Shifting by one puts the command's name at argv[0], which is why list and view start parsing
    // at index 1.
    if (command == "list") return RunListCommand(argc - 1, argv + 1);
    if (command == "inet") return RunInetCommand(argc - 1, argv + 1);
    if (command == "view") return RunViewCommand(argc - 1, argv + 1);
    if (command == "--help" || command == "-h" || command == "help") return Usage(stdout);
    if (command == "--version") return fputs(plughost::kVersionText, stdout), 0;
    fprintf(stderr, "plughost: unknown command \"%s\"\n", command.c_str());
    return Usage(stderr);
}
