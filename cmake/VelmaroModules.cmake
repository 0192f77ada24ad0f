# Helpers shared by every module folder.
#
#   velmaro_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [QT | QTCORE] [LABELS l1 l2] [ENV "K=V" ...]
#                [LOCKS resource ...] [TIMEOUT seconds])
#   velmaro_test_cost(name)
#
# Builds a GoogleTest executable and registers it with ctest. QT links the gtest main
# that runs a QApplication on the offscreen platform, QTCORE the one with a QCoreApplication
# (code that runs without windows, linked without them); without either the plain main is used.
# Every test runs with VELMARO_TEST_TMP pointing into the build tree and writes its report of
# cases (ran, skipped and why) to build/<build>/test-reports/<name>.xml, which the test
# command sums up (testing/test-summary.py). LOCKS names resources
# (a fixed file, a device, the test server's global state) that no two tests may use at the
# same time; ctest -j then never runs two tests holding the same lock together. A test
# labelled loop holds loop_devices on its own: such tests attach loop devices, mount below
# their folders or start the mount service, and the storage tests among them list every
# disk of the machine, so none of them may run beside another.
#
# Every test takes its COST from cmake/test-costs.txt (seconds of an earlier run), so that
# ctest -j starts the long tests first; tests registered with a plain add_test call
# velmaro_test_cost themselves.
#
# Test programs are compiled without optimisation (the code under test keeps the build's
# level) and share one precompiled header of GoogleTest, Qt and the standard library per
# kind (plain or QT), built once by a carrier target.

set(VELMARO_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VELMARO_TEST_COMPILE_OPTIONS "-O0" CACHE STRING "Extra compile options of the test programs")
option(VELMARO_TEST_PCH "Test programs share a precompiled header" ON)

# ASan options of every test: leaks are found; the suppressions name only libraries
# outside this project (cmake/lsan.supp says which and why). The sanitizer's own record of
# dynamic TLS blocks (kept by intercepting __tls_get_addr) goes stale once the database
# client has loaded and dropped its plug-ins, and the leak check then crashed reading it;
# without that record those blocks are still found through the heap that holds them.
set(VELMARO_ASAN_OPTIONS "detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0")
set(VELMARO_LSAN_OPTIONS "suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0")

# the carrier of the shared precompiled header of one kind (plain or qt)
function(_velmaro_test_pch_carrier kind out)
    set(carrier velmaro_test_pch_${kind})
    if(NOT TARGET ${carrier})
        add_executable(${carrier} EXCLUDE_FROM_ALL ${VELMARO_CMAKE_DIR}/pch/carrier.cpp)
        set(headers <gtest/gtest.h> <algorithm> <chrono> <cstdint> <cstring> <filesystem> <fstream>
                    <functional> <memory> <optional> <string> <vector>)
        if(kind STREQUAL "qt")
            target_link_libraries(${carrier} PRIVATE testing_qt_main)
            list(APPEND headers <QApplication> <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo>
                                <QLabel> <QString> <QStringList> <QVariant> <QWidget>)
        else()
            target_link_libraries(${carrier} PRIVATE testing_main)
        endif()
        target_compile_options(${carrier} PRIVATE ${VELMARO_TEST_COMPILE_OPTIONS} -fPIC)
        target_precompile_headers(${carrier} PRIVATE ${headers})
    endif()
    set(${out} ${carrier} PARENT_SCOPE)
endfunction()

# A test source that several test programs list (a fixture of a folder's tests) is compiled
# once: at the end of its folder it moves into an object library the programs share.
function(_velmaro_share_test_sources)
    get_property(paths DIRECTORY PROPERTY VELMARO_TEST_SOURCES)
    foreach(path IN LISTS paths)
        string(MD5 key "${path}")
        get_property(users DIRECTORY PROPERTY VELMARO_TEST_SOURCE_${key})
        list(LENGTH users n)
        if(n LESS 2)
            continue()
        endif()
        # only programs compiled alike may share the object
        list(GET users 0 first)
        get_property(defs TARGET ${first} PROPERTY COMPILE_DEFINITIONS)
        set(alike TRUE)
        foreach(u IN LISTS users)
            get_property(d TARGET ${u} PROPERTY COMPILE_DEFINITIONS)
            if(NOT "${d}" STREQUAL "${defs}")
                set(alike FALSE)
            endif()
        endforeach()
        if(NOT alike)
            continue()
        endif()
        get_filename_component(stem "${path}" NAME_WE)
        # the name comes from paths inside the checkout, so that it (and the object's path,
        # which the compiler cache hashes) is the same in every clone
        file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${path}")
        string(MD5 short "${rel}")
        string(SUBSTRING "${short}" 0 8 short)
        # a fixture of another folder may be shared in several folders, each with its own object
        file(RELATIVE_PATH ordner "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
        string(MD5 ordner "${ordner}")
        string(SUBSTRING "${ordner}" 0 4 ordner)
        set(lib velmaro_testsrc_${stem}_${short}${ordner})
        add_library(${lib} OBJECT "${path}")
        get_target_property(libs ${first} LINK_LIBRARIES)
        target_link_libraries(${lib} PRIVATE ${libs})
        get_target_property(opts ${first} COMPILE_OPTIONS)
        if(opts)
            target_compile_options(${lib} PRIVATE ${opts})
        endif()
        if(defs)
            target_compile_definitions(${lib} PRIVATE ${defs})
        endif()
        get_target_property(automoc ${first} AUTOMOC)
        set_target_properties(${lib} PROPERTIES AUTOMOC "${automoc}")
        if(VELMARO_TEST_PCH)
            get_target_property(carrier ${first} PRECOMPILE_HEADERS_REUSE_FROM)
            if(carrier)
                target_precompile_headers(${lib} REUSE_FROM ${carrier})
            endif()
        endif()
        foreach(u IN LISTS users)
            get_target_property(srcs ${u} SOURCES)
            get_target_property(dir ${u} SOURCE_DIR)
            set(kept "")
            foreach(src IN LISTS srcs)
                get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${dir}")
                if(NOT abs STREQUAL path)
                    list(APPEND kept "${src}")
                endif()
            endforeach()
            set_property(TARGET ${u} PROPERTY SOURCES ${kept} $<TARGET_OBJECTS:${lib}>)
        endforeach()
    endforeach()
endfunction()

set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test-costs.txt)
function(velmaro_test_cost name)
    file(STRINGS ${VELMARO_CMAKE_DIR}/test-costs.txt _cost REGEX "^${name} [0-9.]+$")
    if(_cost)
        string(REPLACE "${name} " "" _cost "${_cost}")
        set_tests_properties(${name} PROPERTIES COST ${_cost})
    endif()
endfunction()

function(velmaro_test)
    if(NOT VELMARO_TESTS)
        return()
    endif()
    cmake_parse_arguments(T "QT;QTCORE" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV;LOCKS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    foreach(src IN LISTS T_SOURCES)
        if(src MATCHES "\\.cpp$")
            get_filename_component(abs "${src}" ABSOLUTE)
            string(MD5 key "${abs}")
            set_property(DIRECTORY APPEND PROPERTY VELMARO_TEST_SOURCE_${key} ${T_NAME})
            get_property(known DIRECTORY PROPERTY VELMARO_TEST_SOURCES)
            if(NOT abs IN_LIST known)
                set_property(DIRECTORY APPEND PROPERTY VELMARO_TEST_SOURCES "${abs}")
            endif()
        endif()
    endforeach()
    get_property(deferred DIRECTORY PROPERTY VELMARO_TEST_SHARING)
    if(NOT deferred)
        set_property(DIRECTORY PROPERTY VELMARO_TEST_SHARING TRUE)
        cmake_language(DEFER CALL _velmaro_share_test_sources)
    endif()
    if(T_QT)
        target_link_libraries(${T_NAME} PRIVATE testing_qt_main)
        set(_kind qt)
    elseif(T_QTCORE)
        # a QCoreApplication: code that runs without windows, tested without the widgets
        # (the shared header of the Qt tests holds the widgets' headers)
        target_link_libraries(${T_NAME} PRIVATE testing_qtcore_main)
        set(_kind plain)
    else()
        target_link_libraries(${T_NAME} PRIVATE testing_main)
        set(_kind plain)
    endif()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS})
    if(TARGET Qt6::Test)
        # Qt Test passes the build and source folders as definitions (QT_TESTCASE_*), used only
        # by QTEST_MAIN and QFINDTESTDATA, which the tests here do not use; they would make
        # every object differ from clone to clone
        get_target_property(_qt_test_defs Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
        if(_qt_test_defs)
            list(FILTER _qt_test_defs EXCLUDE REGEX "^QT_TESTCASE_")
            set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_qt_test_defs}")
        endif()
    endif()
    target_compile_options(${T_NAME} PRIVATE ${VELMARO_TEST_COMPILE_OPTIONS})
    if(VELMARO_TEST_PCH)
        # Qt's targets ask for -fPIC; every test program is compiled so, with or without
        # Qt, so that the shared header fits all of them
        target_compile_options(${T_NAME} PRIVATE -fPIC)
        _velmaro_test_pch_carrier(${_kind} _carrier)
        target_precompile_headers(${T_NAME} REUSE_FROM ${_carrier})
    endif()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 600)
    endif()
    # paths every test may need (set by the folders that build them, e.g. testing/)
    get_property(_common_env GLOBAL PROPERTY VELMARO_TEST_ENV)
    set(_env "QT_QPA_PLATFORM=offscreen"
             "ASAN_OPTIONS=${VELMARO_ASAN_OPTIONS}"
             "LSAN_OPTIONS=${VELMARO_LSAN_OPTIONS}"
             "UBSAN_OPTIONS=print_stacktrace=1"
             "VELMARO_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
             "GTEST_OUTPUT=xml:${CMAKE_BINARY_DIR}/test-reports/${T_NAME}.xml"
             ${_common_env}
             ${T_ENV})
    set_tests_properties(${T_NAME} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "${_env}"
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    if(T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    endif()
    if("loop" IN_LIST T_LABELS)
        list(APPEND T_LOCKS loop_devices)
        list(REMOVE_DUPLICATES T_LOCKS)
    endif()
    if(T_LOCKS)
        set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK "${T_LOCKS}")
    endif()
    velmaro_test_cost(${T_NAME})
endfunction()

# A folder's tests in one line: one program of every tests/*Test.cpp of the calling folder
# that no velmaro_test() call before it names, with the options of velmaro_test() (NAME, QT,
# LIBS, ENV ...; SOURCES adds shared sources such as fixtures). A new test file of the folder
# joins the program without a line of its own; tests that need a program of their own (other
# libraries, an environment, a lock) are registered with velmaro_test() before this call.
#   velmaro_folder_test(NAME rtl_test LIBS rtl)
function(velmaro_folder_test)
    if(NOT VELMARO_TESTS)
        return()
    endif()
    cmake_parse_arguments(F "" "NAME" "SOURCES" ${ARGN})
    file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*Test.cpp)
    get_property(_taken DIRECTORY PROPERTY VELMARO_TEST_SOURCES)
    set(_own)
    foreach(t IN LISTS _tests)
        if(NOT t IN_LIST _taken)
            file(RELATIVE_PATH _rel ${CMAKE_CURRENT_SOURCE_DIR} ${t})
            list(APPEND _own ${_rel})
        endif()
    endforeach()
    if(NOT _own)
        message(FATAL_ERROR "velmaro_folder_test(${F_NAME}): ${CMAKE_CURRENT_SOURCE_DIR}/tests holds no test of its own")
    endif()
    list(SORT _own)
    velmaro_test(NAME ${F_NAME} SOURCES ${_own} ${F_SOURCES} ${F_UNPARSED_ARGUMENTS})
endfunction()

# The libraries share precompiled headers as well: one per kind (core, gui, widgets),
# chosen by the most of Qt a library links, built once by a carrier target with the
# libraries' own flags. The Qt and standard headers take most of a library source's compile
# time; the compiler rejects a header built with other defines (-Winvalid-pch, an error
# here), so a library whose flags differ shows at once.
# On with Clang, where it was measured: under the test build's sanitizers it halves the
# compile time of a library source that uses Qt (the headers cost as much as the code).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    option(VELMARO_LIB_PCH "Libraries share precompiled headers" ON)
else()
    option(VELMARO_LIB_PCH "Libraries share precompiled headers" OFF)
endif()

set(_velmaro_pch_plain <algorithm> <cstdint> <cstdlib> <cstring> <filesystem> <functional> <map>
                       <memory> <mutex> <optional> <stdexcept> <string> <vector>)
set(_velmaro_pch_core ${_velmaro_pch_plain} <QByteArray> <QCoreApplication> <QDate> <QDateTime> <QDir>
                      <QFile> <QFileInfo> <QHash> <QList> <QLocale> <QObject> <QRegularExpression>
                      <QString> <QStringList> <QVariant>)
set(_velmaro_pch_gui ${_velmaro_pch_core} <QColor> <QFont> <QImage> <QPainter> <QPixmap>)
set(_velmaro_pch_widgets ${_velmaro_pch_gui} <QApplication> <QDialog> <QKeyEvent> <QLabel> <QLineEdit>
                         <QPushButton> <QVBoxLayout> <QWidget>)

# the most of Qt (widgets, gui, core or plain) that target `t` sees through its links
function(_velmaro_qt_kind t out)
    set(seen "")
    set(todo ${t})
    set(kind plain)
    while(todo)
        list(POP_FRONT todo cur)
        if(cur IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${cur})
        if(cur MATCHES "^Qt[0-9]*::Widgets$")
            set(kind widgets)
            break()
        elseif(cur MATCHES "^Qt[0-9]*::Gui$")
            set(kind gui)
        elseif(cur MATCHES "^Qt[0-9]*::Core$" AND kind STREQUAL "plain")
            set(kind core)
        endif()
        if(NOT TARGET ${cur})
            continue()
        endif()
        # the target's own links; of a linked target only what it passes on to its users
        set(links "")
        if(cur STREQUAL t)
            get_target_property(links ${cur} LINK_LIBRARIES)
        endif()
        get_target_property(iface ${cur} INTERFACE_LINK_LIBRARIES)
        foreach(l IN LISTS links iface)
            if(l AND NOT l MATCHES "[$<>]")
                list(APPEND todo ${l})
            endif()
        endforeach()
    endwhile()
    set(${out} ${kind} PARENT_SCOPE)
endfunction()

function(_velmaro_lib_pch_carrier kind out)
    set(carrier velmaro_lib_pch_${kind})
    if(NOT TARGET ${carrier})
        add_library(${carrier} STATIC EXCLUDE_FROM_ALL ${VELMARO_CMAKE_DIR}/pch/carrier.cpp)
        if(NOT kind STREQUAL "plain")
            # Qt's targets are known only in the folders that looked for them
            find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
        endif()
        if(kind STREQUAL "widgets")
            target_link_libraries(${carrier} PRIVATE Qt6::Widgets)
        elseif(kind STREQUAL "gui")
            target_link_libraries(${carrier} PRIVATE Qt6::Gui)
        elseif(kind STREQUAL "core")
            target_link_libraries(${carrier} PRIVATE Qt6::Core)
        endif()
        target_precompile_headers(${carrier} PRIVATE ${_velmaro_pch_${kind}})
    endif()
    set(${out} ${carrier} PARENT_SCOPE)
endfunction()

# every target defined in folder `dir` and below
function(_velmaro_targets_below dir out)
    get_property(all DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(s IN LISTS subs)
        _velmaro_targets_below(${s} more)
        list(APPEND all ${more})
    endforeach()
    set(${out} ${all} PARENT_SCOPE)
endfunction()

# Called once at the end of the top folder: gives every static or object library of the
# project (but the carriers and those with headers of their own) its kind's header.
function(velmaro_library_pch)
    if(NOT VELMARO_LIB_PCH)
        return()
    endif()
    _velmaro_targets_below(${CMAKE_SOURCE_DIR} targets)
    foreach(t IN LISTS targets)
        get_target_property(type ${t} TYPE)
        if(NOT type MATCHES "^(STATIC|OBJECT)_LIBRARY$" OR t MATCHES "^velmaro_(lib|test)_pch_")
            continue()
        endif()
        get_target_property(own ${t} PRECOMPILE_HEADERS)
        get_target_property(reuse ${t} PRECOMPILE_HEADERS_REUSE_FROM)
        if(own OR reuse)
            continue()
        endif()
        _velmaro_qt_kind(${t} kind)
        if(kind STREQUAL "plain")
            # measured: loading the header costs a source without Qt about what it saves
            continue()
        endif()
        _velmaro_lib_pch_carrier(${kind} carrier)
        target_precompile_headers(${t} REUSE_FROM ${carrier})
    endforeach()
endfunction()

# Called once at the end of the top folder: moc of every AUTOMOC target runs through the moc
# cache of the machine (cmake/moc-cache.sh.in), which every clone shares like the compiler
# cache. Off with -DVELMARO_MOC_CACHE=OFF, or at build time with VELMARO_MOC_CACHE=0.
function(velmaro_moc_cache)
    if(NOT VELMARO_MOC_CACHE)
        return()
    endif()
    _velmaro_targets_below(${CMAKE_SOURCE_DIR} targets)
    set(moc_targets "")
    foreach(t IN LISTS targets)
        get_target_property(automoc ${t} AUTOMOC)
        get_target_property(own ${t} AUTOMOC_EXECUTABLE)
        if(automoc AND NOT own)
            list(APPEND moc_targets ${t})
        endif()
    endforeach()
    if(NOT moc_targets)
        return()
    endif()
    # the cache writes the clone's folders in place of placeholders with sed: only plain
    # folder names without symbolic links, which moc writes just as they are given
    file(REAL_PATH "${CMAKE_SOURCE_DIR}" src_real)
    file(REAL_PATH "${CMAKE_BINARY_DIR}" bin_real)
    if(NOT src_real STREQUAL CMAKE_SOURCE_DIR OR NOT bin_real STREQUAL CMAKE_BINARY_DIR
       OR NOT "${CMAKE_SOURCE_DIR}${CMAKE_BINARY_DIR}" MATCHES "^/[A-Za-z0-9_./+-]*$")
        message(STATUS "moc cache: off for folders with links or unusual characters")
        return()
    endif()
    find_package(Qt6 QUIET COMPONENTS Core)
    if(NOT TARGET Qt6::moc)
        return()
    endif()
    get_target_property(VELMARO_QT_MOC Qt6::moc LOCATION)
    # moc names the header relative to its output: where the build folder lies relative to
    # the source folder goes into the key
    file(RELATIVE_PATH to_bin "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
    file(RELATIVE_PATH to_src "${CMAKE_BINARY_DIR}" "${CMAKE_SOURCE_DIR}")
    set(VELMARO_MOC_LAYOUT "source to build: ${to_bin}, build to source: ${to_src}")
    string(REPLACE "." "\\." VELMARO_MOC_SRC_RE "${CMAKE_SOURCE_DIR}")
    string(REPLACE "." "\\." VELMARO_MOC_BIN_RE "${CMAKE_BINARY_DIR}")
    configure_file(${VELMARO_CMAKE_DIR}/moc-cache.sh.in ${CMAKE_BINARY_DIR}/moc-cache.sh @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set_target_properties(${moc_targets} PROPERTIES AUTOMOC_EXECUTABLE ${CMAKE_BINARY_DIR}/moc-cache.sh)
endfunction()

# Called once at the end of the top folder: writes every target with its folder, the
# libraries it links and the targets it is built after (add_dependencies) to
# build/link-graph.txt (a line each, tab-separated, lists separated by ","), from which scripts/check-bench-builds.py finds the modules a benchmark's
# own module list leaves out before a long build ends in "unable to find library".
function(velmaro_link_graph)
    _velmaro_targets_below(${CMAKE_SOURCE_DIR} targets)
    set(lines "")
    foreach(t IN LISTS targets)
        get_target_property(type ${t} TYPE)
        get_target_property(dir ${t} SOURCE_DIR)
        file(RELATIVE_PATH dir "${CMAKE_SOURCE_DIR}" "${dir}")
        set(items "")
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(own ${t} LINK_LIBRARIES)
            if(own)
                list(APPEND items ${own})
            endif()
        endif()
        get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
        if(iface)
            list(APPEND items ${iface})
        endif()
        list(FILTER items EXCLUDE REGEX "^\\$<|>$")
        list(JOIN items "," links)
        get_target_property(after ${t} MANUALLY_ADDED_DEPENDENCIES)
        if(NOT after)
            set(after "")
        endif()
        list(JOIN after "," after)
        string(APPEND lines "${t}\t${dir}\t${links}\t${after}\n")
    endforeach()
    file(WRITE ${CMAKE_BINARY_DIR}/link-graph.txt "${lines}")
endfunction()
