; The Windows installer of the Tavrino client (NSIS 3, 64-bit, Chinese texts).
; makensis -INPUTCHARSET UTF8 -DVERSION=x.y -DSTAGE=<program folder> -DOUTFILE=<setup.exe> -DICON=<.ico> installer.nsi
; Silent install: Tavrino-Setup-x.y.exe /S /D=C:\Folder (the folder last, unquoted).
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "x64.nsh"

!define APPNAME "Tavrino平台"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrino"

Name "${APPNAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tavrino"
InstallDirRegKey HKLM "${UNINSTKEY}" "InstallLocation"
RequestExecutionLevel admin
ShowInstDetails show
BrandingText "${APPNAME} ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=2052 "ProductName" "${APPNAME}"
VIAddVersionKey /LANG=2052 "FileDescription" "${APPNAME} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "Tavrino"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\tavrino.exe"
!define MUI_FINISHPAGE_TEXT "${APPNAME} 已安装到本机。$\r$\n$\r$\n首次使用前，请在安装文件夹中的 dbconfig.ini 第二行填写数据库服务器地址（主机,端口），并安装 Microsoft $\"ODBC Driver 18 for SQL Server$\"。"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Function .onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Tavrino" SecProgram
    SectionIn RO
    SetOutPath "$INSTDIR"
    ; The program and the Qt parts it needs; an upgrade replaces them.
    File "${STAGE}\tavrino.exe"
    File "${STAGE}\*.dll"
    File "${STAGE}\qt.conf"
    File /r "${STAGE}\platforms"
    File /r "${STAGE}\styles"
    File /r "${STAGE}\imageformats"
    File /r "${STAGE}\translations"

    ; dbconfig.ini holds the customer's server: an upgrade keeps the one there is.
    IfFileExists "$INSTDIR\dbconfig.ini" +2
    File "${STAGE}\dbconfig.ini"

    ; The error log and the exports go to the log folder, which every user may write.
    CreateDirectory "$INSTDIR\log"
    nsExec::ExecToLog 'icacls "$INSTDIR\log" /grant *S-1-5-32-545:(OI)(CI)M'
    Pop $0

    CreateDirectory "$SMPROGRAMS\${APPNAME}"
    CreateShortcut "$SMPROGRAMS\${APPNAME}\${APPNAME}.lnk" "$INSTDIR\tavrino.exe" "" "$INSTDIR\tavrino.exe" 0
    CreateShortcut "$SMPROGRAMS\${APPNAME}\卸载 ${APPNAME}.lnk" "$INSTDIR\uninstall.exe"

    WriteUninstaller "$INSTDIR\uninstall.exe"
    WriteRegStr HKLM "${UNINSTKEY}" "DisplayName" "${APPNAME}"
    WriteRegStr HKLM "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTKEY}" "Publisher" "Tavrino"
    WriteRegStr HKLM "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\tavrino.exe"
    WriteRegStr HKLM "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTKEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTKEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    ; The program goes; dbconfig.ini and the log folder (the user's error logs and exports) stay.
    Delete "$INSTDIR\tavrino.exe"
    Delete "$INSTDIR\*.dll"
    Delete "$INSTDIR\qt.conf"
    RMDir /r "$INSTDIR\platforms"
    RMDir /r "$INSTDIR\styles"
    RMDir /r "$INSTDIR\imageformats"
    RMDir /r "$INSTDIR\translations"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR\log"
    RMDir "$INSTDIR"
    RMDir /r "$SMPROGRAMS\${APPNAME}"
    DeleteRegKey HKLM "${UNINSTKEY}"
SectionEnd
