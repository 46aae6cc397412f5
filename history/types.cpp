#include "history/types.h"
