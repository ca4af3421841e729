#pragma once

// The error type lives in libkestrel, the lowest layer, so that both
// libraries throw one type; libplico's headers and programs keep including
// it under this name. The relative path holds in the source tree and in the
// installed include/plico and include/kestrel alike.
#include "../kestrel/Exception.h"
