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

# Gives `target` a precompiled header of the given headers (one of the lists above, or more).
function(tamrel_precompile target)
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

# A QtTest executable registered with CTest under its own name. Test programs share precompiled headers:
# see tamrel_share_test_pch.
function(tamrel_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    tamrel_configure_target(${name})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBRARIES})
    add_test(NAME ${name} COMMAND ${name})
    get_property(tests DIRECTORY PROPERTY TAMREL_TESTS)
    if(NOT tests)
        cmake_language(DEFER CALL tamrel_share_test_pch)
    endif()
    set_property(DIRECTORY APPEND PROPERTY TAMREL_TESTS ${name})
endfunction()

# Run once a folder's CMakeLists.txt is read: its test programs that reach the same Qt modules share one
# precompiled header of the Qt, QCoro and standard headers they use, made by one of them that has no compile
# definitions of its own (a definition present when the header was made must be present wherever it is used).
function(tamrel_share_test_pch)
    get_property(tests DIRECTORY PROPERTY TAMREL_TESTS)
    set(keys)
    foreach(test IN LISTS tests)
        get_target_property(libraries ${test} LINK_LIBRARIES)
        tamrel_usage_key(key ${libraries})
        string(MD5 id "${key}")
        list(APPEND keys ${id})
        set(members_${id} ${members_${id}} ${test})
        set(key_${id} "${key}")
    endforeach()
    list(REMOVE_DUPLICATES keys)
    foreach(id IN LISTS keys)
        set(members ${members_${id}})
        list(LENGTH members count)
        if(count LESS 2)
            continue()
        endif()
        set(donor)
        foreach(test IN LISTS members)
            get_target_property(definitions ${test} COMPILE_DEFINITIONS)
            list(REMOVE_ITEM definitions ${TAMREL_STRICT_QT_DEFINITIONS})
            if(NOT definitions)
                set(donor ${test})
                break()
            endif()
        endforeach()
        if(NOT donor)
            continue()
        endif()
        set(headers ${TAMREL_PCH_CORE} <QTest>)
        if("QCoro6::Core" IN_LIST key_${id})
            list(APPEND headers <qcoro/qcorotask.h>)
        endif()
        if("Qt6::Widgets" IN_LIST key_${id})
            list(APPEND headers ${TAMREL_PCH_WIDGET_HEADERS} <QSignalSpy>)
        endif()
        target_precompile_headers(${donor} PRIVATE ${headers})
        list(REMOVE_ITEM members ${donor})
        foreach(test IN LISTS members)
            target_precompile_headers(${test} REUSE_FROM ${donor})
        endforeach()
    endforeach()
endfunction()
