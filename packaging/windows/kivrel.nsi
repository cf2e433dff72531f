; The Windows installer: Kivrel.exe, kivrel-check.exe and data\KeyTable2.ini in
; one folder, a Start-menu shortcut that starts Kivrel in the user's
; %APPDATA%\Kivrel when data\KeyTable2.ini is there, otherwise in that folder
; (Kivrel reads .\data\KeyTable2.ini), a second one, "(English)", that starts
; it in en\ with the English table, and an uninstaller listed under
; Add/Remove Programs. For all users under Program Files when the user may,
; otherwise (or with /CurrentUser) for the user alone under
; %LOCALAPPDATA%\Programs, without administrator rights. /S installs
; silently; the uninstaller takes /S too.
;
; The user's table is theirs: an install over an edited data\KeyTable2.ini
; keeps it (the shipped one, data\KeyTable2.default.ini, tells whether it was
; edited), and the uninstaller removes it only when asked. The 32-bit and
; 64-bit programs are installed side by side under names of their own.
;
;   makensis -INPUTCHARSET UTF8 -DVERSION=<version> -DARCH=x86|x64 -DEXE=Kivrel.exe
;            -DCHECK=kivrel-check.exe -DTABLE=KeyTable2.ini -DTABLE_EN=en\KeyTable2.ini -DICON=MainIcon.ico
;            -DOUTFILE=Kivrel-Setup-<version>.exe kivrel.nsi
; (the target kivrel-setup passes the program's version, from project()).
Unicode true
SetCompressor /SOLID lzma

!define NAME "Kivrel"
; What the shortcut, the folder and Add/Remove Programs call this build.
!if "${ARCH}" == "x64"
  !define TITLE "Kivrel (64-bit)"
  !define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kivrel-x64"
!else
  !define TITLE "Kivrel"
  !define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kivrel"
!endif

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "${TITLE}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!if "${ARCH}" == "x64"
  !define MULTIUSER_USE_PROGRAMFILES64
!endif
!include MultiUser.nsh
!include MUI2.nsh
!include x64.nsh
!include FileFunc.nsh

Name "${TITLE}"
OutFile "${OUTFILE}"
ManifestDPIAware true
BrandingText "${NAME} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${NAME}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${NAME} ${VERSION} Setup"
VIAddVersionKey /LANG=0 "CompanyName" "Kivrel developers"
VIAddVersionKey /LANG=0 "LegalCopyright" "(C) 2026 Kivrel developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartKivrel

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

LangString TableKept ${LANG_ENGLISH} "Kept your edited data\KeyTable2.ini; the shipped table is data\KeyTable2.default.ini."
LangString TableKept ${LANG_JAPANESE} "編集された data\KeyTable2.ini はそのまま残しました。同梱のキーテーブルは data\KeyTable2.default.ini です。"
LangString KivrelRunning ${LANG_ENGLISH} "Kivrel is running. Close it and go on with the uninstall?"
LangString KivrelRunning ${LANG_JAPANESE} "Kivrel が起動しています。Kivrel を終了してアンインストールを続けますか?"
LangString KivrelNotRemoved ${LANG_ENGLISH} "$INSTDIR\Kivrel.exe could not be removed: Kivrel may still be running. Nothing was uninstalled; close Kivrel and uninstall again."
LangString KivrelNotRemoved ${LANG_JAPANESE} "$INSTDIR\Kivrel.exe を削除できませんでした。Kivrel がまだ起動している可能性があります。何もアンインストールしていません。Kivrel を終了してから、もう一度アンインストールしてください。"
LangString FilesLeft ${LANG_ENGLISH} "These files could not be removed:$\r$\n$R8$\r$\nThe uninstall entry is kept: close what uses them and uninstall again."
LangString FilesLeft ${LANG_JAPANESE} "次のファイルを削除できませんでした:$\r$\n$R8$\r$\nアンインストールの項目は残してあります。使っているプログラムを終了してから、もう一度アンインストールしてください。"
LangString RemoveTable ${LANG_ENGLISH} "Your edited key table $INSTDIR\data\KeyTable2.ini is still there. Remove it too?"
LangString RemoveTable ${LANG_JAPANESE} "編集されたキーテーブル $INSTDIR\data\KeyTable2.ini が残っています。これも削除しますか?"

; Whether two files hold the same bytes: Push A, Push B, Call, Pop "1" or "0".
!macro SAME_FILE PREFIX
Function ${PREFIX}SameFile
  Exch $1
  Exch
  Exch $0
  Push $2
  Push $3
  Push $4
  Push $5
  StrCpy $2 0
  ClearErrors
  FileOpen $3 $0 r
  IfErrors done
  FileOpen $4 $1 r
  IfErrors close_a
  FileSeek $3 0 END $5
  FileSeek $4 0 END $0
  StrCmp $5 $0 0 close_b
  FileSeek $3 0 SET
  FileSeek $4 0 SET
  loop:
    ClearErrors
    FileReadByte $3 $5
    IfErrors same
    FileReadByte $4 $0
    StrCmp $5 $0 loop close_b
  same:
    StrCpy $2 1
  close_b:
    FileClose $4
  close_a:
    FileClose $3
  done:
  StrCpy $0 $2
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro SAME_FILE ""
!insertmacro SAME_FILE "un."

Function .onInit
  !if "${ARCH}" == "x64"
    ${IfNot} ${RunningX64}
      MessageBox MB_OK|MB_ICONSTOP "This is the 64-bit Kivrel; use the 32-bit installer on this Windows."
      Abort
    ${EndIf}
    SetRegView 64
  !endif
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  !if "${ARCH}" == "x64"
    SetRegView 64
  !endif
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

; As the shortcut does.
Function StartKivrel
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\Kivrel.exe" --user-table'
FunctionEnd

Section "Kivrel"
  SetOutPath "$INSTDIR"
  File "/oname=Kivrel.exe" "${EXE}"
  File "/oname=kivrel-check.exe" "${CHECK}"
  SetOutPath "$INSTDIR\data"
  ; The table is updated only where it is still the one shipped last time
  ; (or there is none); an edited one, or one of an install that kept no
  ; record, stays.
  StrCpy $R9 1
  IfFileExists "$INSTDIR\data\KeyTable2.ini" 0 table_decided
    StrCpy $R9 0
    IfFileExists "$INSTDIR\data\KeyTable2.default.ini" 0 table_decided
      Push "$INSTDIR\data\KeyTable2.ini"
      Push "$INSTDIR\data\KeyTable2.default.ini"
      Call SameFile
      Pop $R9
  table_decided:
  File "/oname=KeyTable2.default.ini" "${TABLE}"
  StrCmp $R9 1 0 table_kept
    File "/oname=KeyTable2.ini" "${TABLE}"
    Goto table_written
  table_kept:
    DetailPrint "$(TableKept)"
  table_written:
  ; The English table, offered by a shortcut of its own; the installer's
  ; (a table of one's own goes to %APPDATA%\Kivrel).
  SetOutPath "$INSTDIR\en\data"
  File "/oname=KeyTable2.ini" "${TABLE_EN}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; The shortcut's working folder is the output path at its creation; with
  ; --user-table Kivrel goes to %APPDATA%\Kivrel when the user's table is there.
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\${TITLE}.lnk" "$INSTDIR\Kivrel.exe" "--user-table" "$INSTDIR\Kivrel.exe" 0
  SetOutPath "$INSTDIR\en"
  CreateShortcut "$SMPROGRAMS\${TITLE} (English).lnk" "$INSTDIR\Kivrel.exe" "--user-table" "$INSTDIR\Kivrel.exe" 0

  ; Add/Remove Programs, in the hive of the install mode; the uninstaller
  ; is told the mode it undoes.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${TITLE}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "Kivrel developers"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" '$INSTDIR\Kivrel.exe,0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Kivrel.exe goes first: while it cannot be removed (Kivrel running) nothing
; is, and the uninstall fails visibly with its entry kept. Then only what the
; installer put there; the user's edited table unless they ask, and with it
; the folder. Any file that cannot be removed keeps the entry and fails the
; uninstall (exit code 2).
Section "Uninstall"
  ClearErrors
  Delete "$INSTDIR\Kivrel.exe"
  IfErrors 0 kivrel_removed
    FindWindow $0 "TKivrelForm" "${NAME}"
    IntCmp $0 0 kivrel_stuck
    MessageBox MB_OKCANCEL|MB_ICONQUESTION "$(KivrelRunning)" /SD IDOK IDOK close_kivrel
      SetErrorLevel 1
      Abort
    close_kivrel:
    ; Every Kivrel main window is asked to close; up to 10 s for it to end.
    StrCpy $1 0
    close_loop:
      FindWindow $0 "TKivrelForm" "${NAME}"
      IntCmp $0 0 +2
        SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=2000
      Sleep 200
      ClearErrors
      Delete "$INSTDIR\Kivrel.exe"
      IfErrors 0 kivrel_removed
      IntOp $1 $1 + 1
      IntCmp $1 50 kivrel_stuck close_loop kivrel_stuck
    kivrel_stuck:
    MessageBox MB_OK|MB_ICONSTOP "$(KivrelNotRemoved)" /SD IDOK
    DetailPrint "$(KivrelNotRemoved)"
    SetErrorLevel 2
    Abort
  kivrel_removed:

  StrCpy $R8 ""
  !macro REMOVE FILE
    ClearErrors
    Delete "${FILE}"
    IfErrors 0 +2
      StrCpy $R8 "$R8${FILE}$\r$\n"
  !macroend
  !insertmacro REMOVE "$INSTDIR\kivrel-check.exe"
  Push "$INSTDIR\data\KeyTable2.ini"
  Push "$INSTDIR\data\KeyTable2.default.ini"
  Call un.SameFile
  Pop $0
  StrCmp $0 1 remove_table
  IfFileExists "$INSTDIR\data\KeyTable2.ini" 0 table_done
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(RemoveTable)" /SD IDNO IDNO table_done
  remove_table:
    !insertmacro REMOVE "$INSTDIR\data\KeyTable2.ini"
  table_done:
  !insertmacro REMOVE "$INSTDIR\data\KeyTable2.default.ini"
  RMDir "$INSTDIR\data"
  !insertmacro REMOVE "$INSTDIR\en\data\KeyTable2.ini"
  RMDir "$INSTDIR\en\data"
  RMDir "$INSTDIR\en"
  !insertmacro REMOVE "$SMPROGRAMS\${TITLE}.lnk"
  !insertmacro REMOVE "$SMPROGRAMS\${TITLE} (English).lnk"
  !insertmacro REMOVE "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  StrCmp $R8 "" 0 files_left
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    Return
  files_left:
    MessageBox MB_OK|MB_ICONSTOP "$(FilesLeft)" /SD IDOK
    DetailPrint "$(FilesLeft)"
    SetErrorLevel 2
    Abort
SectionEnd
