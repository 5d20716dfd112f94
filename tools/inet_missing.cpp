/*
 * Answers the inet command with an error message and exit status 2.
 */
#include <stdio.h>

int RunInetCommand(int, char**) {
    fprintf(stderr, "plughost: this build has no codec command\n");
    return 2;
}
