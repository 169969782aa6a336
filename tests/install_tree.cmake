# Installs the build named by BUILD into a fresh folder and checks the files it holds:
#   cmake -DBUILD=build/dev -DWORK=folder -P tests/install_tree.cmake
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()
file(GLOB_RECURSE installed RELATIVE ${WORK} ${WORK}/*)
list(SORT installed)
set(expected bin/matmul share/doc/matmul/README.md.gz share/doc/matmul/changelog.gz
             share/doc/matmul/copyright share/man/man1/matmul.1.gz share/man/zh_CN/man1/matmul.1.gz)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed: ${installed}\nexpected: ${expected}")
endif()
file(REMOVE_RECURSE ${WORK})
