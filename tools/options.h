// The one option parser of every plughost command.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace plughost {

// What `plughost --version` and every command's --version print.
extern const char kVersionText[];

struct Option {
    const char* name;    // "--wrap"
    const char* value;   // what its value is, for messages ("a number"); null for a flag
    // Takes the value (null for a flag); false with a message in *error.
    std::function<bool(const char* value, std::string* error)> set;
};

// --help and -h (print `usage`) and --version (print kVersionText), on standard output, each
// setting *done, followed by the command's own options.
std::vector<Option> WithInformationOptions(const char* usage, bool* done, std::vector<Option> own);

// Reads argv[first..argc): options of the table as "--name value" or "--name=value", anywhere
// among the operands; "--" ends the options and "-" is an operand. The operands are appended
// to *operands in order. False with the message in *error.
bool ParseOptions(int argc, char** argv, int first, const std::vector<Option>& options,
                  std::vector<const char*>* operands, std::string* error);

// WIDTHxHEIGHT, both within [min, max] and nothing after them.
bool ParseSize(const char* text, int min, int max, int* width, int* height);
// A number of seconds above zero, nothing after it.
bool ParseSeconds(const char* text, double* seconds);

}  // namespace plughost
