/* The floor of the send-log benchmark: a bare C program that connects through the ODBC
 * driver manager with the connection string it is given, runs the statement and fetches
 * every row into bound buffers, as a plain ODBC client would, doing nothing else.
 *   bench_fetch_floor "<ODBC connection string>" "<statement, UTF-8>"
 * Prints: rows <n> bytes <bytes of the values fetched> seconds <connect to last row> */
#include <sql.h>
#include <sqlext.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { kMaxColumns = 64 };

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int failed(SQLSMALLINT type, SQLHANDLE handle, const char* what)
{
    SQLCHAR state[6] = "", text[1024] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length);
    fprintf(stderr, "%s failed: %s %s\n", what, (const char*)state, (const char*)text);
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s <connection string> <statement>\n", argv[0]);
        return 2;
    }
    const double start = now();
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT statement;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, NULL, (SQLCHAR*)argv[1], SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT)))
        return failed(SQL_HANDLE_DBC, dbc, "connect");
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement);
    if (!SQL_SUCCEEDED(SQLExecDirect(statement, (SQLCHAR*)argv[2], SQL_NTS)))
        return failed(SQL_HANDLE_STMT, statement, "statement");

    SQLSMALLINT columns = 0;
    SQLNumResultCols(statement, &columns);
    if (columns > kMaxColumns)
        columns = kMaxColumns;
    char* buffers[kMaxColumns];
    SQLLEN lengths[kMaxColumns];
    for (SQLSMALLINT c = 0; c < columns; ++c) {
        SQLCHAR name[256];
        SQLSMALLINT nameLength, type, digits, nullable;
        SQLULEN size = 0;
        SQLDescribeCol(statement, (SQLUSMALLINT)(c + 1), name, sizeof name, &nameLength, &type, &size, &digits, &nullable);
        const SQLLEN bytes = (SQLLEN)(size > 0 && size < 8000 ? size * 4 + 1 : 32001); /* UTF-8: up to 4 bytes a character */
        buffers[c] = malloc((size_t)bytes);
        SQLBindCol(statement, (SQLUSMALLINT)(c + 1), SQL_C_CHAR, buffers[c], bytes, &lengths[c]);
    }
    long long rows = 0, bytes = 0;
    SQLRETURN rc;
    while (SQL_SUCCEEDED(rc = SQLFetch(statement))) {
        ++rows;
        for (SQLSMALLINT c = 0; c < columns; ++c)
            if (lengths[c] > 0)
                bytes += lengths[c];
    }
    if (rc != SQL_NO_DATA)
        return failed(SQL_HANDLE_STMT, statement, "fetch");
    const double seconds = now() - start;
    printf("rows %lld bytes %lld seconds %.3f\n", rows, bytes, seconds);
    for (SQLSMALLINT c = 0; c < columns; ++c)
        free(buffers[c]);
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}
