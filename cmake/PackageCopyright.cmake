# Writes the vaelo package's copyright file: a header, the component list the program's About box
# shows (from `vaelo --licences`, so the two never drift apart), and the licence file each
# interface package in that list publishes in node_modules.
#   cmake -DPROGRAM=... -DHEADER=... -DMODULES=... -DOUT=... -P PackageCopyright.cmake
execute_process(COMMAND "${PROGRAM}" --licences OUTPUT_VARIABLE _notice RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --licences failed")
endif()
file(READ "${HEADER}" _text)
string(APPEND _text "\n${_notice}")

string(REPLACE "\n" ";" _lines "${_notice}")
foreach(_line IN LISTS _lines)
  if(NOT _line MATCHES "^([^ ]+) · ([^ ]+) · ")
    continue()
  endif()
  set(_name "${CMAKE_MATCH_1}")
  set(_licence "${CMAKE_MATCH_2}")
  # Components without a folder in node_modules are system libraries with their own packages.
  file(GLOB _files "${MODULES}/${_name}/LICENSE" "${MODULES}/${_name}/LICENSE.*" "${MODULES}/${_name}/LICENCE*")
  if(NOT _files)
    continue()
  endif()
  list(GET _files 0 _file)
  file(READ "${_file}" _body)
  string(APPEND _text "\n-------------------------------------------------------------------------\n"
                      "${_name} (${_licence}), as published with it:\n\n${_body}\n")
endforeach()
file(WRITE "${OUT}" "${_text}")
