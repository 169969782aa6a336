# Makes the GBK form of the texts (src/texts.def): the same file converted by iconv, each byte
# beyond ASCII written as a \x escape, so that the compiler reads ASCII only, whatever it takes
# a source file's encoding for. A \x escape takes every hex digit after it, so an empty literal
# ("") stands between an escape and a following 0-9, a-f or A-F.
#
#   cmake -DICONV=iconv -DSOURCE=src/texts.def -DOUTPUT=texts_gbk.def -P cmake/gbk_texts.cmake
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${ICONV} -f UTF-8 -t GBK ${SOURCE}
                OUTPUT_FILE ${OUTPUT}.iconv RESULT_VARIABLE failed ERROR_VARIABLE why)
if(failed)
  message(FATAL_ERROR "iconv could not write ${SOURCE} in GBK (${failed}): ${why}")
endif()
file(READ ${OUTPUT}.iconv hex HEX)
file(REMOVE ${OUTPUT}.iconv)
string(REGEX MATCHALL ".." bytes "${hex}")
set(text "// Made by cmake/gbk_texts.cmake from texts.def: edit that file, not this one.\n")
set(trail_byte FALSE)     # the byte after a GBK lead byte belongs to its character
set(after_escape FALSE)
foreach(byte IN LISTS bytes)
  if(trail_byte OR byte MATCHES "^[89a-f]")
    string(APPEND text "\\x${byte}")
    if(NOT trail_byte AND NOT byte STREQUAL "80")
      set(trail_byte TRUE)
    else()
      set(trail_byte FALSE)
    endif()
    set(after_escape TRUE)
  else()
    if(after_escape AND byte MATCHES "^(3[0-9]|4[1-6]|6[1-6])$")
      string(APPEND text "\"\"")
    endif()
    math(EXPR code "0x${byte}")
    string(ASCII ${code} character)
    string(APPEND text "${character}")
    set(after_escape FALSE)
  endif()
endforeach()
file(WRITE ${OUTPUT} "${text}")
