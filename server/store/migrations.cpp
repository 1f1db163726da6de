#include "store/migrations.hpp"

namespace vaelo::server {

std::vector<Migration> allMigrations() {
  std::vector<Migration> all = catalogueMigrations();
  for (auto& m : socialMigrations()) all.push_back(m);
  for (auto& m : deliveryMigrations()) all.push_back(m);
  // Further families append their lists here, e.g.:
  //   for (auto& m : sharingMigrations()) all.push_back(m);
  return all;
}

}  // namespace vaelo::server
