/*
 * Defines the one shared database file name, empty until set.
 */
#include "dictionary/DatabaseOwner.h"

QString DatabaseOwner;
