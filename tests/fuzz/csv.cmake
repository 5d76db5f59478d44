# The CSV import under libFuzzer; its seed corpus is csv-corpus/, replayed by TestCsvCorpus in the suite.
if(TAMREL_FUZZ)
    add_executable(fuzz_csv ${CMAKE_CURRENT_LIST_DIR}/FuzzCsv.cpp)
    tamrel_configure_target(fuzz_csv)
    target_compile_options(fuzz_csv PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_csv PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_csv PRIVATE tamrel::exchange)
endif()
