# Writes the thumbnailer's entry, which names the program by the place it is installed to:
#   cmake -DPREFIX=... -DLIBEXECDIR=... -DOUT=... -P thumbnailer_entry.cmake
# The install runs it with the prefix of that install (cmake --install --prefix DIR too).
if(IS_ABSOLUTE "${LIBEXECDIR}")
  set(THUMBNAILER "${LIBEXECDIR}/pcxview/pcxview-thumbnailer")
else()
  set(THUMBNAILER "${PREFIX}/${LIBEXECDIR}/pcxview/pcxview-thumbnailer")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/pcxview.thumbnailer.in "${OUT}" @ONLY)
