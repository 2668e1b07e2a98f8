# Turns the page templates into C++ string literals, so the installed program
# needs no data file beside it.
#   cmake -DOUT=header.h -DINPUTS="a.mustache;b.css" -P embed.cmake
# Each file becomes `kNameTemplate`, Name from the file name up to its first
# dot (standings.html.mustache -> kStandingsTemplate).
set(text "// Made by hkcmd/templates/embed.cmake from the files beside it; do not edit.\n")
string(APPEND text "#pragma once\n\n#include <string_view>\n\nnamespace hkcmd {\n")
foreach(input IN LISTS INPUTS)
  get_filename_component(name "${input}" NAME)
  string(REGEX REPLACE "\\..*$" "" stem "${name}")
  string(SUBSTRING "${stem}" 0 1 first)
  string(SUBSTRING "${stem}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  file(READ "${input}" content)
  string(FIND "${content}" ")hktpl\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${input} holds the literal's end marker )hktpl\"")
  endif()
  string(APPEND text "\ninline constexpr std::string_view k${first}${rest}Template = R\"hktpl(${content})hktpl\";\n")
endforeach()
string(APPEND text "\n}  // namespace hkcmd\n")
# Rewritten only when it changes, so an unchanged result rebuilds nothing.
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
