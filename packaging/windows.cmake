# The Windows installation: both programs in one folder with the DLLs they
# load beside them (Qt, libzip, zlib, the MinGW runtime), Qt's platform
# plugins under plugins\ and Qt's Dutch texts under translations\ (where a
# relocatable Qt looks, beside Qt6Core.dll); the sample file and the
# schemas. CPack makes an NSIS installer and a zip of the same files.

set(AGI_WINDOWS_PREFIX "$ENV{AGI_WINDOWS_PREFIX}" CACHE PATH "The Windows builds of the libraries (scripts/build-windows)")
get_target_property(AGI_QT_CORE_DLL Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT AGI_QT_CORE_DLL)
  get_target_property(AGI_QT_CORE_DLL Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(AGI_QT_BIN ${AGI_QT_CORE_DLL} DIRECTORY)
get_filename_component(AGI_QT_PREFIX ${AGI_QT_BIN} DIRECTORY)

install(FILES ${AGI_QT_BIN}/Qt6Core.dll ${AGI_QT_BIN}/Qt6Gui.dll ${AGI_QT_BIN}/Qt6Widgets.dll DESTINATION .)
install(FILES ${AGI_QT_PREFIX}/plugins/platforms/qwindows.dll ${AGI_QT_PREFIX}/plugins/platforms/qoffscreen.dll
        DESTINATION plugins/platforms)
if(EXISTS ${AGI_QT_PREFIX}/plugins/styles/qwindowsvistastyle.dll)
  install(FILES ${AGI_QT_PREFIX}/plugins/styles/qwindowsvistastyle.dll DESTINATION plugins/styles)
endif()
install(FILES ${AGI_WINDOWS_PREFIX}/bin/libzip.dll DESTINATION .)

# The MinGW runtime the compiler links against, and zlib for libzip.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll OUTPUT_VARIABLE AGI_LIBSTDCXX OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_seh-1.dll OUTPUT_VARIABLE AGI_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE)
find_file(AGI_WINPTHREAD libwinpthread-1.dll PATHS /usr/x86_64-w64-mingw32/lib /usr/x86_64-w64-mingw32/bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_file(AGI_ZLIB_DLL zlib1.dll PATHS /usr/x86_64-w64-mingw32/bin /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
install(FILES ${AGI_LIBSTDCXX} ${AGI_LIBGCC} ${AGI_WINPTHREAD} ${AGI_ZLIB_DLL} DESTINATION .)

# Qt's own dialogs in Dutch: the translation files are the same on every system.
find_file(AGI_QT_DUTCH qtbase_nl.qm PATHS /usr/share/qt6/translations NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
install(FILES ${AGI_QT_DUTCH} DESTINATION translations)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/schema ${PROJECT_SOURCE_DIR}/voorbeeld DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
# The pages the README links.
install(FILES ${PROJECT_SOURCE_DIR}/docs/manual.md ${PROJECT_SOURCE_DIR}/docs/reliability.md ${PROJECT_SOURCE_DIR}/docs/performance.md
              ${PROJECT_SOURCE_DIR}/docs/development.md ${PROJECT_SOURCE_DIR}/docs/venster.png ${PROJECT_SOURCE_DIR}/docs/melding.png
              ${PROJECT_SOURCE_DIR}/docs/klein-scherm.png ${PROJECT_SOURCE_DIR}/docs/werkboek.png ${PROJECT_SOURCE_DIR}/docs/verslag.png
        DESTINATION docs)

set(CPACK_GENERATOR "NSIS;ZIP")
set(CPACK_PACKAGE_NAME artikelgroep-import)
set(CPACK_PACKAGE_VENDOR "Het artikelgroep-import-team")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Artikelgroepen uit een tekstbestand in de database van het handelspakket zetten")
set(CPACK_PACKAGE_FILE_NAME artikelgroep-import-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY artikelgroep-import)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY artikelgroep-import)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# A 64-bit installer: the programs are 64-bit, and so it runs where they do.
set(CPACK_NSIS_DEFINES "Target amd64-unicode\n!include FileFunc.nsh")
set(CPACK_NSIS_DISPLAY_NAME "Artikelgroep import")
set(CPACK_NSIS_PACKAGE_NAME "Artikelgroep import")
# The Start menu entry for the window; the batch is run from a console.
set(CPACK_PACKAGE_EXECUTABLES artikelgroep-import "Artikelgroep import")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_MUI_FINISHPAGE_RUN artikelgroep-import.exe)
set(CPACK_STRIP_FILES ON)
# The DLLs copied in come with their debug sections and symbol tables
# (libstdc++ alone 19 of its 24 MB): stripped of all a DLL does not need as
# they are installed (their exports are in the export table), as the
# programs are; the installed tree is 30 MB instead of 66.
install(CODE "
  file(GLOB agi_dlls \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/plugins/*/*.dll\")
  foreach(dll \${agi_dlls})
    execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded \"\${dll}\")
  endforeach()
")
# A new version takes the old one's place: its uninstaller runs first.
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# The licence page names what is shipped and under which licence.
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/packaging/windows/licentie.txt)
if(AGI_WINDOWS_ICON)
  set(CPACK_NSIS_MUI_ICON ${AGI_WINDOWS_ICON})
  set(CPACK_NSIS_MUI_UNIICON ${AGI_WINDOWS_ICON})
endif()
# The machine's installation folder, %ProgramData%\artikelgroep-import, is
# made by the installer, every user (Users, S-1-5-32-545) allowed to change
# what is in it: Program Files is not writable for a standard user, and the
# programs look there first (after the user's own %APPDATA% folder). The
# uninstaller leaves it: it holds the user's settings and database.
# The uninstall entry's icon is the program's; it says where the program
# is and how to remove it without questions. (Each backslash of the NSIS
# text is four here: CPack's configuration file reads the text once more.)
set(CPACK_NSIS_INSTALLED_ICON_NAME artikelgroep-import.exe)
set(AGI_UNINSTALL_KEY "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\artikelgroep-import")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  WriteRegStr SHCTX '${AGI_UNINSTALL_KEY}' 'InstallLocation' '$INSTDIR'
  WriteRegStr SHCTX '${AGI_UNINSTALL_KEY}' 'QuietUninstallString' '\\\"$INSTDIR\\\\Uninstall.exe\\\" /S'
  WriteRegDWORD SHCTX '${AGI_UNINSTALL_KEY}' 'NoModify' 1
  WriteRegDWORD SHCTX '${AGI_UNINSTALL_KEY}' 'NoRepair' 1
  \\\${GetSize} '$INSTDIR' '/S=0K' $0 $1 $2
  IntFmt $0 '0x%08X' $0
  WriteRegDWORD SHCTX '${AGI_UNINSTALL_KEY}' 'EstimatedSize' '$0'
  ReadEnvStr $3 PROGRAMDATA
  CreateDirectory '$3\\\\artikelgroep-import'
  nsExec::Exec 'icacls \\\"$3\\\\artikelgroep-import\\\" /grant *S-1-5-32-545:(OI)(CI)M'
  Pop $4
")
# The installer keeps its folder under the vendor's key: that key goes too
# when nothing else is in it.
# (Both roots by name, and the 64-bit view: the uninstaller sets its shell
# context and its registry view only later. The tool's own key, which the
# uninstaller removes after these lines anyway, goes first: a key with
# values is never empty.)
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  SetRegView 64
  DeleteRegKey HKLM 'Software\\\\${CPACK_PACKAGE_VENDOR}\\\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}'
  DeleteRegKey /ifempty HKLM 'Software\\\\${CPACK_PACKAGE_VENDOR}'
  DeleteRegKey HKCU 'Software\\\\${CPACK_PACKAGE_VENDOR}\\\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}'
  DeleteRegKey /ifempty HKCU 'Software\\\\${CPACK_PACKAGE_VENDOR}'
")
include(CPack)
