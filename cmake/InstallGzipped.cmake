# sorvex_install_gzipped(SOURCE DESTINATION): installs SOURCE compressed, as NAME.gz in DESTINATION,
# the way Debian ships manual pages and changelogs. It is compressed when building, at gzip's best
# and with no name or time inside (-n), so that the same text always gives the same bytes.
find_program(SORVEX_GZIP gzip REQUIRED)

function(sorvex_install_gzipped source destination)
  get_filename_component(name ${source} NAME)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/gzipped/${name})
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${SORVEX_GZIP} -9 -n -f ${copy}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  add_custom_target(gzipped-${name} ALL DEPENDS ${copy}.gz)
  install(FILES ${copy}.gz DESTINATION ${destination})
endfunction()
