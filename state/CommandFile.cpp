#include "state/CommandFile.h"
