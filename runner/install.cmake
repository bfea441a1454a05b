# `cmake --install` lays the build's layout under the prefix in lib/quaverlark (the program finds its
# data beside its resolved path), links bin/quaverlark to it, and adds the desktop entry, the icons,
# the licence and the third-party notice.
set(qz_home "lib/quaverlark")
install(TARGETS runner RUNTIME DESTINATION "${qz_home}")
# The engine and its PlayStation host also install on their own (--component engine): the host must
# land beside the library, which finds it there.
install(TARGETS quaverlark LIBRARY DESTINATION "${qz_home}" COMPONENT engine)
install(TARGETS psfhost RUNTIME DESTINATION "${qz_home}" COMPONENT engine)
install(TARGETS app LIBRARY DESTINATION "${qz_home}/data")
install(DIRECTORY "${QZ_BIN_DIR}/data/fonts" DESTINATION "${qz_home}/data")
install(CODE "
    set(home \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${qz_home}\")
    file(MAKE_DIRECTORY \"\${home}/soundfonts\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(CREATE_LINK /usr/share/sounds/sf2/default-GM.sf2 \"\${home}/soundfonts/default.sf2\" SYMBOLIC)
    file(CREATE_LINK ../${qz_home}/quaverlark \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/quaverlark\" SYMBOLIC)
")
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/quaverlark.desktop" DESTINATION share/applications)
foreach(size IN ITEMS 16 20 24 32 40 48 64 256)
    install(FILES "${qz_icon_dir}/${size}.png" DESTINATION "share/icons/hicolor/${size}x${size}/apps"
        RENAME quaverlark.png)
endforeach()
install(FILES "${CMAKE_SOURCE_DIR}/LICENSE" "${CMAKE_SOURCE_DIR}/THIRD-PARTY-NOTICES.md" DESTINATION share/doc/quaverlark)
