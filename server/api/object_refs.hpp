#pragma once
// Objects are removed from disk once no row refers to them any more. Call releaseObjects
// after the rows are gone (after commit). A family that stores object keys in a new column
// adds its query to the list in object_refs.cpp.
#include "app.hpp"

#include <string>
#include <vector>

namespace vaelo::server {

void releaseObjects(App& app, Connection& db, const std::vector<std::string>& keys);

}  // namespace vaelo::server
