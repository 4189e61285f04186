; The Windows installer: Morvel's folder under Program Files, Start-menu entries for Morvel and
; the viewer, and an uninstaller that takes everything away again. Project files have no
; extension of their own, so no file types are claimed.
; makensis -DVERSION=1.0.0 -DSTAGE=<installed folder> -DOUTFILE=<setup.exe> morvel.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"

Name "Morvel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Morvel"
InstallDirRegKey HKLM "Software\Morvel" "InstallFolder"
BrandingText "Morvel ${VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Morvel"
!define MUI_ICON "${STAGE}\morvel.ico"
!define MUI_UNICON "${STAGE}\morvel.ico"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Hungarian"

Function .onInit
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Morvel"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; The Start menu for all users.
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\Morvel"
  CreateShortCut "$SMPROGRAMS\Morvel\Morvel.lnk" "$INSTDIR\morvel.exe" "" "$INSTDIR\morvel.ico"
  CreateShortCut "$SMPROGRAMS\Morvel\Morvel Viewer.lnk" "$INSTDIR\morvel-view.exe" "" "$INSTDIR\morvel.ico"

  WriteRegStr HKLM "Software\Morvel" "InstallFolder" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Morvel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Morvel authors"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\morvel.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Morvel\Morvel.lnk"
  Delete "$SMPROGRAMS\Morvel\Morvel Viewer.lnk"
  RMDir "$SMPROGRAMS\Morvel"
  ; Only what the installer put there, then the folder itself if nothing else is left.
  !include "${FILELIST}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Morvel"
SectionEnd
