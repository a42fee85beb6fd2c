# Installation: the zarvin tool and its man page, the stream engine's library together with
# every library of ours it links (static libraries need their dependencies installed and
# exported too), the public headers and the headers they include, a CMake package
# (find_package(zarvin) gives zarvin::engine and the targets it links) and a pkg-config
# file (zarvin.pc). Included last by the top CMakeLists.txt, once every target exists.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The headers a library user includes; whatever they include in turn is installed with them,
# under <prefix>/include/zarvin/ so that folder names such as common/ clash with no other package.
set(ZARVIN_PUBLIC_HEADERS engine/stream.h orchestrator/package_codec.h common/status.h common/thread_pool.h)
# The library a user links; its zarvin_* dependencies follow it.
set(ZARVIN_PUBLIC_LIBRARY zarvin_engine)

# Depth-first over the zarvin_* targets `target` links (private links included: static
# libraries pass them on), appending each after its dependencies to the global property
# ZARVIN_INSTALL_ORDER.
function(zarvin_collect_libraries target)
  get_property(seen GLOBAL PROPERTY ZARVIN_INSTALL_SEEN)
  if(target IN_LIST seen)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY ZARVIN_INSTALL_SEEN ${target})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(links ${target} LINK_LIBRARIES)
  endif()
  if(links)
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(link MATCHES "^zarvin_" AND TARGET ${link})
        zarvin_collect_libraries(${link})
      endif()
    endforeach()
  endif()
  set_property(GLOBAL APPEND PROPERTY ZARVIN_INSTALL_ORDER ${target})
endfunction()

# The project headers reachable from `roots` through quoted includes, as paths from the
# source root, into `out`.
function(zarvin_collect_headers out)
  set(pending ${ARGN})
  set(found "")
  while(pending)
    list(POP_FRONT pending header)
    if(header IN_LIST found)
      continue()
    endif()
    list(APPEND found ${header})
    file(STRINGS ${PROJECT_SOURCE_DIR}/${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
      if(EXISTS ${PROJECT_SOURCE_DIR}/${included})
        list(APPEND pending ${included})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

zarvin_collect_libraries(${ZARVIN_PUBLIC_LIBRARY})
get_property(zarvin_libraries GLOBAL PROPERTY ZARVIN_INSTALL_ORDER)
foreach(library IN LISTS zarvin_libraries)
  string(REGEX REPLACE "^zarvin_" "" export_name ${library})
  set_target_properties(${library} PROPERTIES EXPORT_NAME ${export_name})
endforeach()

zarvin_collect_headers(zarvin_headers ${ZARVIN_PUBLIC_HEADERS})
# A changed include list must reach the install rules.
foreach(header IN LISTS zarvin_headers)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${header})
  get_filename_component(dir ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zarvin/${dir} COMPONENT library)
endforeach()

install(TARGETS ${zarvin_libraries} EXPORT zarvinTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zarvin)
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
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zarvinConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/zarvinConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zarvinConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zarvinConfig.cmake ${PROJECT_BINARY_DIR}/zarvinConfigVersion.cmake
        DESTINATION ${config_dir} COMPONENT library)

# pkg-config: every archive, each before the ones it needs, then the system libraries.
set(ZARVIN_PC_LIBS "")
list(REVERSE zarvin_libraries)
foreach(library IN LISTS zarvin_libraries)
  get_target_property(type ${library} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    string(APPEND ZARVIN_PC_LIBS " -l${library}")
  endif()
endforeach()
file(RELATIVE_PATH ZARVIN_PC_TO_PREFIX /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
string(REGEX REPLACE "/$" "" ZARVIN_PC_TO_PREFIX "${ZARVIN_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zarvin.pc.in ${PROJECT_BINARY_DIR}/zarvin.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zarvin.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT library)
