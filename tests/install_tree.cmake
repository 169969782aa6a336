# Installs the build named by BUILD into a fresh folder and checks the files it holds and their
# modes, under a umask that adds group write and under one that takes every right from others:
# folders 0755, files 0644 and the program 0755 whatever the umask.
#   cmake -DBUILD=build/dev -DWORK=folder -P tests/install_tree.cmake
set(expected "755 ." "755 bin" "755 bin/matmul" "755 share" "755 share/doc" "755 share/doc/matmul"
             "644 share/doc/matmul/README.md.gz" "644 share/doc/matmul/changelog.gz"
             "644 share/doc/matmul/copyright" "755 share/doc/matmul/docs"
             "644 share/doc/matmul/docs/layout.md" "644 share/doc/matmul/docs/packaging.md"
             "644 share/doc/matmul/docs/testing.md" "644 share/doc/matmul/docs/using.md"
             "644 share/doc/matmul/docs/windows.md" "755 share/man" "755 share/man/man1"
             "644 share/man/man1/matmul.1.gz" "755 share/man/zh_CN" "755 share/man/zh_CN/man1"
             "644 share/man/zh_CN/man1/matmul.1.gz")
foreach(umask 002 077)
  file(REMOVE_RECURSE ${WORK})
  execute_process(COMMAND sh -c "umask $0 && exec \"$1\" --install \"$2\" --prefix \"$3\""
                          ${umask} ${CMAKE_COMMAND} ${BUILD} ${WORK}/tree
                  RESULT_VARIABLE failed OUTPUT_QUIET)
  if(failed)
    message(FATAL_ERROR "cmake --install failed under umask ${umask}")
  endif()
  execute_process(COMMAND find . -printf "%m %p\\n" COMMAND env LC_ALL=C sort -k 2
                  WORKING_DIRECTORY ${WORK}/tree OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE " ./" " " listing "${listing}")
  string(STRIP "${listing}" listing)
  string(REPLACE "\n" ";" installed "${listing}")
  if(NOT installed STREQUAL expected)
    string(REPLACE ";" "\n  " installed "${installed}")
    string(REPLACE ";" "\n  " expected_lines "${expected}")
    message(FATAL_ERROR "under umask ${umask} installed:\n  ${installed}\nexpected:\n  ${expected_lines}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
