# Fails unless PROGRAM imports nothing but DLLs that every Windows system has: the tool must run
# from the temporary directory with no run-time library beside it. A window program names the
# further system DLLs it may use in ALLOWED, names without ".dll" split by commas.
# cmake -DOBJDUMP=... -DPROGRAM=... [-DALLOWED=gdi32,comctl32] -P system_dlls_only.cmake
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot read the headers of ${PROGRAM}")
endif()
string(REPLACE "," ";" ALLOWED "${ALLOWED}")
list(APPEND ALLOWED kernel32 msvcrt user32 advapi32 ntdll)
list(JOIN ALLOWED "|" allowed)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${import}")
  string(TOLOWER "${dll}" dll)
  if(NOT dll MATCHES "^(${allowed})\\.dll$")
    message(FATAL_ERROR "${PROGRAM} needs ${dll}, which Windows does not have")
  endif()
endforeach()
if(NOT imports)
  message(FATAL_ERROR "no imports found in ${PROGRAM}")
endif()
