# One warning set for every target of ours; CI turns warnings into errors.
option(SORVEX_WERROR "Treat compiler warnings as errors" OFF)

function(sorvex_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                           $<$<BOOL:${SORVEX_WERROR}>:-Werror>)
endfunction()
