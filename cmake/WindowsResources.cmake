# The Windows programs' resources: icon, version information and the
# application manifest (common controls 6, per-monitor DPI awareness, the
# UTF-8 code page). The window also takes the toolkit's own resources
# (cursors, bitmaps), without the toolkit's manifest, which ours replaces.
set(QV_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
set(QV_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0")
set(QV_ICON "${PROJECT_SOURCE_DIR}/resources/quillvault.ico")
set(QV_MANIFEST "${PROJECT_BINARY_DIR}/generated/quillvault.manifest")
configure_file(${PROJECT_SOURCE_DIR}/resources/windows/quillvault.manifest ${QV_MANIFEST} @ONLY)

function(qv_windows_resources target description rcExtra)
  set(QV_DESCRIPTION "${description}")
  set(QV_INTERNAL_NAME "${target}")
  set(QV_RC_EXTRA "${rcExtra}")
  set(rc ${PROJECT_BINARY_DIR}/generated/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/quillvault.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
