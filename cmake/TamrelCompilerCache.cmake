# ccache, when the machine has it: a second build of the same sources (another build folder, another clone,
# CI on a machine that kept its cache) compiles nothing again. Depend mode takes the headers from the
# compiler's own dependency file, so a miss costs no extra preprocessor run (with precompiled headers that
# run parses every header again); precompiled headers need the kinds of sloppiness below. The base folder
# makes paths inside the checkout relative, so clones in other folders share the cache (their debug
# information then names the first clone's build folder).
option(TAMREL_COMPILER_CACHE "Compile through ccache when it is installed" ON)
if(TAMREL_COMPILER_CACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    find_program(TAMREL_CCACHE ccache)
    if(TAMREL_CCACHE)
        set(CMAKE_CXX_COMPILER_LAUNCHER
            ${CMAKE_COMMAND} -E env CCACHE_DEPEND=1
            CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
            CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${TAMREL_CCACHE})
    endif()
endif()
