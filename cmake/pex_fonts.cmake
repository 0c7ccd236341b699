# The PEX stroke fonts, written at build time from the Hershey font data of
# hershey-fonts-data into fonts/PEX beside the program, with the data's
# acknowledgement.  Building corvane builds them.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(PEX_FONT_GLYPHS /usr/share/hershey-fonts/rowmans.jhf)
set(PEX_FONT_COPYRIGHT /usr/share/doc/hershey-fonts-data/copyright)
set(PEX_FONT_DIR ${CMAKE_BINARY_DIR}/fonts/PEX)
set(PEX_FONT_FILES ${PEX_FONT_DIR}/roman.pho ${PEX_FONT_DIR}/roman_m.pho ${PEX_FONT_DIR}/hershey-acknowledgement.txt)
add_custom_command(
  OUTPUT ${PEX_FONT_FILES}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/make_pex_fonts.py
          ${PEX_FONT_GLYPHS} ${PEX_FONT_COPYRIGHT} ${PEX_FONT_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make_pex_fonts.py ${PEX_FONT_GLYPHS} ${PEX_FONT_COPYRIGHT}
  COMMENT "Writing the PEX stroke fonts")
add_custom_target(pex_fonts DEPENDS ${PEX_FONT_FILES})
add_dependencies(corvane pex_fonts)
# The unit tests read the generated fonts too.
add_dependencies(corvane_all pex_fonts)
