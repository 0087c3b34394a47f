#include "state/Formats.h"
