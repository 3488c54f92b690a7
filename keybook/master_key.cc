// The master key in memory: its field widths must match the key record
// layout (name field 20 bytes, user key fields 65 bytes, each with a zero
// byte after the characters).
#include "keybook/master_key.h"

static_assert(kNameLength + 1 == 20, "name field of the key record");
static_assert(kUserKeyLength + 1 == 65, "user key field of the key record");
static_assert(kFileNameLength + 1 == 304, "file name field");
static_assert(kUserKeys.size() == 10, "ten user keys");
