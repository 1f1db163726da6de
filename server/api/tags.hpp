#pragma once
#include "api/access.hpp"
#include "domain/tags.hpp"
