# The text unpacker (bit input, code tables, UnpackText): pure computation on buffers and
# callbacks, no platform header, so any program or test can link it.
add_library(suite_unpacker STATIC
  ${CMAKE_CURRENT_LIST_DIR}/BitInput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CodeTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextUnpacker.cpp)
target_include_directories(suite_unpacker PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(suite_unpacker PRIVATE suite_warnings)

# Start-up loading of the packed text table into TextBlock and TextTable.
add_library(suite_text_loader STATIC ${CMAKE_CURRENT_LIST_DIR}/LoadTextTable.cpp)
target_include_directories(suite_text_loader PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(suite_text_loader PUBLIC suite_unpacker suite_common PRIVATE suite_warnings)
