# Run by cpack twice, so that a package has the same bytes under any umask: before it packs the
# install it staged (CPACK_PRE_BUILD_SCRIPTS), and after it has made the packages
# (CPACK_POST_BUILD_SCRIPTS), when CPACK_PACKAGE_FILES names them.
set(folder_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(NOT CPACK_PACKAGE_FILES)
  # A cross build whose processor has no known Debian name makes no .deb (CMakeLists.txt).
  if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_MATMUL_NO_ARCHITECTURE)
    message(FATAL_ERROR "cpack -G DEB: ${CPACK_MATMUL_NO_ARCHITECTURE}")
  endif()
  # Before: the staged folders, which cpack makes for the prefix (usr/) with the umask taken off,
  # are all 0755. The files are the install's own, 0644 and the program 0755.
  file(GLOB_RECURSE staged LIST_DIRECTORIES true ${CPACK_TEMPORARY_DIRECTORY}/*)
  set(folders "")
  foreach(path IN LISTS staged)
    if(IS_DIRECTORY ${path} AND NOT IS_SYMLINK ${path})
      list(APPEND folders ${path})
    endif()
  endforeach()
  if(folders)
    file(CHMOD ${folders} DIRECTORY_PERMISSIONS ${folder_mode})
  endif()
  return()
endif()

# After: the mode of each member in a .deb's ar headers is that of the file cpack wrote for it,
# and so the umask's; each is set to 100644, as dpkg-deb writes it. A header is 60 bytes of
# ASCII: the name (16), the time (12), the owner (6), the group (6), the mode (8), the size (10)
# and "`\n"; a member of an odd size is padded to an even one.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(mode_field ${package}.mode)
  file(WRITE ${mode_field} "100644  ")
  file(SIZE ${package} package_size)
  set(at 8)  # after the archive's "!<arch>\n"
  while(at LESS package_size)
    file(READ ${package} header OFFSET ${at} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar header at byte ${at}")
    endif()
    math(EXPR mode_at "${at} + 40")
    execute_process(COMMAND dd of=${package} bs=1 seek=${mode_at} conv=notrunc status=none
                    INPUT_FILE ${mode_field} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${package}: the mode at byte ${mode_at} could not be written (${failed})")
    endif()
    math(EXPR at "${at} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
  file(REMOVE ${mode_field})
endforeach()
