#include "history/audit.h"
