# VANTREL_SANITIZE applies to every target of the build, so that the library and
# the tests that exercise it are instrumented alike.
if(VANTREL_SANITIZE)
  set(_vantrel_san -fsanitize=${VANTREL_SANITIZE} -fno-omit-frame-pointer)
  if(VANTREL_SANITIZE MATCHES "undefined")
    list(APPEND _vantrel_san -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${_vantrel_san})
  add_link_options(${_vantrel_san})
endif()
