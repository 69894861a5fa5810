# Reading the line records back: the query, the day report and linestation-cli records.
if(NOT TARGET ls_records)
    return()
endif()
add_unit_test(test_recordsquery SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_recordsquery.cpp LIBS ls_records Qt5::Sql)
add_unit_test(test_recordsreport SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_recordsreport.cpp LIBS ls_records)
add_unit_test(test_recordsreport_html SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_recordsreport_html.cpp
    LIBS ls_records Qt5::Gui)
if(TARGET linestation-cli)
    add_unit_test(test_cli_records SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cli_records.cpp LIBS ls_records)
    add_dependencies(test_cli_records linestation-cli runtime_data)
endif()
