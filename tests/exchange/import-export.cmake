# CSV, this system's export, the import plan, and the import run against a development server.
tamrel_add_test(TestCsv SOURCES TestCsv.cpp LIBRARIES tamrel::exchange)
tamrel_add_test(TestImportPlan SOURCES TestImportPlan.cpp LIBRARIES tamrel::exchange)
tamrel_add_test(TestTamrelExport SOURCES TestTamrelExport.cpp LIBRARIES tamrel::exchange)
tamrel_add_test(TestImportRun SOURCES TestImportRun.cpp
                LIBRARIES tamrel::exchange tamrel_test_support tamrel_test_server_support)
# The fuzz target's seed corpus, replayed through the same entry point on every run of the suite.
tamrel_add_test(TestCsvCorpus SOURCES TestCsvCorpus.cpp ${PROJECT_SOURCE_DIR}/tests/fuzz/FuzzCsv.cpp
                LIBRARIES tamrel::exchange)
target_compile_definitions(TestCsvCorpus PRIVATE TAMREL_CSV_CORPUS="${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/csv")
