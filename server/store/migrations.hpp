#pragma once
// Numbered schema steps. Each family of tables keeps its own list in its own file and the
// list is joined in allMigrations() (migrations.cpp). Numbers are global and never reused:
// 1–99 members, keys, catalogue, uploads, comments; 100–199 sharing, messaging, calendar,
// workspaces and the other member features; 300–399 what leaves for other programs (feeds,
// tagged downloads, loudness). A shipped step is never edited; add a new one.
#include <vector>

namespace vaelo::server {

struct Migration {
  int number;
  const char* name;
  const char* sql;
};

std::vector<Migration> catalogueMigrations();  // migrations_catalogue.cpp
std::vector<Migration> socialMigrations();     // migrations_social.cpp
std::vector<Migration> deliveryMigrations();   // migrations_delivery.cpp
std::vector<Migration> allMigrations();

}  // namespace vaelo::server
