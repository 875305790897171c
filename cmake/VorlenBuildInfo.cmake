# VorlenBuildInfo.h: the program version and the installed data folder, for every program
# (reached through vorlen_platform, which everything links).
set(VORLEN_INSTALL_DATADIR "${CMAKE_INSTALL_FULL_DATADIR}/vorlen")
configure_file(${CMAKE_CURRENT_LIST_DIR}/VorlenBuildInfo.h.in
               ${CMAKE_BINARY_DIR}/generated/VorlenBuildInfo.h @ONLY)
