# Installation: the zarvin tool and its man page; libzarvin, shared and static (api/), with
# its two headers <zarvin/zarvin.h> and <zarvin/zarvin.hpp>; a CMake package
# (find_package(zarvin) gives zarvin::zarvin, the shared library, and zarvin::zarvin_static)
# and a pkg-config file (zarvin.pc). Nothing of the build's own libraries, definitions or
# paths reaches a consumer: only the C++ standard the C++ header needs, and the system
# libraries the static library calls. Included last by the top CMakeLists.txt, once every
# target exists.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(FILES ${PROJECT_SOURCE_DIR}/include/zarvin/zarvin.h ${PROJECT_SOURCE_DIR}/include/zarvin/zarvin.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zarvin COMPONENT library)
install(TARGETS zarvin_shared EXPORT zarvinTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT library)
install(TARGETS zarvin_static EXPORT zarvinStaticTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library)
install(TARGETS zarvin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
install(FILES ${PROJECT_SOURCE_DIR}/docs/zarvin.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
# unzarvin (restores) and zarvincat (restores to standard output): the tool under the names
# it answers to, as links beside it.
foreach(alias IN ITEMS unzarvin zarvincat)
  install(CODE "file(CREATE_LINK zarvin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${alias}\" SYMBOLIC)"
          COMPONENT tool)
endforeach()

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/zarvin)
install(EXPORT zarvinTargets NAMESPACE zarvin:: DESTINATION ${config_dir} COMPONENT library)
install(EXPORT zarvinStaticTargets NAMESPACE zarvin:: DESTINATION ${config_dir} COMPONENT library)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zarvinConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/zarvinConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zarvinConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zarvinConfig.cmake ${PROJECT_BINARY_DIR}/zarvinConfigVersion.cmake
        DESTINATION ${config_dir} COMPONENT library)

# pkg-config: -lzarvin; for a static link (pkg-config --static) also the system libraries
# and the C++ runtime.
get_property(zarvin_static_link_names GLOBAL PROPERTY ZARVIN_STATIC_LINK_NAMES)
set(ZARVIN_PC_PRIVATE_LIBS "")
foreach(name IN LISTS zarvin_static_link_names)
  string(APPEND ZARVIN_PC_PRIVATE_LIBS " -l${name}")
endforeach()
string(STRIP "${ZARVIN_PC_PRIVATE_LIBS}" ZARVIN_PC_PRIVATE_LIBS)
file(RELATIVE_PATH ZARVIN_PC_TO_PREFIX /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
string(REGEX REPLACE "/$" "" ZARVIN_PC_TO_PREFIX "${ZARVIN_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zarvin.pc.in ${PROJECT_BINARY_DIR}/zarvin.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zarvin.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT library)
