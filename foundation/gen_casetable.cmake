# Writes kCaseUpper / kCaseLower from the "UPPER; LOWER" rows of the folding data.
# Usage: cmake -DINPUT=<data file> -DOUTPUT=<source file> -P gen_casetable.cmake
file(STRINGS ${INPUT} lines)
set(upper "")
set(lower "")
set(count 0)
set(previous -1)
foreach(line IN LISTS lines)
    if(line MATCHES "^#" OR line STREQUAL "")
        continue()
    endif()
    if(NOT line MATCHES "^([0-9A-F][0-9A-F][0-9A-F][0-9A-F]); ([0-9A-F][0-9A-F][0-9A-F][0-9A-F])$")
        message(FATAL_ERROR "casefolding data: malformed row '${line}'")
    endif()
    set(u ${CMAKE_MATCH_1})
    set(l ${CMAKE_MATCH_2})
    math(EXPR value "0x${u}")
    if(NOT value GREATER previous)
        message(FATAL_ERROR "casefolding data: rows not sorted at '${line}'")
    endif()
    set(previous ${value})
    string(APPEND upper "    0x${u},\n")
    string(APPEND lower "    0x${l},\n")
    math(EXPR count "${count} + 1")
endforeach()
if(NOT count EQUAL 724)
    message(FATAL_ERROR "casefolding data: expected 724 rows, found ${count}")
endif()
file(WRITE ${OUTPUT}.tmp
"// Generated from foundation/data/casefolding-3.2.txt; do not edit.
#include \"foundation/unicode.h\"

const unsigned short kCaseUpper[kCaseTableSize] = {
${upper}};

const unsigned short kCaseLower[kCaseTableSize] = {
${lower}};
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
