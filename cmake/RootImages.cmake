# The delivered file of an installer executable is the linked executable followed directly by the
# English and then the Japanese root-filesystem image, which the installer finds by counting back
# from its end.
set(SORVEX_APPEND_ROOT_IMAGES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/append-root-images.sh)
set(SORVEX_ROOT_IMAGES ${PROJECT_BINARY_DIR}/payload/rootfs/rootfs-en.img
                       ${PROJECT_BINARY_DIR}/payload/rootfs/rootfs-ja.img)

# sorvex_append_root_images(LINKED_TARGET DELIVERED_TARGET DELIVERED_FILE): makes the delivered
# file. DELIVERED_TARGET (built by default) makes it again whenever the executable or an image
# changes.
function(sorvex_append_root_images linked_target delivered_target delivered_file)
  add_custom_command(
    OUTPUT ${delivered_file}
    COMMAND sh ${SORVEX_APPEND_ROOT_IMAGES_SCRIPT} $<TARGET_FILE:${linked_target}>
            ${SORVEX_ROOT_IMAGES} ${delivered_file}
    DEPENDS ${linked_target} ${SORVEX_ROOT_IMAGES} ${SORVEX_APPEND_ROOT_IMAGES_SCRIPT}
    COMMENT "Appending the root-filesystem images to ${linked_target}"
    VERBATIM)
  add_custom_target(${delivered_target} ALL DEPENDS ${delivered_file})
  add_dependencies(${delivered_target} rootfs-images)
endfunction()

# sorvex_install_delivered(LINKED_TARGET DELIVERED_FILE): installs the delivered file among the
# programs. Asked to strip (cmake --install --strip, or CPack with CPACK_STRIP_FILES), it installs
# the stripped linked executable followed by both images instead: strip rewrites an executable from
# its sections and would drop the images that follow them.
function(sorvex_install_delivered linked_target delivered_file)
  get_filename_component(name ${delivered_file} NAME)
  set(stripped ${CMAKE_CURRENT_BINARY_DIR}/stripped/${name})
  list(JOIN SORVEX_ROOT_IMAGES "\" \"" images)
  install(CODE "
    set(delivered \"${delivered_file}\")
    if(CMAKE_INSTALL_DO_STRIP)
      set(delivered \"${stripped}\")
      file(MAKE_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}/stripped\")
      execute_process(
        COMMAND \"${CMAKE_STRIP}\" -o \"${stripped}.linked\" \"$<TARGET_FILE:${linked_target}>\"
        COMMAND_ERROR_IS_FATAL ANY)
      execute_process(
        COMMAND sh \"${SORVEX_APPEND_ROOT_IMAGES_SCRIPT}\" \"${stripped}.linked\" \"${images}\"
                \"${stripped}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\" TYPE PROGRAM
         FILES \"\${delivered}\")")
endfunction()
