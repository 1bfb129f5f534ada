/*
 * Defines the one shared error object, which starts with code 0.
 */
#include "LastError.h"

CLastError g_LastError;
