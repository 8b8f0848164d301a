#pragma once

#include <vector>

#include "high/high.h"
#include "low/lower.h"
