set(TAMREL_STRICT_QT_DEFINITIONS
    QT_NO_KEYWORDS
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_FOREACH
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_CAST_FROM_BYTEARRAY)

# Settings every Tamrel target shares: language level, warnings, strict Qt and sanitizers.
function(tamrel_configure_target target)
    target_compile_features(${target} PUBLIC cxx_std_20)
    target_compile_definitions(${target} PRIVATE ${TAMREL_STRICT_QT_DEFINITIONS})
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual)
    if(TAMREL_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(TAMREL_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                 -fno-sanitize-recover=undefined)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
endfunction()

# Precompiled headers: the third-party headers most files of a layer include, parsed once per target instead
# of once per file. Only headers that never change between builds belong here; a project header would make
# every edit of it rebuild the whole target.
set(TAMREL_PCH_CORE
    <QByteArray> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue> <QList> <QObject> <QPointer>
    <QString> <QStringList> <QVariant> <algorithm> <functional> <memory> <optional> <utility> <variant>)
set(TAMREL_PCH_CORO ${TAMREL_PCH_CORE} <qcoro/qcorotask.h>)
set(TAMREL_PCH_WIDGET_HEADERS
    <QFrame> <QHBoxLayout> <QLabel> <QLineEdit> <QPainter> <QPushButton> <QScrollArea> <QStyle> <QTimer>
    <QVBoxLayout> <QWidget>)
set(TAMREL_PCH_WIDGETS ${TAMREL_PCH_CORE} ${TAMREL_PCH_WIDGET_HEADERS})

# Unity batches for the libraries: a batch of sources compiled as one file parses the project's and Qt's
# headers and instantiates the Qt and QCoro templates once instead of once per source. The sources stay one
# concept per file; this is a build setting only, and file-local names are unique within a library for it.
option(TAMREL_UNITY_BUILD "Compile the libraries in unity batches" ON)
set(TAMREL_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch of a library")
function(tamrel_unity target)
    if(TAMREL_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TAMREL_UNITY_BATCH_SIZE})
        # A batch includes its sources, so GCC takes a coroutine frame in one of them for a type declared in
        # a header and warns that it holds a file-local type; within one batch that is harmless.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

# Unity batches and a precompiled header of the given headers (one of the lists above, or more) for a library
# of three batches or more. Making the header costs 10 to 15 s and saves some 4 s a batch, so the smaller
# libraries take unity batches alone.
function(tamrel_precompile target)
    tamrel_unity(${target})
    target_precompile_headers(${target} PRIVATE ${ARGN})
endfunction()

# The usage requirements a program that links `ARGN` gets from Qt and QCoro, as a key: GCC refuses a
# precompiled header made under other QT_<MODULE>_LIB definitions, so only programs with the same key can share
# one. Follows the link interface as CMake does (a static library's private dependencies are link-only and
# bring no definitions). The Qt targets are found once at the top, so they are visible here.
function(tamrel_usage_key out)
    set(pending ${ARGN})
    set(seen)
    set(found)
    while(pending)
        list(POP_FRONT pending item)
        if(item MATCHES "^\\$<" OR NOT TARGET "${item}" OR item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen "${item}")
        get_target_property(aliased "${item}" ALIASED_TARGET)
        if(aliased)
            list(APPEND pending "${aliased}")
            continue()
        endif()
        if(item MATCHES "^(Qt6|QCoro6)::")
            list(APPEND found "${item}")
        endif()
        get_target_property(interface "${item}" INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND pending ${interface})
        endif()
    endwhile()
    list(SORT found)
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Test programs keep line tables only: a crash or sanitizer report still names file and line, and the ninety
# programs compile some 15 % faster. The libraries they test keep the build type's full debug information.
option(TAMREL_TEST_LINE_TABLES_ONLY "Compile the test programs with line tables only (-g1)" ON)

# A QtTest executable registered with CTest under its own name. Test programs share precompiled headers:
# see tamrel_share_test_pch.
function(tamrel_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    tamrel_configure_target(${name})
    if(TAMREL_TEST_LINE_TABLES_ONLY)
        target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-g1>)
    endif()
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBRARIES})
    add_test(NAME ${name} COMMAND ${name})
    get_property(tests DIRECTORY PROPERTY TAMREL_TESTS)
    if(NOT tests)
        cmake_language(DEFER CALL tamrel_share_test_pch)
    endif()
    set_property(DIRECTORY APPEND PROPERTY TAMREL_TESTS ${name})
endfunction()

# Run once a folder's CMakeLists.txt is read: its test programs share precompiled headers of the Qt, QCoro and
# standard headers they use. GCC takes a precompiled header only where every macro defined when it was made is
# defined alike (QT_<MODULE>_LIB included) and no macro its headers test is defined otherwise; <QTest> tests
# the Gui, Widgets and Network ones. So programs are grouped by those modules (and QCoro, whose header must
# resolve), and within a group the header is made by the program with the fewest Qt modules and no compile
# definitions of its own; every member that reaches at least its modules uses it. A header pays for itself
# from about three programs on; smaller groups compile their headers themselves.
set(TAMREL_TEST_PCH_MIN_PROGRAMS 3)
function(tamrel_share_test_pch)
    get_property(tests DIRECTORY PROPERTY TAMREL_TESTS)
    set(groups)
    foreach(test IN LISTS tests)
        get_target_property(libraries ${test} LINK_LIBRARIES)
        tamrel_usage_key(modules ${libraries})
        set(modules_${test} ${modules})
        set(group)
        foreach(module Qt6::Gui Qt6::Widgets Qt6::Network QCoro6::Core)
            if(module IN_LIST modules)
                list(APPEND group ${module})
            endif()
        endforeach()
        string(MD5 id "${group}")
        list(APPEND groups ${id})
        list(APPEND members_${id} ${test})
        set(group_${id} "${group}")
    endforeach()
    list(REMOVE_DUPLICATES groups)
    foreach(id IN LISTS groups)
        # The donor: a member without definitions of its own whose modules most other members reach too.
        set(donor)
        set(best 0)
        foreach(candidate IN LISTS members_${id})
            get_target_property(definitions ${candidate} COMPILE_DEFINITIONS)
            list(REMOVE_ITEM definitions ${TAMREL_STRICT_QT_DEFINITIONS})
            if(definitions)
                continue()
            endif()
            set(users)
            foreach(test IN LISTS members_${id})
                set(missing ${modules_${candidate}})
                list(REMOVE_ITEM missing ${modules_${test}})
                if(NOT missing)
                    list(APPEND users ${test})
                endif()
            endforeach()
            list(LENGTH users count)
            if(count GREATER best)
                set(donor ${candidate})
                set(best ${count})
                set(donor_users ${users})
            endif()
        endforeach()
        if(best LESS TAMREL_TEST_PCH_MIN_PROGRAMS)
            continue()
        endif()
        set(headers ${TAMREL_PCH_CORE} <QTest>)
        if("QCoro6::Core" IN_LIST group_${id})
            list(APPEND headers <qcoro/qcorotask.h>)
        endif()
        if("Qt6::Widgets" IN_LIST group_${id})
            list(APPEND headers ${TAMREL_PCH_WIDGET_HEADERS} <QSignalSpy>)
        endif()
        target_precompile_headers(${donor} PRIVATE ${headers})
        list(REMOVE_ITEM donor_users ${donor})
        foreach(test IN LISTS donor_users)
            target_precompile_headers(${test} REUSE_FROM ${donor})
        endforeach()
        # A test's moc output is included by its source; the unit AUTOMOC adds beside it is empty, and
        # loading the header into it would cost more than compiling it.
        foreach(test IN LISTS donor_users ITEMS ${donor})
            set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${test}_autogen/mocs_compilation.cpp"
                                        TARGET_DIRECTORY ${test} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endforeach()
    endforeach()
endfunction()
