#include "app.hpp"

namespace vaelo::server {

void seedDemoLibrary(App&, Connection&, int64_t) {}

}  // namespace vaelo::server
