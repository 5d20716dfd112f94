// CTest runs the suite once per GtkHTML generation, naming it with --gtkhtml-generation=N.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "tests/htmlviewer/gtkhtml/gtkhtml_fixture.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char kFlag[] = "--gtkhtml-generation=";
    for (int i = 1; i < argc; ++i)
        if (strncmp(argv[i], kFlag, sizeof kFlag - 1) == 0) gtkhtmltest::gExpectedGeneration = atoi(argv[i] + sizeof kFlag - 1);
    return RUN_ALL_TESTS();
}
