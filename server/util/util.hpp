#pragma once
// Every small helper at once, for the files that use several kinds. New code includes the one
// it needs: ids, time, crypto or text.
#include "util/crypto.hpp"
#include "util/ids.hpp"
#include "util/text.hpp"
#include "util/time.hpp"
