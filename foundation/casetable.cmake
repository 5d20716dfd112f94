# foundation_case_table(<output>): the rule that generates the Unicode case table from the
# folding data into <output> (a C++ source). Included by the main build and the fuzz build.
set(FOUNDATION_CASE_DIR ${CMAKE_CURRENT_LIST_DIR})
function(foundation_case_table output)
    set(data ${FOUNDATION_CASE_DIR}/data/casefolding-3.2.txt)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${data} -DOUTPUT=${output} -P ${FOUNDATION_CASE_DIR}/gen_casetable.cmake
        DEPENDS ${data} ${FOUNDATION_CASE_DIR}/gen_casetable.cmake
        COMMENT "Generating the Unicode case table"
        VERBATIM)
endfunction()
