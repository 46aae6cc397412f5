#include "history/analysis.h"
