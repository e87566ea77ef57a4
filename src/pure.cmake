# The units of wexa_pure (see the top-level CMakeLists.txt). A unit listed
# here may include only other units listed here, Qt Core, Qt Xml, Qt Gui's
# math classes, libnova and inih.
set(WEXA_PURE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(WEXA_PURE_UNITS
  app/integrity_manifest
  app/line_file
  core/c_format
  config/archive_path
  config/operator_aids_settings
  config/settings_document
  config/settings_xml
  config/sonde_catalogue_ini
  config/value_conversion
  flight/archive_format
  flight/flight_numbers
  flight/flight_record
  flight/http_reply
  flight/meteo
  flight/range_message
  flight/telemetry_parsers
  flight/upload_form
  flight/wind
  tracking/angle_report
  tracking/angles
  tracking/autosearch
  tracking/line_fit
  tracking/sun_position
  tracking/tracking_rules
  tracking/wire_numbers
  ui/launch_values)
set(WEXA_PURE_HEADERS
  config/station_records.h
  config/wigos_id.h
  flight/coord_item.h
  flight/meteo_item.h
  flight/profile_array.h
  net/services.h
  tracking/drive_commands.h)

set(WEXA_PURE_SOURCES)
foreach(unit IN LISTS WEXA_PURE_UNITS)
  list(APPEND WEXA_PURE_SOURCES ${WEXA_PURE_DIR}/${unit}.cpp ${WEXA_PURE_DIR}/${unit}.h)
endforeach()
foreach(header IN LISTS WEXA_PURE_HEADERS)
  list(APPEND WEXA_PURE_SOURCES ${WEXA_PURE_DIR}/${header})
endforeach()
