# Writes the host's page scripts into a C++ source as raw string literals.
#   cmake -DOUT=<file.cpp> -DSCRIPTS=<name>=<file.js>,… -P embed_scripts.cmake
string(REPLACE "," ";" SCRIPTS "${SCRIPTS}")
set(_body "")
foreach(_pair IN LISTS SCRIPTS)
  string(FIND "${_pair}" "=" _eq)
  string(SUBSTRING "${_pair}" 0 ${_eq} _name)
  math(EXPR _from "${_eq} + 1")
  string(SUBSTRING "${_pair}" ${_from} -1 _file)
  file(READ "${_file}" _source)
  string(APPEND _body "const std::string_view ${_name} = R\"vaelo_js(${_source})vaelo_js\";\n")
endforeach()
file(WRITE "${OUT}.tmp" "// Generated from host/app/*.js at build time.\n#include \"app/page_scripts.h\"\n\nnamespace vaelo::host {\n${_body}}  // namespace vaelo::host\n")
file(RENAME "${OUT}.tmp" "${OUT}")
