/*
 * Turns command-line words into option values and operands. A command builds a table of options,
 * ParseOptions walks the arguments and calls the matching entry's set, and a setter can use
 * ParseSize or ParseSeconds to check its value. Failures come back as false, so printing and the
 * exit status stay with the caller.
 */
#include "tools/options.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace plughost {

// External linkage comes from the extern declaration in the header; PLUGHOST_VERSION must be a
// string literal to join the others.
const char kVersionText[] = "plughost " PLUGHOST_VERSION " (plug-in interface version 9)\n";

namespace {

const Option* Find(const std::vector<Option>& options, const std::string& name) {
    for (const Option& o : options)
        if (name == o.name) return &o;
    return nullptr;
}

bool ParseInt(const char* text, long* out) {
    errno = 0;
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    // strtol itself would accept a sign, a leading space and trailing text, so these are refused
    // here; errno catches values too big for a long.
    if (errno || end == text || *end || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    *out = v;
    return true;
}

}  // namespace

std::vector<Option> WithInformationOptions(const char* usage, bool* done, std::vector<Option> own) {
    auto print = [done](const char* text) {
        return [done, text](const char*, std::string*) { return fputs(text, stdout), *done = true; };
    };
    std::vector<Option> options = {
        {"--help", nullptr, print(usage)}, {"-h", nullptr, print(usage)}, {"--version", nullptr, print(kVersionText)}};
    // Find returns the first match, so the information options win over a command's own entry of
    // the same name.
    options.insert(options.end(), own.begin(), own.end());
    return options;
}

bool ParseOptions(int argc, char** argv, int first, const std::vector<Option>& options,
                  std::vector<const char*>* operands, std::string* error) {
    bool optionsEnded = false;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            operands->push_back(argv[i]);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Only words starting with two dashes split at '=': --size=800x600 gives the name --size
        // and the value 800x600.
        const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        const Option* option = Find(options, name);
        if (!option) return *error = "unknown option \"" + name + "\"", false;
        const char* value = nullptr;
        if (equals != std::string::npos) {
            if (!option->value) return *error = name + " takes no value", false;
            value = argv[i] + equals + 1;
        } else if (option->value) {
            if (i + 1 >= argc) return *error = name + " needs " + option->value, false;
            // The next word is taken whatever it looks like, even if it starts with a dash.
            value = argv[++i];
        }
        if (!option->set(value, error)) return false;
    }
    return true;
}

bool ParseSize(const char* text, int min, int max, int* width, int* height) {
    const char* x = strchr(text, 'x');
    if (!x) return false;
    long w, h;
    if (!ParseInt(std::string(text, x).c_str(), &w) || !ParseInt(x + 1, &h)) return false;
    if (w < min || w > max || h < min || h > max) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool ParseSeconds(const char* text, double* seconds) {
    errno = 0;
    char* end = nullptr;
    double v = strtod(text, &end);
    // Written as !(v > 0) so that NaN fails too; 1e6 itself is accepted.
    if (errno || end == text || *end || !(v > 0) || !isfinite(v) || v > 1e6) return false;
    *seconds = v;
    return true;
}

}  // namespace plughost
