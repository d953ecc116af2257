# The translator's view of a Qt widget window (needs Qt Widgets, so it is not part of platform_text).
# A target of its own so that it builds apart from the rest of platform/ui; include this file from
# the CMakeLists.txt of any folder that needs it.
if(NOT TARGET platform_ui_translation)
    add_library(platform_ui_translation STATIC ${CMAKE_CURRENT_LIST_DIR}/WidgetTranslation.cpp)
    target_include_directories(platform_ui_translation PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(platform_ui_translation PUBLIC kestrova_options platform_text Qt6::Widgets)
endif()
