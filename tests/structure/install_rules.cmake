# Installs the build under a made-up prefix into a staging directory and checks that every
# delivered file lands, and that the desktop entry and the polkit action name the program where
# that prefix put it. cmake -DBUILD=dir -DSTAGE=dir -P install_rules.cmake
set(prefix /opt/sorvex-prefix-test)
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE}
                        ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(root ${STAGE}${prefix})
foreach(file bin/sorvex-installer bin/sorvex-install bin/bootmerge
             share/applications/sorvex-installer.desktop
             share/icons/hicolor/32x32/apps/sorvex-installer.png
             share/polkit-1/actions/org.sorvex.installer.policy)
  if(NOT EXISTS ${root}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(READ ${root}/share/applications/sorvex-installer.desktop entry)
file(READ ${root}/share/polkit-1/actions/org.sorvex.installer.policy action)
foreach(text entry action)
  if(NOT ${text} MATCHES "${prefix}/bin/sorvex-installer" OR ${text} MATCHES "/usr/bin")
    message(FATAL_ERROR "the ${text} does not name ${prefix}/bin/sorvex-installer:\n${${text}}")
  endif()
endforeach()
file(REMOVE_RECURSE ${STAGE})
