// The ODBC C API. On Windows its headers need the types of <windows.h> first.
#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
