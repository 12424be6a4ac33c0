# Build data of the installer: the embedded package (message tables and splash picture) as a generated
# source, and the sample medium (the installer beside product packages made from files of this project).
# Included from the top CMakeLists.txt after the tools are defined; sets INSTALLER_GENERATED_SOURCES.
#
# Each step depends on its data, on the program of the tool that runs and on the libraries that tool runs on
# (TALVERA_TOOL_RUNS_ON_<tool>, CMakeLists.txt): a change of what the tool does makes the step run again,
# an edit of the library that the tool does not reach does not. A step whose result comes out the same
# leaves the file as it was (copy_if_different), so that what is made from it is not made again.

set(INST_DATA ${CMAKE_BINARY_DIR}/installer)
file(MAKE_DIRECTORY ${INST_DATA})

# The splash picture, drawn by our own tool.
add_custom_command(OUTPUT ${INST_DATA}/portada.bmp
  COMMAND fes_portada ${INST_DATA}/portada.bmp.nou
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${INST_DATA}/portada.bmp.nou ${INST_DATA}/portada.bmp
  COMMAND ${CMAKE_COMMAND} -E rm -f ${INST_DATA}/portada.bmp.nou
  DEPENDS ${TALVERA_TOOL_RUNS_ON_fes_portada}
  COMMENT "Drawing the installer's splash picture")

# The embedded package: the tables of the installer, the general library and the metadata, in three
# languages, under the member names the installer relies on, and the splash picture.
set(EMBEDDED_MEMBERS)
set(EMBEDDED_DEPENDS ${INST_DATA}/portada.bmp)
foreach(table inst_qx10 general metadata)
  foreach(ext DST STB sca ses sus)
    if(table STREQUAL "inst_qx10")
      if(ext STREQUAL "DST")
        set(member "inst_qx10.DST")
      else()
        string(TOLOWER ${ext} lower)
        set(member "inst_qx10.${lower}")
      endif()
    else()
      string(TOLOWER ${ext} lower)
      set(member "${table}.${lower}")
    endif()
    list(APPEND EMBEDDED_MEMBERS "${CMAKE_SOURCE_DIR}/res/${table}.${ext}=${member}")
    list(APPEND EMBEDDED_DEPENDS ${CMAKE_SOURCE_DIR}/res/${table}.${ext})
  endforeach()
endforeach()
list(APPEND EMBEDDED_MEMBERS "${INST_DATA}/portada.bmp=portada.bmp")

add_custom_command(OUTPUT ${INST_DATA}/paquet_instalacio.qxz
  COMMAND fes_paquet_qxz ${INST_DATA}/paquet_instalacio.qxz.nou ${EMBEDDED_MEMBERS}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${INST_DATA}/paquet_instalacio.qxz.nou ${INST_DATA}/paquet_instalacio.qxz
  COMMAND ${CMAKE_COMMAND} -E rm -f ${INST_DATA}/paquet_instalacio.qxz.nou
  DEPENDS ${TALVERA_TOOL_RUNS_ON_fes_paquet_qxz} ${EMBEDDED_DEPENDS}
  COMMENT "Writing the installer's embedded package")
add_custom_command(OUTPUT ${INST_DATA}/paquet_instalacio.cpp
  COMMAND fes_font_paquet ${INST_DATA}/paquet_instalacio.qxz ${INST_DATA}/paquet_instalacio.cpp.nou
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${INST_DATA}/paquet_instalacio.cpp.nou ${INST_DATA}/paquet_instalacio.cpp
  COMMAND ${CMAKE_COMMAND} -E rm -f ${INST_DATA}/paquet_instalacio.cpp.nou
  DEPENDS ${TALVERA_TOOL_RUNS_ON_fes_font_paquet} ${INST_DATA}/paquet_instalacio.qxz
  COMMENT "Embedding the installer's package")
set(INSTALLER_GENERATED_SOURCES ${INST_DATA}/paquet_instalacio.cpp)

# The stand-in of every program the shortcuts and the association table name, on the sample medium. It is
# no part of what the sanitizers watch, and each copy on the medium stays small.
add_executable(qx_mostra ${CMAKE_SOURCE_DIR}/sample/qx_mostra.cpp)
if(TALVERA_SANITIZE)
  target_compile_options(qx_mostra PRIVATE -fno-sanitize=all)
  target_link_options(qx_mostra PRIVATE -fno-sanitize=all)
endif()
set(STAND_INS)
foreach(program QX64 VI32 Veid_64 Veid KestoPlus_64 KestoPlus Trivo wQXZ)
  list(APPEND STAND_INS "$<TARGET_FILE:qx_mostra>=${program}.exe")
endforeach()

# The sample medium: build/<preset>/medium holds inst_qx10.exe and three packages.
set(MEDIUM ${CMAKE_BINARY_DIR}/medium)
set(SAMPLE ${CMAKE_SOURCE_DIR}/sample)
set(STAGE ${INST_DATA}/sample)
set(TEMPLATES PlantillaCompleta PlantillaCompletaKestoPlus PlantillaCompletaInterna
  PlantillaCompletaInternaKestoPlus PlantillaResum PlantillaResumKestoPlus PlantillaCoreISO
  PlantillaCoreISOKestoPlus)
set(GENERAL_MEMBERS)
set(TEMPLATE_FILES)
foreach(t ${TEMPLATES})
  list(APPEND GENERAL_MEMBERS "${SAMPLE}/Template/${t}.htm=Template\\${t}.htm")
  list(APPEND TEMPLATE_FILES ${SAMPLE}/Template/${t}.htm)
endforeach()

# The pictures beside the templates, drawn by our own tool: the theme tree's GIF pictures and the PNG
# pictures of the sections, the topic categories and the INSPIRE themes.
set(TEMPLATE_PICTURES ${INST_DATA}/Template)
set(TREE_PICTURES blanc blanc1p1 ico_banda ico_camp_dbf ico_camp_odbc ico_dbf ico_multibanda ico_odbc ico_rel
  l_bifurca l_canto l_vertical)
set(SECTION_PICTURES metadata identification overview refsystem extent attributedata lineage distribution)
set(TOPIC_PICTURES desconegut farming biota boundaries climate economy elevation environment information health
  imagery military waters location oceans cadastre society structure transportation utilities)
set(INSPIRE_PICTURES AD AU AF AM AC BR BU CP RS EL ER EF GG GN GE HB HH HY LC LU MF MR NZ OF OI PD PF PS SR SO
  SD SU TN US)
set(PICTURE_FILES)
foreach(p ${TREE_PICTURES})
  list(APPEND PICTURE_FILES ${TEMPLATE_PICTURES}/${p}.gif)
  list(APPEND GENERAL_MEMBERS "${TEMPLATE_PICTURES}/${p}.gif=Template\\${p}.gif")
endforeach()
foreach(group pestanyes:SECTION_PICTURES topic_category:TOPIC_PICTURES IS:INSPIRE_PICTURES)
  string(REPLACE ":" ";" group ${group})
  list(GET group 0 folder)
  list(GET group 1 names)
  foreach(p ${${names}})
    list(APPEND PICTURE_FILES ${TEMPLATE_PICTURES}/${folder}/${p}.png)
    list(APPEND GENERAL_MEMBERS "${TEMPLATE_PICTURES}/${folder}/${p}.png=Template\\${folder}\\${p}.png")
  endforeach()
endforeach()
add_custom_command(OUTPUT ${PICTURE_FILES}
  COMMAND fes_icones_md ${TEMPLATE_PICTURES}
  DEPENDS ${TALVERA_TOOL_RUNS_ON_fes_icones_md}
  COMMENT "Drawing the pictures of the metadata templates")
add_custom_target(imatges_plantilles DEPENDS ${PICTURE_FILES})
# A file and its language versions carry one date, as on a released medium: the installer copies the chosen
# version over the file, and a later update compares that copy's date with the packaged file's. A checkout
# dates each file by when it was written.
set(VERSIONS_FILES)
set(VERSIONS_DEPENDS)
foreach(table general metadata)
  foreach(ext DST STB sca ses sus)
    list(APPEND GENERAL_MEMBERS "${STAGE}/${table}.${ext}=${table}.${ext}")
    list(APPEND VERSIONS_FILES ${CMAKE_SOURCE_DIR}/res/${table}.${ext})
  endforeach()
endforeach()
foreach(ext par pca pes pus)
  list(APPEND VERSIONS_FILES ${SAMPLE}/Talvera.${ext})
endforeach()
set(VERSIONS_STAGED)
foreach(f ${VERSIONS_FILES})
  get_filename_component(name ${f} NAME)
  list(APPEND VERSIONS_STAGED ${STAGE}/${name})
endforeach()

set(CATALEG_MEMBERS)
set(CATALEG_DEPENDS)
foreach(t Geodes Datum ParDtm Ellip ParPrj Prj IdOfic Geo_KW)
  list(APPEND CATALEG_MEMBERS "${CMAKE_SOURCE_DIR}/res/M_${t}.dbf=m_${t}.dbf")
  list(APPEND CATALEG_DEPENDS ${CMAKE_SOURCE_DIR}/res/M_${t}.dbf)
endforeach()
list(APPEND CATALEG_MEMBERS "${CMAKE_SOURCE_DIR}/res/m_kw.dbf=m_kw.dbf")
list(APPEND CATALEG_DEPENDS ${CMAKE_SOURCE_DIR}/res/m_kw.dbf)
# The language tables of the metadata, beside the catalogue in the data folder.
foreach(t language lang_sin)
  list(APPEND CATALEG_MEMBERS "${CMAKE_SOURCE_DIR}/res/${t}.dbf=${t}.dbf")
  list(APPEND CATALEG_DEPENDS ${CMAKE_SOURCE_DIR}/res/${t}.dbf)
endforeach()

add_custom_command(OUTPUT ${MEDIUM}/aplic.qxz ${MEDIUM}/general.qxz ${MEDIUM}/dades.qxz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MEDIUM} ${STAGE}
  # The manifest carries the date of the oldest installer that may install the packages.
  COMMAND ${CMAKE_COMMAND} -E copy ${SAMPLE}/INST_QX3.000 ${STAGE}/INST_QX3.000
  COMMAND touch -d 2020-01-01T00:00:00 ${STAGE}/INST_QX3.000
  COMMAND ${CMAKE_COMMAND} -E copy ${VERSIONS_FILES} ${STAGE}
  COMMAND touch -d 2026-01-01T00:00:00 ${VERSIONS_STAGED}
  # The reference-system catalogue of res/, dated after the oldest catalogue the product accepts.
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/res/M_ValPrj.ini ${STAGE}/m_ValPrj.ini
  COMMAND touch -d 2026-01-01T00:00:00 ${STAGE}/m_ValPrj.ini
  COMMAND fes_taula_dbf ${STAGE}/paisos.dbf "NOM:C:20,HABITANTS:N:10" "Andorra|80000" "Portugal|10300000"
    "Irlanda|5100000"
  COMMAND fes_taula_dbf ${STAGE}/rius.dbf "NOM:C:20,LLARGADA:N:6" "Ebre|910" "Segre|265" "Ter|208"
  COMMAND fes_paquet_qxz ${MEDIUM}/aplic.qxz ${STAGE}/INST_QX3.000=INST_QX3.000
    ${STAND_INS}
    ${STAGE}/Talvera.par=Talvera.par ${STAGE}/Talvera.pca=Talvera.pca ${STAGE}/Talvera.pes=Talvera.pes
    ${STAGE}/Talvera.pus=Talvera.pus
  COMMAND fes_paquet_qxz ${MEDIUM}/general.qxz ${STAGE}/INST_QX3.000=INST_QX3.000 ${GENERAL_MEMBERS}
    ${STAGE}/m_ValPrj.ini=m_ValPrj.ini ${CATALEG_MEMBERS}
    ${SAMPLE}/Palettes/Terreny.p25=Palettes\\Terreny.p25
    ${SAMPLE}/Symbols/Punts.txt=Symbols\\Punts.txt
  COMMAND fes_paquet_qxz ${MEDIUM}/dades.qxz ${STAGE}/INST_QX3.000=INST_QX3.000
    ${STAGE}/paisos.dbf=Taules\\paisos.dbf ${STAGE}/rius.dbf=Taules\\rius.dbf
  DEPENDS ${TALVERA_TOOL_RUNS_ON_fes_paquet_qxz} ${TALVERA_TOOL_RUNS_ON_fes_taula_dbf} qx_mostra ${SAMPLE}/INST_QX3.000 ${SAMPLE}/Talvera.par
    ${TEMPLATE_FILES} ${PICTURE_FILES} ${SAMPLE}/Palettes/Terreny.p25 ${SAMPLE}/Symbols/Punts.txt
    ${SAMPLE}/Talvera.pca ${SAMPLE}/Talvera.pes ${SAMPLE}/Talvera.pus ${CMAKE_SOURCE_DIR}/res/M_ValPrj.ini
    ${CATALEG_DEPENDS} ${VERSIONS_FILES}
  COMMENT "Writing the sample medium's packages"
  VERBATIM)
add_custom_target(medi_mostra ALL DEPENDS ${MEDIUM}/aplic.qxz ${MEDIUM}/general.qxz ${MEDIUM}/dades.qxz)
