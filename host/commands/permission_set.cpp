/*
 * Maps the seven known built-in services to families and answers whether a grant covers a service
 * for a given window and origin. A grant stores its families as bits in one unsigned, so listing a
 * family twice has no effect.
 */
#include "commands/permission_set.h"

#include <array>
#include <utility>

namespace vaelo::host {
namespace {

// Each family's enum position is its bit; the twelve families fit in an unsigned.
unsigned bit(ServiceFamily f) { return 1u << static_cast<unsigned>(f); }

// Every built-in service this program knows, with its family.
constexpr std::array<std::pair<std::string_view, ServiceFamily>, 7> kServices{{
    {"host.open_url", ServiceFamily::OpenAddresses},
    {"host.version", ServiceFamily::ProgramInformation},
    {"host.update_owner", ServiceFamily::ProgramInformation},
    {"host.exit", ServiceFamily::Process},
    {"host.restart", ServiceFamily::Process},
    {"updater.check", ServiceFamily::Updates},
    {"updater.download_and_install", ServiceFamily::Updates},
}};

}  // namespace

PermissionSet::PermissionSet(std::string window, std::string origin, std::initializer_list<ServiceFamily> families)
    : window_(std::move(window)), origin_(std::move(origin)) {
  for (auto f : families) families_ |= bit(f);
}

PermissionSet PermissionSet::forProgram(std::string origin) {
  using F = ServiceFamily;
  return PermissionSet("main", std::move(origin),
                       {F::ProgramInformation, F::Events, F::Images, F::Menus, F::Paths, F::Resources,
                        F::StatusBarIcon, F::WebView, F::Window, F::OpenAddresses, F::Process, F::Updates});
}

bool PermissionSet::familyOf(std::string_view service, ServiceFamily& family) {
  // A linear search over the seven rows; family is written only on a match.
  for (const auto& [name, f] : kServices) {
    if (name == service) {
      family = f;
      return true;
    }
  }
  return false;
}

bool PermissionSet::grantsFamily(ServiceFamily family) const { return (families_ & bit(family)) != 0; }

bool PermissionSet::allows(std::string_view window, std::string_view origin, std::string_view service) const {
  // Window and origin must match the grant exactly before the service is looked up, and an unknown
  // service is refused even under a full grant.
  if (window != window_ || origin != origin_) return false;
  ServiceFamily family{};
  return familyOf(service, family) && grantsFamily(family);
}

}  // namespace vaelo::host
