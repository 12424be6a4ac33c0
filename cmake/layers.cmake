# The library's layers, lowest first. Each folder of include/ includes only folders before it in this list, and
# its library target links only the layers below it; compat/ is below them all. Folders still to come have
# their place already (BUILD.md, "Layers", says what each one is for). Read by the build and by the include
# check (scripts/check-layers.py), so that the two cannot disagree.
set(TALVERA_LAYERS
  general     # base library: files, paths, dates, profiles, messages, XML, transfers
  controls    # dialog controls shared by the dialogs of every layer
  geometry    # geometry, numerics and statistics, the vector element files' header and records
  jpeg        # image files: JPEG, PNG, TIFF, ECW and MrSID readers and their sizes
  dbf         # tables: DBF files, the table handle and its life cycle, the REL keys a table reads
  odbc        # tables: ODBC sources
  rel         # layer documentation files (REL), band tables, the table handle's accessors, metadata records
  refsys      # reference systems and projections, the parameter file read with the catalogue
  metadata    # metadata model and sections, documentation headers
  vector      # vector files and exchange formats, file envelopes, graphic identifiers
  cgi         # web map service and web helpers: base64, query strings, requests, the map server's configuration
  mdhtml      # metadata documents (their pictures and situation maps use the web helpers)
  qxz         # packages, map files, dataset file lists
  topo        # arc-node building, points without coincidences, polygon building
  raster      # raster files, resampling, picture conversions and mosaics
  tiff        # imagery import: TIFF and GeoTIFF descriptions, conversions, header texts
  topogen     # spatial analysis: rasterisation, structuring, attribute transfer, generalisation; its start-up call hands the raster layer what it calls upward
  sdo         # spatial databases and selection: Oracle Spatial through ODBC
  sde         # spatial databases and selection: ArcSDE
  wkvt        # shared dialogs
  wqx         # the installer's dialogs: organisation data
)
