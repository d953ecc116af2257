#pragma once
// The database file that every table opens (relative to the current folder). The frame sets it to
// "sqlite.db" before the first table is opened; it is only read afterwards.

#include <QString>

extern QString DatabaseOwner;
