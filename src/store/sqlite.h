#pragma once
#include <sqlite3mc/sqlite3.h>
