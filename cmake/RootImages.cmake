# sorvex_append_root_images(LINKED_TARGET DELIVERED_TARGET DELIVERED_FILE): makes the delivered
# file of an installer executable, the linked executable followed directly by the English and then
# the Japanese root-filesystem image, which the installer finds by counting back from its end.
# DELIVERED_TARGET (built by default) makes it again whenever the executable or an image changes.
set(SORVEX_APPEND_ROOT_IMAGES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/append-root-images.sh)

function(sorvex_append_root_images linked_target delivered_target delivered_file)
  set(english ${PROJECT_BINARY_DIR}/payload/rootfs/rootfs-en.img)
  set(japanese ${PROJECT_BINARY_DIR}/payload/rootfs/rootfs-ja.img)
  add_custom_command(
    OUTPUT ${delivered_file}
    COMMAND sh ${SORVEX_APPEND_ROOT_IMAGES_SCRIPT} $<TARGET_FILE:${linked_target}> ${english}
            ${japanese} ${delivered_file}
    DEPENDS ${linked_target} ${english} ${japanese} ${SORVEX_APPEND_ROOT_IMAGES_SCRIPT}
    COMMENT "Appending the root-filesystem images to ${linked_target}"
    VERBATIM)
  add_custom_target(${delivered_target} ALL DEPENDS ${delivered_file})
  add_dependencies(${delivered_target} rootfs-images)
endfunction()
