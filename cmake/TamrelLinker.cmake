# LLVM's lld, when installed, links the debug builds' programs several times faster than GNU ld (a test
# program of the interface: 3.6 s against 0.8 s here), and the tree links about a hundred of them.
# Release builds keep the system linker that the package has always been checked with.
option(TAMREL_FAST_LINKER "Link with lld when it is installed" ON)
if(TAMREL_FAST_LINKER)
    include(CheckLinkerFlag)
    check_linker_flag(CXX -fuse-ld=lld TAMREL_HAVE_LLD)
    if(TAMREL_HAVE_LLD)
        add_link_options($<$<CONFIG:Debug>:-fuse-ld=lld>)
    endif()
endif()
