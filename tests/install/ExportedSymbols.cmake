# Checks what a shared libvantrel exports: its SONAME, every function of the C
# interface, the public C++ interface, and nothing of the codec inside.
#   cmake -DLIBRARY=... -DHEADER=.../vantrel.h -P this
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

run(readelf -d ${LIBRARY})
if(NOT output MATCHES "\\(SONAME\\)[^\n]*\\[libvantrel\\.so\\.0\\]")
  message(FATAL_ERROR "no SONAME libvantrel.so.0:\n${output}")
endif()

run(nm -D --defined-only -C ${LIBRARY})
message(STATUS "exported:\n${output}")
# A symbol of the codec's own namespaces (an exported function may still take
# one of its types as a parameter).
string(REGEX MATCHALL "[^\n]* [A-Za-z] ((typeinfo|typeinfo name|vtable|guard variable) for )?(RLE|CApi)::[^\n]*|[^\n]*anonymous namespace[^\n]*"
       internal "${output}")
if(internal)
  string(REPLACE ";" "\n" internal "${internal}")
  message(FATAL_ERROR "internal symbols exported:\n${internal}")
endif()

file(READ ${HEADER} header)
string(REGEX MATCHALL "VANTREL_API [^(]*[ *](vantrel_[a-z_]+)\\(" declared "${header}")
list(LENGTH declared count)
if(count LESS 14)
  message(FATAL_ERROR "only ${count} functions found in ${HEADER}")
endif()
set(expected Corvisk::Vantrel::ReadRLE Corvisk::Vantrel::WriteRLE Corvisk::RLEBitmap::
             Corvisk::Host::Bitmap:: "typeinfo for Corvisk::Host::Exception")
foreach(declaration ${declared})
  string(REGEX REPLACE ".*[ *](vantrel_[a-z_]+)\\($" "\\1" name "${declaration}")
  list(APPEND expected "T ${name}")
endforeach()
foreach(symbol ${expected})
  string(FIND "${output}" "${symbol}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not exported: ${symbol}")
  endif()
endforeach()
