# The libraries of the PDF printer: cairo's PDF surface with FreeType fonts
# found through fontconfig, and libpaper for the machine's paper size
# (libpaper ships no pkg-config file).
find_package(PkgConfig REQUIRED)
pkg_check_modules(KLG_CAIRO REQUIRED IMPORTED_TARGET cairo cairo-pdf cairo-ft fontconfig)
find_path(KLG_PAPER_INCLUDE paper.h REQUIRED)
find_library(KLG_PAPER_LIBRARY paper REQUIRED)

function(klg_link_printing target)
  target_link_libraries(${target} PUBLIC PkgConfig::KLG_CAIRO ${KLG_PAPER_LIBRARY})
  target_include_directories(${target} SYSTEM PUBLIC ${KLG_PAPER_INCLUDE})
endfunction()
