# Configures the subproject with every package that only the tests, the
# benchmarks and the tool use made unfindable (a REQUIRED search for one of
# them fails the configuration), builds it and runs its programs.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DCXX=... -DCC=... -P this
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(unfindable "")
foreach(package GTest benchmark PkgConfig PNG CLI11 nlohmann_json)
  list(APPEND unfindable -DCMAKE_DISABLE_FIND_PACKAGE_${package}=ON)
endforeach()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/subproject -B ${WORK_DIR}
    -DVANTREL_SOURCE_DIR=${SOURCE_DIR} -DCONSUMER_DIR=${SOURCE_DIR}/tests/install/consumer
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${CC} ${unfindable})
run(${CMAKE_COMMAND} --build ${WORK_DIR} --parallel 4)
run(${WORK_DIR}/consumer ${WORK_DIR}/sprite.rle)
run(${WORK_DIR}/consumer_c)
if(NOT output MATCHES "^type 9 \\(paletted 32 bit")
  message(FATAL_ERROR "unexpected description: ${output}")
endif()
