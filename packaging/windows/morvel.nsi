; The Windows installer: Morvel's folder under Program Files, Start-menu entries for Morvel and
; the viewer, and an uninstaller that takes everything away again. Project files have no
; extension of their own, so no file types are claimed.
; makensis -DVERSION=1.0.0 -DSTAGE=<installed folder> -DOUTFILE=<setup.exe> morvel.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "FileFunc.nsh"

Name "Morvel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Morvel"
InstallDirRegKey HKLM "Software\Morvel" "InstallFolder"
BrandingText "Morvel ${VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Morvel"
!define MUI_ICON "${STAGE}\morvel.ico"
!define MUI_UNICON "${STAGE}\morvel.ico"

; The finish page offers to start Morvel, in the user's Documents folder as the Start menu does.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$(StartMorvel)"
!define MUI_FINISHPAGE_RUN_FUNCTION StartMorvel

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Hungarian"

LangString StartMorvel ${LANG_ENGLISH} "Start Morvel"
LangString StartMorvel ${LANG_HUNGARIAN} "A Morvel indítása"

; Where the programs start from the Start menu and the finish page: the user's own Documents
; folder, which the user may write (the install folder is not), and where the file dialogs then
; open. The shortcuts are for all users, so the folder is named by the variable Windows expands
; for whoever starts them.
!define START_FOLDER "%USERPROFILE%\Documents"

Function .onInit
  SetRegView 64
FunctionEnd

Function StartMorvel
  SetShellVarContext current
  SetOutPath "$DOCUMENTS"
  Exec '"$INSTDIR\morvel.exe"'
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
  ; A shortcut's working folder is $OUTDIR; set as a string, it is not created here.
  StrCpy $OUTDIR "${START_FOLDER}"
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
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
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
