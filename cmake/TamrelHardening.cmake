# The hardening Debian expects of the programs it installs: fortified C library calls and a strong stack
# protector in optimised builds (_FORTIFY_SOURCE needs the optimiser, and the debug builds stay as they
# were), and in every build a global offset table that is resolved at start and then made read-only.
add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2;-fstack-protector-strong>")
add_link_options(LINKER:-z,relro LINKER:-z,now)
