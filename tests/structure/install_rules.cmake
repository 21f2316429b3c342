# Installs the build under a made-up prefix into a staging directory and checks that every
# delivered file lands, that the desktop entry starts the program where that prefix put it, as the
# user (no pkexec, no polkit action of its own), and that the icon the entry names is in the hicolor theme at 32 x 32, 48 x 48,
# 64 x 64 and 128 x 128, each a PNG of its directory's size.
# cmake -DBUILD=dir -DSTAGE=dir -P install_rules.cmake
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
             share/metainfo/org.sorvex.installer.metainfo.xml share/man/man1/sorvex-installer.1.gz
             share/man/man1/sorvex-install.1.gz share/man/man1/bootmerge.1.gz)
  if(NOT EXISTS ${root}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(READ ${root}/share/applications/sorvex-installer.desktop entry)
if(NOT entry MATCHES "\nExec=${prefix}/bin/sorvex-installer\n" OR entry MATCHES "/usr/bin")
  message(FATAL_ERROR "the entry does not start ${prefix}/bin/sorvex-installer:\n${entry}")
endif()
if(EXISTS ${root}/share/polkit-1)
  message(FATAL_ERROR "a polkit action is installed: the window runs as the user")
endif()
# A theme icon is named without a path or an extension.
if(NOT entry MATCHES "\nIcon=([A-Za-z0-9_-]+)\n")
  message(FATAL_ERROR "the desktop entry names no theme icon:\n${entry}")
endif()
set(icon ${CMAKE_MATCH_1})
foreach(size 32 48 64 128)
  set(file ${root}/share/icons/hicolor/${size}x${size}/apps/${icon}.png)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "the entry's icon ${icon} is not installed at ${size}x${size}")
  endif()
  # The PNG signature, then the IHDR chunk with the width and the height (big-endian).
  file(READ ${file} head LIMIT 24 HEX)
  string(SUBSTRING "${head}" 0 16 signature)
  string(SUBSTRING "${head}" 32 8 width)
  string(SUBSTRING "${head}" 40 8 height)
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
    message(FATAL_ERROR "${file} is not a ${size}x${size} PNG: ${head}")
  endif()
endforeach()
file(REMOVE_RECURSE ${STAGE})
