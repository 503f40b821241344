# Manual pages: configured with the version they describe, then installed compressed, as
# Debian installs them (gzip -n keeps the name and time out, so builds repeat).
#   brevora_man_page(<page.1.in>)  writes <page.1> beside the folder's build files (tests
#                                  typeset it there) and installs <page.1.gz> in man1/
include(GNUInstallDirs)
find_program(GZIP gzip REQUIRED)

function(brevora_man_page source)
    get_filename_component(page ${source} NAME_WLE)
    set(configured ${CMAKE_CURRENT_BINARY_DIR}/${page})
    configure_file(${source} ${configured} @ONLY)
    add_custom_command(OUTPUT ${configured}.gz
        COMMAND ${GZIP} -9 -n -c ${configured} > ${configured}.gz
        DEPENDS ${configured}
        COMMENT "Compressing the manual page ${page}")
    add_custom_target(brevora_man_${page} ALL DEPENDS ${configured}.gz)
    install(FILES ${configured}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
